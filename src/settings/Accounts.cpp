/*
 * Seals each account into a key of section "Accounts" with the machine key, its tick being the
 * value. Load opens every key and drops those that yield no ":", Save rebuilds the section in one
 * rewrite, and ChosenAccount picks the login to use.
 */
#include "settings/Accounts.h"

#include "settings/IniFile.h"
#include "util/Cipher.h"
#include "util/TrimBlanks.h"

namespace Accounts {

namespace {

const QString Section = QStringLiteral("Accounts");

} // namespace

QString EntryText(const TAccounts &account)
{
    return account.account + QStringLiteral(":****");
}

bool IsValidLogin(const QString &login)
{
    // The ban on ":" in a login keeps the split in OpenKey unambiguous.
    return !login.isEmpty() && !login.contains(u':');
}

QString SealedKey(const TAccounts &account, const QString &machineKey)
{
    return EncryptText(account.account + u':' + account.password + u' ', machineKey);
}

std::optional<TAccounts> OpenKey(const QString &sealedKey, const QString &machineKey)
{
    const QString plain = TrimBlanks(DecryptText(sealedKey, machineKey));
    // Splitting at the first ":" lets a password hold ":"; example: opened text "bob:a:b" gives
    // login "bob" and password "a:b".
    const qsizetype colon = plain.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    return TAccounts{plain.left(colon), plain.mid(colon + 1)};
}

QList<StoredAccount> Load(const IniFile &file, const QString &machineKey)
{
    QList<StoredAccount> accounts;
    for (const QString &key : file.readSectionKeys(Section)) {
        if (const std::optional<TAccounts> account = OpenKey(key, machineKey))
            accounts.append({*account, file.readString(Section, key).endsWith(u'1')});
    }
    return accounts;
}

bool Save(IniFile &file, const QList<StoredAccount> &accounts, const QString &machineKey)
{
    QList<std::pair<QString, QString>> entries;
    for (const StoredAccount &stored : accounts)
        entries.append({SealedKey(stored.account, machineKey),
                        stored.ticked ? QStringLiteral("1") : QStringLiteral("0")});
    // An empty list removes the section and writes none.
    return file.rewriteSection(Section, entries);
}

bool ReadAutoLogin(const IniFile &file)
{
    return file.readString(QStringLiteral("Autologin"), QStringLiteral("AutoLoginSlider"),
                           QStringLiteral("ssOn")) != QLatin1String("ssOff");
}

bool WriteAutoLogin(IniFile &file, bool on)
{
    return file.writeString(QStringLiteral("Autologin"), QStringLiteral("AutoLoginSlider"),
                            on ? QStringLiteral("ssOn") : QStringLiteral("ssOff"));
}

std::optional<TAccounts> ChosenAccount(const QList<StoredAccount> &accounts)
{
    const auto ticked =
        std::find_if(accounts.begin(), accounts.end(), [](const StoredAccount &s) { return s.ticked; });
    if (ticked == accounts.end())
        return std::nullopt;
    const QString login = ticked->account.account;
    // Example: entries b (pw1, ticked), c, b (pw2) give b with pw2, the later entry, whether
    // ticked or not.
    for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) {
        if (it->account.account == login)
            return it->account;
    }
    return std::nullopt;
}

} // namespace Accounts
