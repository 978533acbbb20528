/*
 * Keeps the check list and m_accountsList aligned by index. Append adds to both, DeleteAccount
 * removes the same row from both, and Stored pairs each account with the tick of the row at its
 * index. Every change by the player, whether adding, deleting or ticking, ends in SaveAccounts,
 * which rewrites the stored accounts under the window's machine key.
 */
#include "ui/AccountsPanel.h"

#include "lang/TextMessages.h"
#include "settings/IniFile.h"
#include "ui/MessageBoxes.h"
#include "ui/TFUpdater.h"

#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

AccountsPanel::AccountsPanel(TFUpdater *window, QListWidget *checkListBox1, QPushButton *acAdd,
                             QPushButton *acDel, QMenu *popupMenu2)
    : QObject(window), m_window(window), m_checkListBox1(checkListBox1)
{
    connect(acAdd, &QAbstractButton::clicked, this, &AccountsPanel::AddAccount);
    connect(acDel, &QAbstractButton::clicked, this, &AccountsPanel::DeleteAccount);
    // Menu actions are looked up by object name, and a menu without one of them leaves that
    // command unwired.
    if (QAction *add = popupMenu2->findChild<QAction *>(QStringLiteral("MenuItem1")))
        connect(add, &QAction::triggered, this, &AccountsPanel::AddAccount);
    if (QAction *remove = popupMenu2->findChild<QAction *>(QStringLiteral("MenuItem2")))
        connect(remove, &QAction::triggered, this, &AccountsPanel::DeleteAccount);
    connect(m_checkListBox1, &QListWidget::itemChanged, this, &AccountsPanel::CheckListBox1ClickCheck);
}

void AccountsPanel::LoadAccounts()
{
    const IniFile settings(m_window->SettingsPath());
    for (const StoredAccount &stored : Accounts::Load(settings, m_window->MachineKey()))
        Append(stored.account, stored.ticked);
}

void AccountsPanel::Append(const TAccounts &account, bool ticked)
{
    m_accountsList.append(account);
    auto *entry = new QListWidgetItem(Accounts::EntryText(account));
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    // The tick is set before the item joins the list, so neither loading nor adding raises
    // itemChanged here.
    entry->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    m_checkListBox1->addItem(entry);
}

void AccountsPanel::AddAccount()
{
    // Cancelling either box ends without adding anything. An unusable pair shows the message and
    // asks for both values again, starting empty.
    for (;;) {
        const std::optional<QString> login =
            MessageBoxes::askText(m_window, Msg(QStringLiteral("rsInputLoginTitle")),
                                  Msg(QStringLiteral("rsInputLogin")), QString(), false);
        if (!login)
            return;
        const std::optional<QString> password =
            MessageBoxes::askText(m_window, Msg(QStringLiteral("rsInputPasswordTitle")),
                                  Msg(QStringLiteral("rsInputPassword")), QString(), true);
        if (!password)
            return;
        // A ":" in the login would move its tail into the password at the next start.
        if (Accounts::IsValidLogin(*login) && !password->isEmpty()) {
            // New accounts arrive unticked, so adding never changes which account is chosen.
            Append({*login, *password}, false);
            SaveAccounts();
            return;
        }
        MessageBoxes::showInformation(m_window, Msg(QStringLiteral("rsErrInputLoginPassword")));
    }
}

void AccountsPanel::DeleteAccount()
{
    // Scanning from the end removes the last ticked row and the account at the same index, at most
    // one per call, and then saves.
    for (int i = m_checkListBox1->count() - 1; i >= 0; --i) {
        if (m_checkListBox1->item(i)->checkState() == Qt::Checked) {
            delete m_checkListBox1->takeItem(i);
            m_accountsList.removeAt(i);
            SaveAccounts();
            return;
        }
    }
}

void AccountsPanel::CheckListBox1ClickCheck(QListWidgetItem *changed)
{
    // Unticking the other rows raises itemChanged again from inside this loop, and the flag makes
    // those nested calls return. One tick therefore ends in a single save. Example: A is ticked
    // and the player ticks C; A is unticked silently, then the file stores only C as ticked.
    if (m_settingTicks)
        return;
    m_settingTicks = true;
    for (int i = 0; i < m_checkListBox1->count(); ++i) {
        QListWidgetItem *entry = m_checkListBox1->item(i);
        if (entry != changed && entry->checkState() == Qt::Checked)
            entry->setCheckState(Qt::Unchecked);
    }
    m_settingTicks = false;
    SaveAccounts();
}

QList<StoredAccount> AccountsPanel::Stored() const
{
    QList<StoredAccount> stored;
    for (int i = 0; i < m_accountsList.size(); ++i)
        stored.append({m_accountsList.at(i), m_checkListBox1->item(i)->checkState() == Qt::Checked});
    return stored;
}

void AccountsPanel::SaveAccounts()
{
    // Without an existing settings file nothing is written and no error appears.
    if (!QFileInfo::exists(m_window->SettingsPath()))
        return;
    IniFile settings(m_window->SettingsPath());
    // The list keeps the change even when the file refuses it.
    if (!Accounts::Save(settings, Stored(), m_window->MachineKey()))
        MessageBoxes::showError(m_window, settings.lastError());
}

std::optional<TAccounts> AccountsPanel::ChosenAccount() const
{
    return Accounts::ChosenAccount(Stored());
}
