#pragma once
// The player's stored game accounts: sealed to the machine in section "Accounts" of the settings
// file, one key per account with its tick as the value; and the autologin switch.

#include <QList>
#include <QString>
#include <optional>

class IniFile;

struct TAccounts
{
    QString account;
    QString password;
};
using TAccountsList = QList<TAccounts>;

struct StoredAccount
{
    TAccounts account;
    bool ticked = false;
};

namespace Accounts {

// What the check list shows for an account: the login, ":" and four stars.
QString EntryText(const TAccounts &account);

// A login may not hold ":", which separates it from the password in the sealed text.
bool IsValidLogin(const QString &login);

// The sealed text of login + ":" + password + " ".
QString SealedKey(const TAccounts &account, const QString &machineKey);

// Opens a stored key (its trailing "=" may be lost); none when the text holds no ":".
std::optional<TAccounts> OpenKey(const QString &sealedKey, const QString &machineKey);

// The accounts of the file in file order; a value ending in "1" is a tick.
QList<StoredAccount> Load(const IniFile &file, const QString &machineKey);

// Rewrites section "Accounts" from the list; false with file.lastError() on a refused write.
bool Save(IniFile &file, const QList<StoredAccount> &accounts, const QString &machineKey);

// "ssOff" turns the switch off; anything else, a missing key included, leaves it on.
bool ReadAutoLogin(const IniFile &file);
bool WriteAutoLogin(IniFile &file, bool on);

// The last account whose login equals the login of the first ticked entry; none without a tick.
std::optional<TAccounts> ChosenAccount(const QList<StoredAccount> &accounts);

} // namespace Accounts
