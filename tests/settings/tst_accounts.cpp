// Stored accounts: sealed keys that lose their "=" in the file, ticks, duplicates, foreign keys.

#include "TestSupport.h"
#include "settings/Accounts.h"
#include "settings/IniFile.h"
#include "util/Cipher.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// The key every test here uses to seal and open accounts.
const QString Key = QStringLiteral("4B455354524F4C2D5445535442463937364130303231343734383336343700");
// A different key; an account sealed with it cannot be opened with Key, as
// foreignKeyDroppedAtNextSave checks.
const QString OtherKey = QStringLiteral("4F544845522D4D414348494E4500");
} // namespace

class AccountsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void survivesRestart_data();
    void survivesRestart();
    void ticksAndDuplicates();
    void foreignKeyDroppedAtNextSave();
    void chosenAccountIsTheLastWithThatLogin();
    void autoLoginSwitch_data();
    void autoLoginSwitch();
    void loginWithColonRefused();

private:
    // The settings file lives in the per-test temporary folder.
    QString path() const { return m_dir->filePath(QStringLiteral("settings.dll")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void AccountsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Each test starts with a [main] section that saving accounts must leave in place, which
    // ticksAndDuplicates checks.
    TestSupport::writeAll(path(), "[main]\r\nInstalled=1\r\n");
}

void AccountsTest::survivesRestart_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("padding");
    // The sealed plain text is login + ":" + password + " ": n characters, 2n bytes.
    QTest::newRow("n=9, no =") << "player"
                               << "a" << 0;
    // n = 6 + 1 + 2 + 1 = 10 characters gives 20 bytes, and 20 mod 3 = 2, so there is one '='. The
    // counts follow base64-style padding: 18 bytes give none and 22 bytes give two.
    QTest::newRow("n=10, one =") << "player"
                                 << "ab" << 1;
    QTest::newRow("n=11, two =") << "player"
                                 << "abc" << 2;
    // 5 + 1 + 7 + 1 = 14 characters gives 28 bytes, and 28 mod 3 = 1, so there are two '='.
    QTest::newRow("cyrillic, blank inside") << "игрок"
                                            << "па роль" << 2;
}

void AccountsTest::survivesRestart()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, padding);
    const TAccounts account{login, password};
    // Confirms the row really produces the planned number of '=' before the file strips them.
    QCOMPARE(Accounts::SealedKey(account, Key).count(u'='), padding);

    IniFile file(path());
    QVERIFY(Accounts::Save(file, {{account, true}}, Key));
    // A new reader, as after a restart: the key in the file has lost its "=".
    const QList<StoredAccount> loaded = Accounts::Load(IniFile(path()), Key);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded[0].account.account, login);
    QCOMPARE(loaded[0].account.password, password);
    QVERIFY(loaded[0].ticked);
    // The login never appears as plain text in the file.
    QVERIFY(!QString::fromUtf8(TestSupport::readAll(path())).contains(login));
}

// The repeated account is written once, the tick is stored as each key's value, and the order of
// first appearance is kept.
void AccountsTest::ticksAndDuplicates()
{
    const TAccounts a{QStringLiteral("alpha1"), QStringLiteral("one")};
    const TAccounts b{QStringLiteral("bravo2"), QStringLiteral("two")};
    IniFile file(path());
    QVERIFY(Accounts::Save(file, {{a, false}, {b, true}, {a, false}}, Key));

    const QStringList lines = QString::fromLatin1(TestSupport::readAll(path())).split(QStringLiteral("\r\n"));
    // Saving adds the [Accounts] section after the existing [main] section and leaves [main] as it
    // was.
    QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("[main]"), QStringLiteral("Installed=1"),
                                           QStringLiteral("[Accounts]")}));
    QCOMPARE(lines.size(), 6); // two stored lines and the final empty piece
    // The values are the ticks: 0 for the unticked first account and 1 for the second.
    QVERIFY(lines[3].endsWith(u'0'));
    QVERIFY(lines[4].endsWith(u'1'));

    const QList<StoredAccount> loaded = Accounts::Load(IniFile(path()), Key);
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded[0].account.account, a.account);
    QCOMPARE(loaded[1].account.password, b.password);
    QVERIFY(!loaded[0].ticked);
    QVERIFY(loaded[1].ticked);
}

// Load skips a key that Key cannot open. Save writes back only what was loaded, so the foreign key
// disappears from the file.
void AccountsTest::foreignKeyDroppedAtNextSave()
{
    const TAccounts mine{QStringLiteral("mine01"), QStringLiteral("secret")};
    const QString foreign = Accounts::SealedKey({QStringLiteral("theirs"), QStringLiteral("pw")}, OtherKey);
    QVERIFY(!Accounts::OpenKey(foreign, Key).has_value());
    TestSupport::writeAll(path(), "[Accounts]\r\n" + foreign.toLatin1() + "=1\r\n" +
                                      Accounts::SealedKey(mine, Key).toLatin1() + "=0\r\n");

    const QList<StoredAccount> loaded = Accounts::Load(IniFile(path()), Key);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded[0].account.account, mine.account);
    IniFile file(path());
    QVERIFY(Accounts::Save(file, loaded, Key));
    QCOMPARE(file.readSectionKeys(QStringLiteral("Accounts")).size(), 1);
    // Checking for the first 8 characters of the foreign key is enough to show the line is gone.
    QVERIFY(!TestSupport::readAll(path()).contains(foreign.left(8).toLatin1()));
}

// The ticked entry picks a login, and the password comes from the last entry with that login. With
// nothing ticked there is no choice. With two ticked entries, the first ticked login wins.
void AccountsTest::chosenAccountIsTheLastWithThatLogin()
{
    const TAccounts first{QStringLiteral("same01"), QStringLiteral("old")};
    const TAccounts second{QStringLiteral("same01"), QStringLiteral("new")};
    const TAccounts other{QStringLiteral("other1"), QStringLiteral("x")};
    QVERIFY(!Accounts::ChosenAccount({{first, false}, {second, false}}).has_value());
    QCOMPARE(Accounts::ChosenAccount({{first, true}, {second, false}, {other, false}})->password,
             QStringLiteral("new"));
    QCOMPARE(Accounts::ChosenAccount({{other, false}, {first, false}, {second, true}})->password,
             QStringLiteral("new"));
    QCOMPARE(Accounts::ChosenAccount({{other, true}, {second, true}})->account, QStringLiteral("other1"));
}

// The switch is on unless the value is exactly "ssOff". A missing key or another spelling reads as
// on, while the section and key names match in any case.
void AccountsTest::autoLoginSwitch_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("on");
    QTest::newRow("missing key") << QByteArray("[main]\r\n") << true;
    QTest::newRow("ssOff") << QByteArray("[Autologin]\r\nAutoLoginSlider=ssOff\r\n") << false;
    QTest::newRow("other case reads as on") << QByteArray("[Autologin]\r\nAutoLoginSlider=SSOFF\r\n") << true;
    QTest::newRow("ssOn") << QByteArray("[autologin]\r\nautologinslider=ssOn\r\n") << true;
}

void AccountsTest::autoLoginSwitch()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, on);
    TestSupport::writeAll(path(), content);
    IniFile file(path());
    QCOMPARE(Accounts::ReadAutoLogin(file), on);
    // Writes the opposite value and reads it back through the same IniFile object.
    QVERIFY(Accounts::WriteAutoLogin(file, !on));
    QCOMPARE(Accounts::ReadAutoLogin(file), !on);
}

// A colon is refused, as the sealed text joins login and password with one; an empty login is
// refused too.
void AccountsTest::loginWithColonRefused()
{
    QVERIFY(Accounts::IsValidLogin(QStringLiteral("player")));
    QVERIFY(!Accounts::IsValidLogin(QStringLiteral("pla:yer")));
    QVERIFY(!Accounts::IsValidLogin(QString()));
}

QTEST_GUILESS_MAIN(AccountsTest)
#include "tst_accounts.moc"
