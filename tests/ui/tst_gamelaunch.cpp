// The play button against a stand-in client that writes down how it was started: the exact
// arguments with the autologin switch off and on, and the message of each missing piece.

#include "LauncherFolder.h"
#include "TestSupport.h"
#include "WindowDriver.h"
#include "lang/TextMessages.h"
#include "ui/MessageBoxes.h"
#include "ui/TFUpdater.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace WindowDriver;
using Answers = QList<std::optional<QString>>;

Q_DECLARE_METATYPE(StoredAccount)

namespace {

const QString NoHost = QStringLiteral("http://127.0.0.1:1");
const QByteArray PlainSettings = "[main]\r\nInstalled=1\r\nAtRevision=0\r\nCreateBackup=0\r\nHelpHint=0\r\n";

// Writes its folder and then one argument a line into "launched" beside the client's folder.
const QByteArray StandInClient = "#!/bin/sh\n"
                                 "out=\"$(dirname \"$0\")/../launched\"\n"
                                 "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                                 "/bin/mv \"$out.part\" \"$out\"\n";

// Replaces the search path for programs while it lives.
class SearchPath
{
public:
    explicit SearchPath(const QString &path) : m_previous(qgetenv("PATH"))
    {
        qputenv("PATH", path.toLocal8Bit());
    }
    ~SearchPath() { qputenv("PATH", m_previous); }

private:
    QByteArray m_previous;
};

StoredAccount account(const char *login, const char *password, bool ticked = false)
{
    return {{QString::fromUtf8(login), QString::fromUtf8(password)}, ticked};
}

QByteArray withSwitch(bool on)
{
    return PlainSettings + "[Autologin]\r\nAutoLoginSlider=" + (on ? "ssOn" : "ssOff") + "\r\n";
}

void pressPlay(const TFUpdater &window)
{
    // Enabled by the launcher's own update check, which has no host here.
    QWidget *start = control(window, "Start");
    start->setEnabled(true);
    QTest::mouseClick(start, Qt::LeftButton);
}

} // namespace

class GameLaunchTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startClick_data();
    void startClick();
    void emptyListAsksForAnAccount();

private:
    QStringList m_boxes;
    Answers m_answers;
    QList<MessageBoxes::TextQuestion> m_questions;
};

void GameLaunchTest::init()
{
    m_boxes.clear();
    m_answers.clear();
    m_questions.clear();
    MessageBoxes::setTestRecorder(&m_boxes);
    MessageBoxes::setTestAnswers(&m_answers, &m_questions);
}

void GameLaunchTest::cleanup()
{
    MessageBoxes::setTestRecorder(nullptr);
    MessageBoxes::setTestAnswers(nullptr, nullptr);
}

void GameLaunchTest::startClick_data()
{
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<QList<StoredAccount>>("accounts");
    QTest::addColumn<QString>("client");        // below the current folder; empty: none
    QTest::addColumn<bool>("windowsProgram");   // the client begins with "MZ"
    QTest::addColumn<QStringList>("arguments"); // as the client received them; empty: not started
    QTest::addColumn<QString>("message");

    const QString client = QStringLiteral("System/v7.exe");
    const QList<StoredAccount> ticked{account("alice", "pw", true)};
    QTest::newRow("off: option file only, ticked account unused")
        << false << ticked << client << false << QStringList{u"-INI=_v7.ini"_s} << QString();
    QTest::newRow("off: client folder in other letter case")
        << false << QList<StoredAccount>() << QStringLiteral("system/V7.EXE") << false
        << QStringList{u"-INI=_v7.ini"_s} << QString();
    QTest::newRow("off: no client") << false << QList<StoredAccount>() << QString() << false << QStringList()
                                    << QStringLiteral("rsErrKestrelDir");
    QTest::newRow("on: password with a blank, split as the game splits it")
        << true << QList<StoredAccount>{account("alice", "pa ss", true)} << client << false
        << QStringList{u"account=alice"_s, u"password=pa"_s, u"ss"_s} << QString();
    QTest::newRow("on: same login twice, the later password")
        << true << QList<StoredAccount>{account("alice", "pw1", true), account("alice", "pw2")} << client
        << false << QStringList{u"account=alice"_s, u"password=pw2"_s} << QString();
    QTest::newRow("on: no client") << true << ticked << QString() << false << QStringList()
                                   << QStringLiteral("rsErrKestrelDir");
    QTest::newRow("on: no tick") << true << QList<StoredAccount>{account("alice", "pw")} << client << false
                                 << QStringList() << QStringLiteral("rsErrAutoLogin");
    QTest::newRow("on: empty password") << true << QList<StoredAccount>{account("alice", "", true)} << client
                                        << false << QStringList() << QStringLiteral("rsErrAutoLogin");
    QTest::newRow("Windows client without Wine") << false << QList<StoredAccount>() << client << true
                                                 << QStringList() << QStringLiteral("rsErrWineNeeded");
}

void GameLaunchTest::startClick()
{
    QFETCH(bool, autoLogin);
    QFETCH(QList<StoredAccount>, accounts);
    QFETCH(QString, client);
    QFETCH(bool, windowsProgram);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    LauncherFolder folder(withSwitch(autoLogin), NoHost);
    storeAccounts(folder.settingsPath(), accounts);
    const QDir clientFolder = QDir::current();
    if (!client.isEmpty()) {
        QVERIFY(clientFolder.mkpath(QFileInfo(client).path()));
        // Unpacked by an update, the client has no run bit of its own.
        TestSupport::writeAll(clientFolder.filePath(client),
                              windowsProgram ? QByteArray("MZ\x90\0\3\0\0\0", 8) : StandInClient);
    }
    const QString launched = clientFolder.filePath(QStringLiteral("launched"));

    TFUpdater window(folder.settingsPath());
    {
        // An empty folder as the whole search path: no Wine to be found.
        const SearchPath noWine(windowsProgram ? clientFolder.path() : qEnvironmentVariable("PATH"));
        pressPlay(window);
    }
    QCOMPARE(m_boxes, message.isEmpty() ? QStringList() : QStringList{Msg(message)});
    QVERIFY(m_questions.isEmpty());
    if (arguments.isEmpty())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(launched), 10000);
    QStringList received = QString::fromLocal8Bit(TestSupport::readAll(launched)).split(u'\n');
    QCOMPARE(received.takeLast(), QString());
    // The client runs in the launcher's current folder.
    QCOMPARE(received.takeFirst(), clientFolder.canonicalPath());
    QCOMPARE(received, arguments);
}

void GameLaunchTest::emptyListAsksForAnAccount()
{
    LauncherFolder folder(withSwitch(true), NoHost);
    TFUpdater window(folder.settingsPath());
    m_answers << QStringLiteral("alice") << QStringLiteral("pw");
    pressPlay(window);
    QCOMPARE(m_boxes, QStringList{Msg(QStringLiteral("rsListBoxEmpty"))});
    QCOMPARE(m_questions.size(), 2);
    QCOMPARE(m_questions.at(0).prompt, Msg(QStringLiteral("rsInputLogin")));
    // The new account is not ticked, so the next press names the missing choice.
    QCOMPARE(entries(control<QListWidget>(window, "CheckListBox1")), QStringList{u"alice:****"_s});
    QCOMPARE(ticks(control<QListWidget>(window, "CheckListBox1")), QList<bool>{false});
    pressPlay(window);
    QCOMPARE(m_boxes.last(), Msg(QStringLiteral("rsErrAutoLogin")));
}

QTEST_MAIN(GameLaunchTest)
#include "tst_gamelaunch.moc"
