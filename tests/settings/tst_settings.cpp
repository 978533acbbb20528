// The settings file: profile-file reading and writing rules, start-up values, refused writes.

#include "TestSupport.h"
#include "settings/Endpoints.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::readAll;
using TestSupport::writeAll;

class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readRules_data();
    void readRules();
    void readInteger_data();
    void readInteger();
    void writeRules_data();
    void writeRules();
    void listKeysInFileOrder();
    void defaultsFileByteForByte();
    void loadSettingsFromWorkingFolder();
    void updateRevisionLeavesSettingsList();
    void refusedWritesKeepTheFile();
    void endpointsFromEnvironment();

private:
    // Every test writes its settings file into its own temporary folder.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("settings.dll")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void SettingsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Section and key names match in any case. A value is trimmed, then loses one matching pair of
// quotes. The key ends at the first '='. The first matching section wins, and lines that are not
// keys are ignored.
void SettingsTest::readRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray basic = "[main]\r\nInstalled=1\r\nHelpHint = 1 \r\n";
    QTest::newRow("plain") << basic << "main"
                           << "Installed"
                           << "1";
    QTest::newRow("section and key in other case") << QByteArray("[MAIN]\r\nINSTALLED=1\r\n") << "main"
                                                   << "installed"
                                                   << "1";
    QTest::newRow("blanks trimmed") << basic << "main"
                                    << "HelpHint"
                                    << "1";
    QTest::newRow("missing key gives default") << basic << "main"
                                               << "AtRevision"
                                               << "default";
    QTest::newRow("missing section gives default") << basic << "Accounts"
                                                   << "Installed"
                                                   << "default";
    // "abc===1" splits at the first '=' into the key "abc" and the value "==1".
    QTest::newRow("key ends at first equals") << QByteArray("[a]\r\nabc===1\r\n") << "a"
                                              << "abc"
                                              << "==1";
    QTest::newRow("double quotes removed") << QByteArray("[a]\r\nk= \"x y\" \r\n") << "a"
                                           << "k"
                                           << "x y";
    QTest::newRow("single quotes removed") << QByteArray("[a]\r\nk='x'\r\n") << "a"
                                           << "k"
                                           << "x";
    // Only the outer pair is removed, so ""x"" reads as "x" with its quotes.
    QTest::newRow("one pair only") << QByteArray("[a]\r\nk=\"\"x\"\"\r\n") << "a"
                                   << "k"
                                   << "\"x\"";
    QTest::newRow("unmatched quote kept") << QByteArray("[a]\r\nk=\"x\r\n") << "a"
                                          << "k"
                                          << "\"x";
    QTest::newRow("LF line ends") << QByteArray("[a]\nk=v\n") << "a"
                                  << "k"
                                  << "v";
    QTest::newRow("first section wins") << QByteArray("[a]\r\nk=1\r\n[a]\r\nk=2\r\n") << "a"
                                        << "k"
                                        << "1";
    QTest::newRow("key from another section not seen") << QByteArray("[a]\r\n[b]\r\nk=2\r\n") << "a"
                                                       << "k"
                                                       << "default";
    QTest::newRow("garbage lines ignored")
        << QByteArray("\x01\x02 junk\r\n[[x\r\n=\r\n[main]\r\nnoise\r\nk=v\r\n") << "main"
        << "k"
        << "v";
    // A line starting with ';' is a comment, so ";k" is never found as a key.
    QTest::newRow("comment is no key") << QByteArray("[a]\r\n;k=1\r\n") << "a"
                                       << ";k"
                                       << "default";
    // 3000 characters come back as the first 2047.
    QTest::newRow("value cut at 2047") << QByteArray("[a]\r\nk=" + QByteArray(3000, 'v') + "\r\n") << "a"
                                       << "k" << QString(2047, u'v');
}

void SettingsTest::readRules()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeAll(iniPath(), content);
    // A fresh reader per row, with "default" returned when nothing matches.
    QCOMPARE(IniFile(iniPath()).readString(section, key, QStringLiteral("default")), expected);
}

// Decimal, negative and 0x or 0X hex values are read. Anything else, such as trailing letters, a
// bare "0x" or an empty value, gives the default of 7. For example, 0x3C is 3 × 16 + 12 = 60.
void SettingsTest::readInteger_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "60" << 60;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("hex 0x3C") << "0x3C" << 60;
    QTest::newRow("hex upper prefix") << "0X3c" << 60;
    QTest::newRow("letters only") << "abc" << 7;
    QTest::newRow("digits then letters") << "12abc" << 7;
    QTest::newRow("bare 0x") << "0x" << 7;
    QTest::newRow("empty") << "" << 7;
}

void SettingsTest::readInteger()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    writeAll(iniPath(), "[main]\r\nStatisticsRefreshRate=" + value.toLatin1() + "\r\n");
    QCOMPARE(
        IniFile(iniPath()).readInteger(QStringLiteral("main"), QStringLiteral("StatisticsRefreshRate"), 7),
        expected);
}

// A write keeps the section's spelling and its neighbours and drops the blanks around '='. A new
// key goes after the section's last key, before any blank line. A file that is rewritten comes out
// with CRLF line ends. Erasing a section that is absent leaves the bytes as they were, LF
// included.
void SettingsTest::writeRules_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // a null value erases the section
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray() << "main"
                              << "k"
                              << "v" << QByteArray("[main]\r\nk=v\r\n");
    QTest::newRow("replace in place keeps spelling and neighbours")
        << QByteArray("[Main]\r\nA=1\r\nKEY = old\r\nB=2\r\n") << "main"
        << "key"
        << "new" << QByteArray("[Main]\r\nA=1\r\nKEY=new\r\nB=2\r\n");
    QTest::newRow("append at end of section, before the blank line")
        << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n") << "a"
        << "z"
        << "3" << QByteArray("[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n");
    QTest::newRow("new section at end of file") << QByteArray("[a]\nx=1\n") << "b"
                                                << "y"
                                                << "2" << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    QTest::newRow("erase section keeps the others in order")
        << QByteArray("[main]\r\nx=1\r\n[Accounts]\r\nq=1\r\nr=0\r\n[Autologin]\r\ns=ssOn\r\n") << "accounts"
        << QString() << QString() << QByteArray("[main]\r\nx=1\r\n[Autologin]\r\ns=ssOn\r\n");
    QTest::newRow("erase missing section writes nothing")
        << QByteArray("[a]\nx=1\n") << "b" << QString() << QString() << QByteArray("[a]\nx=1\n");
}

void SettingsTest::writeRules()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // A null "before" leaves no file, so the first row shows a write creating one.
    if (!before.isNull())
        writeAll(iniPath(), before);
    IniFile file(iniPath());
    // A null value erases the section; otherwise one key is written. Either way the call must
    // report success.
    QVERIFY(value.isNull() ? file.eraseSection(section) : file.writeString(section, key, value));
    QCOMPARE(readAll(iniPath()), after);
}

// The section name matches in any case. Key names end at the first '=', and a bare line with no
// '=' still counts as a key, while comment and blank lines are skipped.
void SettingsTest::listKeysInFileOrder()
{
    writeAll(iniPath(), "[Accounts]\r\nQUJD===1\r\n;note\r\n\r\nzz=0\r\nbare\r\n[main]\r\nx=1\r\n");
    QCOMPARE(IniFile(iniPath()).readSectionKeys(QStringLiteral("accounts")),
             (QStringList{QStringLiteral("QUJD"), QStringLiteral("zz"), QStringLiteral("bare")}));
    // Erasing and rewriting a section puts it at the end, the rest untouched.
    IniFile file(iniPath());
    QVERIFY(file.eraseSection(QStringLiteral("Accounts")));
    QVERIFY(file.writeString(QStringLiteral("Accounts"), QStringLiteral("k"), QStringLiteral("1")));
    QCOMPARE(readAll(iniPath()), QByteArray("[main]\r\nx=1\r\n[Accounts]\r\nk=1\r\n"));
}

void SettingsTest::defaultsFileByteForByte()
{
    QString error;
    // The error text is left empty when the write succeeds.
    QVERIFY(Settings::writeFirstStartDefaults(iniPath(), &error));
    QCOMPARE(
        readAll(iniPath()),
        QByteArray("[main]\r\nInstalled=0\r\nAtRevision=0\r\nCreateBackup=0\r\nLinkName=Play Aldoria\r\n"));
    QVERIFY(error.isEmpty());
}

// LoadSettings reads settings.dll from the current folder and replaces the whole list. Without the
// file it returns false and leaves only the working folder with a trailing '/'. With the file it
// adds four values, AtRevision's 12 among them, read here from upper-case names.
void SettingsTest::loadSettingsFromWorkingFolder()
{
    const QString previous = QDir::currentPath();
    // The guard moves back to the previous folder even when a check returns early.
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    QVERIFY(QDir::setCurrent(m_dir->path()));

    QStringList list{QStringLiteral("stale")};
    QVERIFY(!Settings::LoadSettings(&list));
    QCOMPARE(list, QStringList{QDir::currentPath() + u'/'});

    writeAll(iniPath(), "[MAIN]\r\nINSTALLED=1\r\nAtRevision=12\r\nCreateBackup=1\r\n");
    QVERIFY(Settings::LoadSettings(&list));
    QCOMPARE(list, (QStringList{QDir::currentPath() + u'/', QStringLiteral("1"), QStringLiteral("1"),
                                QStringLiteral("12"), QStringLiteral("0")}));
}

// writeRevision changes only the file; a list loaded earlier keeps the old revision.
void SettingsTest::updateRevisionLeavesSettingsList()
{
    const QString previous = QDir::currentPath();
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(Settings::writeFirstStartDefaults(iniPath(), nullptr));
    QStringList list;
    QVERIFY(Settings::LoadSettings(&list));

    QString error;
    QVERIFY(Settings::writeRevision(list.at(Settings::WorkingFolder), QStringLiteral("57"), &error));
    QCOMPARE(IniFile(iniPath()).readString(QStringLiteral("main"), QStringLiteral("AtRevision")),
             QStringLiteral("57"));
    QCOMPARE(list.at(Settings::AtRevision), QStringLiteral("0"));
}

void SettingsTest::refusedWritesKeepTheFile()
{
    // A folder that is really a file refuses writes even for an administrator.
    const QString blocker = m_dir->filePath(QStringLiteral("not-a-folder"));
    writeAll(blocker, "x");
    const QString unwritable = blocker + QStringLiteral("/settings.dll");
    QString error;
    QVERIFY(!Settings::writeFirstStartDefaults(unwritable, &error));
    // The message is "Unable to write to " followed by the full path.
    QCOMPARE(error, QStringLiteral("Unable to write to ") + unwritable);

    // Something at the path that cannot be read as a file is never rewritten from nothing.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("settings.dll")));
    IniFile file(iniPath());
    QVERIFY(!file.writeString(QStringLiteral("main"), QStringLiteral("AtRevision"), QStringLiteral("3")));
    QCOMPARE(file.lastError(), QStringLiteral("Unable to write to ") + iniPath());
    QVERIFY(QFileInfo(iniPath()).isDir());
}

// A trailing '/' is removed from the web host, and blanks are trimmed from the game host. Once the
// variable is unset, a non-empty value different from the override is used.
void SettingsTest::endpointsFromEnvironment()
{
    qputenv("KESTREL_PROJECT_WEB_HOST", "http://127.0.0.1:8080/");
    qputenv("KESTREL_GAME_SERVER_HOST", " 127.0.0.2 ");
    QCOMPARE(ProjectWebHost(), QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(GameServerHost(), QStringLiteral("127.0.0.2"));
    qunsetenv("KESTREL_PROJECT_WEB_HOST");
    QVERIFY(!ProjectWebHost().isEmpty());
    QVERIFY(ProjectWebHost() != QStringLiteral("http://127.0.0.1:8080"));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
