// Start-up: the fixed executable name, the first-start files, one instance, unreadable settings.

#include "TestSupport.h"
#include "lang/TextMessages.h"
#include "settings/IniFile.h"
#include "ui/MessageBoxes.h"
#include "ui/TFUpdater.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::readAll;
using TestSupport::writeAll;

namespace {

// Expected bytes of settings.dll after a first start: CR LF line ends and Installed switched to 1.
// missingSettingsInWorkingFolder also uses these bytes as a ready-made settings file.
const QByteArray InstalledFile =
    "[main]\r\nInstalled=1\r\nAtRevision=0\r\nCreateBackup=0\r\nLinkName=Play Aldoria\r\n";

// A launcher process with its own home, desktop and instance channel.
class LauncherRun
{
public:
    // HOME, XDG_CONFIG_HOME and TMPDIR all point into the sandbox, so the desktop entry and any
    // per-user or temporary files of one run stay under the test's temporary folder. The offscreen
    // platform lets the window open without a display. Forwarding stderr puts the launcher's own
    // diagnostics into the test log.
    explicit LauncherRun(const QString &sandbox)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), sandbox + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox + QStringLiteral("/home/.config"));
        env.insert(QStringLiteral("TMPDIR"), sandbox + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // Kills a launcher that is still running and waits for it, so no process outlives the test and
    // keeps using the temporary folder.
    ~LauncherRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // QProcess::start returns at once, so callers poll for the launcher's effects. The returned
    // reference is valid only while this LauncherRun lives.
    QProcess &start(const QString &program, const QString &workingFolder)
    {
        m_process.setWorkingDirectory(workingFolder);
        m_process.start(program, {});
        return m_process;
    }

private:
    QProcess m_process;
};

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartUnderAnotherName_data();
    void firstStartUnderAnotherName();
    void secondStartActivatesTheFirst();
    void startedFromAnotherFolder();
    void missingSettingsInWorkingFolder();
    void shortcutOnlyAtFirstStart();

private:
    QString sandbox(const QString &relative) const;
    QString copyLauncher(const QString &folder, const QString &name) const;
    // The file name keeps the trailing blank of the link name before ".desktop";
    // firstStartUnderAnotherName checks the same blank in the Name line.
    QString desktopEntry() const { return sandbox(QStringLiteral("home/Desktop/Play Aldoria .desktop")); }

    // Replaced in every init, so each test function gets fresh folders; the old QTemporaryDir is
    // destroyed and its folder removed when the pointer is reassigned.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Texts of the message boxes raised during one test function, collected through the recorder
    // registered in init.
    QStringList m_boxes;
};

// Creates the sandbox layout: a Desktop folder under the fake home, a temporary folder, the client
// folder and a second working folder.
void StartupTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *folder : {"home/Desktop", "tmp", "client", "other"})
        QVERIFY(QDir(m_dir->path()).mkpath(QString::fromLatin1(folder)));
    m_boxes.clear();
    MessageBoxes::setTestRecorder(&m_boxes);
}

void StartupTest::cleanup()
{
    // Unregisters the recorder so that no later message box writes into m_boxes once the test
    // function has ended.
    MessageBoxes::setTestRecorder(nullptr);
}

QString StartupTest::sandbox(const QString &relative) const
{
    return m_dir->filePath(relative);
}

// Copies the built launcher named by KESTREL_EXECUTABLE. qFatal aborts the whole run, because no
// start-up test can go on without the copy.
QString StartupTest::copyLauncher(const QString &folder, const QString &name) const
{
    const QString target = QDir(folder).filePath(name);
    if (!QFile::copy(QStringLiteral(KESTREL_EXECUTABLE), target))
        qFatal("cannot copy the launcher");
    return target;
}

// Three start names: an unrelated one, one that differs from the fixed name only in case, and the
// fixed name itself. Every row expects the same outcome.
void StartupTest::firstStartUnderAnotherName_data()
{
    QTest::addColumn<QString>("startName");
    QTest::newRow("other name") << "launcher-copy";
    QTest::newRow("differs only in case") << "kestrel";
    QTest::newRow("fixed name") << "Kestrel";
}

void StartupTest::firstStartUnderAnotherName()
{
    QFETCH(QString, startName);
    const QString client = sandbox(QStringLiteral("client"));
    const QString program = copyLauncher(client, startName);
    LauncherRun run(m_dir->path());
    QProcess &process = run.start(program, client);

    const QString settings = QDir(client).filePath(QStringLiteral("settings.dll"));
    // The desktop entry appearing is the sign that the first start has finished its setup; the
    // settings and the folder are checked only after it exists, within 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(desktopEntry()), 20000);
    QCOMPARE(readAll(settings), InstalledFile);
    QCOMPARE(process.state(), QProcess::Running);
    // Exactly one executable file remains, and it carries the fixed name, so a copy started under
    // another name is no longer there.
    QCOMPARE(QDir(client).entryList(QDir::Files | QDir::Executable), QStringList{QStringLiteral("Kestrel")});

    const QString entry = QString::fromUtf8(readAll(desktopEntry()));
    QVERIFY2(
        entry.contains(QStringLiteral("\nExec=\"") + QDir(client).filePath(QStringLiteral("Kestrel")) + u'"'),
        qPrintable(entry));
    QVERIFY(entry.contains(QStringLiteral("\nName=Play Aldoria \n")));
    QVERIFY(entry.contains(QStringLiteral("\nPath=") + client + u'/'));
}

// The desktop entry is awaited first so the first instance is up. The second start, in the same
// sandbox environment, must exit normally with code 0 while the first keeps running.
void StartupTest::secondStartActivatesTheFirst()
{
    const QString client = sandbox(QStringLiteral("client"));
    LauncherRun first(m_dir->path());
    QProcess &running = first.start(copyLauncher(client, QStringLiteral("Kestrel")), client);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(desktopEntry()), 20000);

    LauncherRun again(m_dir->path());
    QProcess &second = again.start(QDir(client).filePath(QStringLiteral("Kestrel")), client);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(running.state(), QProcess::Running);
}

void StartupTest::startedFromAnotherFolder()
{
    // Moved into the working folder, while the defaults go beside the file that was started.
    const QString client = sandbox(QStringLiteral("client"));
    const QString other = sandbox(QStringLiteral("other"));
    LauncherRun run(m_dir->path());
    run.start(copyLauncher(client, QStringLiteral("setup-copy")), other);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(other).filePath(QStringLiteral("Kestrel"))), 20000);
    QVERIFY(!QFileInfo::exists(QDir(client).filePath(QStringLiteral("setup-copy"))));
    // Written key by key: wait for the last one.
    QTRY_COMPARE_WITH_TIMEOUT(
        readAll(QDir(client).filePath(QStringLiteral("settings.dll"))),
        QByteArray("[main]\r\nInstalled=0\r\nAtRevision=0\r\nCreateBackup=0\r\nLinkName=Play Aldoria\r\n"),
        20000);
    // Beside the started file the defaults are written with Installed=0, and the working folder
    // receives no settings file.
    QVERIFY(!QFileInfo::exists(QDir(other).filePath(QStringLiteral("settings.dll"))));
}

void StartupTest::missingSettingsInWorkingFolder()
{
    const QString previous = QDir::currentPath();
    // QVERIFY returns from the function when it fails, so the guard restores the current folder on
    // every path.
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    QVERIFY(QDir::setCurrent(sandbox(QStringLiteral("other"))));
    const QString settingsPath = sandbox(QStringLiteral("client/settings.dll"));
    writeAll(settingsPath, InstalledFile);

    TFUpdater window(settingsPath);
    QVERIFY(!window.creationSucceeded());
    QCOMPARE(m_boxes, QStringList{Msg(QStringLiteral("rsErrSettings"))});
    // Also pins the literal text, so a change to the built-in message shows up here and not only
    // through Msg.
    QCOMPARE(m_boxes.first(), QStringLiteral("Ошибка: settings.dll не найден ! "));
}

void StartupTest::shortcutOnlyAtFirstStart()
{
    const QString previous = QDir::currentPath();
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    const QString client = sandbox(QStringLiteral("client"));
    QVERIFY(QDir::setCurrent(client));
    // The window runs inside this test process, so the environment is changed with qputenv rather
    // than through LauncherRun; the change lasts for the rest of the process.
    qputenv("HOME", sandbox(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", sandbox(QStringLiteral("home/.config")).toUtf8());
    const QString settingsPath = QDir(client).filePath(QStringLiteral("settings.dll"));
    writeAll(settingsPath, "[main]\r\nInstalled=0\r\n");

    {
        // The inner block destroys the first window before the settings file is read back and
        // before the second window is created.
        TFUpdater window(settingsPath);
        QVERIFY(window.creationSucceeded());
        QCOMPARE(window.SettingsPath(), settingsPath);
        // The machine key must be non-empty and of even length.
        QCOMPARE(window.MachineKey().size() % 2, 0);
        QVERIFY(!window.MachineKey().isEmpty());
    }
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(IniFile(settingsPath).readString(QStringLiteral("main"), QStringLiteral("Installed")),
             QStringLiteral("1"));
    QVERIFY(QFile::remove(desktopEntry()));

    // The second window starts with Installed=1 and must not recreate the deleted desktop entry.
    TFUpdater again(settingsPath);
    QVERIFY(again.creationSucceeded());
    QVERIFY(!QFileInfo::exists(desktopEntry()));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
