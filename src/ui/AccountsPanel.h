#pragma once
// The account list of the main window: the check list "login:****" kept in step with the
// accounts, adding, deleting, the single tick, and the stored section rewritten after each change.

#include "settings/Accounts.h"

#include <QObject>
#include <optional>

class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class TFUpdater;

class AccountsPanel : public QObject
{
    Q_OBJECT

public:
    // Wires the list, its two buttons and the items "MenuItem1"/"MenuItem2" of its context menu.
    AccountsPanel(TFUpdater *window, QListWidget *checkListBox1, QPushButton *acAdd, QPushButton *acDel,
                  QMenu *popupMenu2);

    const TAccountsList &AccountsList() const { return m_accountsList; }

    // Appends the accounts stored at the window's settings path, with their ticks.
    void LoadAccounts();
    // Asks for a login and a password until both are usable or the player cancels.
    void AddAccount();
    // Removes the last ticked account; nothing without a tick.
    void DeleteAccount();
    // Rewrites the stored section; does nothing when there is no settings file.
    void SaveAccounts();

    // The account the play and chat buttons use: none without a ticked entry.
    std::optional<TAccounts> ChosenAccount() const;

private:
    void CheckListBox1ClickCheck(QListWidgetItem *changed);
    void Append(const TAccounts &account, bool ticked);
    QList<StoredAccount> Stored() const;

    TFUpdater *m_window;
    QListWidget *m_checkListBox1;
    TAccountsList m_accountsList;
    // Set while the panel itself changes ticks, which are no choice of the player.
    bool m_settingTicks = false;
};
