#pragma once
// The play button: starts the game client below the current folder, with the ticked account's
// login and password while the autologin switch is on.

#include <QObject>

class AccountsPanel;
class OnOffSwitch;
class QPushButton;
class QWidget;

class GameLauncher : public QObject
{
    Q_OBJECT

public:
    GameLauncher(QWidget *window, QPushButton *start, OnOffSwitch *autoLoginSlider, AccountsPanel *accounts);

    // Starts the client detached and never waits for it; each missing piece has its message.
    void StartClick();

private:
    void StartClient(const QString &client, const QString &parameters);

    QWidget *m_window;
    OnOffSwitch *m_autoLoginSlider;
    AccountsPanel *m_accounts;
};
