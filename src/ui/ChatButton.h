#pragma once
// The chat button: settles the chat's login and password, from two input boxes or from the
// ticked account, and opens the chat panel with them.

#include <QObject>
#include <QString>

class AccountsPanel;
class OnOffSwitch;
class QAbstractButton;
class TFUpdater;

class ChatButton : public QObject
{
    Q_OBJECT

public:
    ChatButton(TFUpdater *window, QAbstractButton *imgBtn5, QAbstractButton *chatClose,
               OnOffSwitch *autoLoginSlider, AccountsPanel *accounts);

    // Kept from one chat to the next; empty until the first chat.
    const QString &ChatAccount() const { return m_chatAccount; }
    const QString &ChatPassword() const { return m_chatPassword; }

    void ImgBtn5Click();

private:
    void OpenChat();

    TFUpdater *m_window;
    QAbstractButton *m_chatClose;
    OnOffSwitch *m_autoLoginSlider;
    AccountsPanel *m_accounts;
    QString m_chatAccount;
    QString m_chatPassword;
};
