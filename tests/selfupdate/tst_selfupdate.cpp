// The launcher's replacement script and the self-update check, with a real HTTP server and real files.

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "update/ReplacementScript.h"
#include "update/SelfUpdateCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::readAll;
using TestSupport::writeAll;

namespace {

// True for any status code except 0 and the three in-progress codes checked here, so every wait
// loop stops at the first outcome, whether that is success, NoNewVersion, Restarting or an error.
// 0 is what lastCode gives before any status arrives, so an empty spy keeps the loop waiting.
bool isFinalCode(int code)
{
    return code != SelfUpdateCheck::CheckingControlFile && code != SelfUpdateCheck::NewVersionFound &&
           code != SelfUpdateCheck::Installing && code != 0;
}

// The status signal carries its code as the second argument (index 1). With no emission yet the
// result is 0, which isFinalCode treats as still running.
int lastCode(const QSignalSpy &spy)
{
    return spy.isEmpty() ? 0 : spy.last().at(1).toInt();
}

// Lists every emitted code in order, so a test can count how often one appeared or check that one
// never did.
QList<int> codes(const QSignalSpy &spy)
{
    QList<int> result;
    for (const QList<QVariant> &arguments : spy)
        result << arguments.at(1).toInt();
    return result;
}

// Puts the keys under the section header for the platform the test runs on, so a control file body
// written here always addresses this build's platform.
QByteArray section(const QByteArray &keys)
{
    return "[" + SelfUpdateCheck::PlatformSection().toLatin1() + "]\r\n" + keys;
}

// Upper-case hex digest as written in the control file's Sha1 key; newBuildInstalledAndRestarted
// lower-cases it to show that either case is accepted.
QByteArray sha1Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper();
}

// A stand-in build: a shell script that records the folder it was started in.
const QByteArray NewBuild =
    "#!/bin/sh\npwd > marker.part && mv marker.part marker\n" + QByteArray(4096, '#') + "\n";

} // namespace

// Each test gets a fresh temporary folder from init, while one HTTP server is started once for the
// whole run. cleanup undoes what tests change: the current folder, the routes and the pacing.
class TestSelfUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsBatchText_data();
    void windowsBatchText();
    void writeUpdateBatchInCurrentFolder();
    void plainLauncherName_data();
    void plainLauncherName();
    void posixSwapEndToEnd();

    void compareVersions_data();
    void compareVersions();
    void controlFileWithoutDownload_data();
    void controlFileWithoutDownload();
    void unreachableHost();
    void refusedBuildNeverStarts_data();
    void refusedBuildNeverStarts();
    void newBuildInstalledAndRestarted();

private:
    // Recreated before every test; resetting it deletes the folder and everything written into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Several tests move the current folder, and SelfUpdateCheck::start does so too (checked in
    // controlFileWithoutDownload), so cleanup needs this value to move back.
    QString m_originalCurrent;
    // Its request log grows across all tests and is never cleared, which is why tests compare
    // against a count taken before they start.
    LocalHttpServer m_server;
};

void TestSelfUpdate::initTestCase()
{
    // The server must be listening before baseUrl is read. Tests that use DefaultControlUrl then
    // see their requests arrive at this server.
    QVERIFY(m_server.listen());
    qputenv("KESTREL_SERVICE_WEB_HOST", m_server.baseUrl().toUtf8());
    // Taken before any test has moved the current folder.
    m_originalCurrent = QDir::currentPath();
}

void TestSelfUpdate::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSelfUpdate::cleanup()
{
    // Moves back out of the temporary folder before reset deletes it.
    QDir::setCurrent(m_originalCurrent);
    // Routes are removed so one row's answer never reaches the next. The "not found" row sets no
    // control-file route and relies on this.
    m_server.removeRoute(QStringLiteral("/selfupdate/Kestrel.ini"));
    m_server.removeRoute(QStringLiteral("/builds/Kestrel"));
    // newBuildInstalledAndRestarted slows answers down; later tests expect full-speed replies.
    m_server.setPacing(0, 0);
    m_dir.reset();
}

// With a new build present, the script deletes the file list and the old executable and renames
// the .New file before starting. Without one it only kills the process, waits, restarts it and
// deletes itself.
void TestSelfUpdate::windowsBatchText_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("newBuildExists");
    QTest::addColumn<QByteArray>("expected");
    // Only the del lines carry the full folder, in quotes; rename and start use bare names and so
    // act in the folder the script runs in.
    QTest::newRow("new build present") << u"C:\\Games\\Stonehold"_qs << true
                                       << QByteArray("@echo off\r\n"
                                                     "taskkill /IM Kestrel.exe /F\r\n"
                                                     "ping 127.0.0.1 -n 3 > nul\r\n"
                                                     "del \"C:\\Games\\Stonehold\\files.lst\"\r\n"
                                                     "del \"C:\\Games\\Stonehold\\Kestrel.exe\"\r\n"
                                                     "rename Kestrel.exe.New Kestrel.exe\r\n"
                                                     "start Kestrel.exe\r\n"
                                                     "del \"Update.bat\"\r\n");
    QTest::newRow("no new build") << u"C:\\Games\\Stonehold"_qs << false
                                  << QByteArray("@echo off\r\n"
                                                "taskkill /IM Kestrel.exe /F\r\n"
                                                "ping 127.0.0.1 -n 3 > nul\r\n"
                                                "start Kestrel.exe\r\n"
                                                "del \"Update.bat\"\r\n");
    // The folder in the 8-bit code page, and a percent sign that the batch file must not expand.
    QTest::newRow("code page and percent")
        << u"D:\\Игры\\100% Stonehold"_qs << true
        << QByteArray("@echo off\r\n"
                      "taskkill /IM Kestrel.exe /F\r\n"
                      "ping 127.0.0.1 -n 3 > nul\r\n"
                      "del \"D:\\\xC8\xE3\xF0\xFB\\100%% Stonehold\\files.lst\"\r\n"
                      "del \"D:\\\xC8\xE3\xF0\xFB\\100%% Stonehold\\Kestrel.exe\"\r\n"
                      "rename Kestrel.exe.New Kestrel.exe\r\n"
                      "start Kestrel.exe\r\n"
                      "del \"Update.bat\"\r\n");
}

// The comparison is byte for byte, so CRLF line ends and the code-page bytes must match exactly.
void TestSelfUpdate::windowsBatchText()
{
    QFETCH(QString, folder);
    QFETCH(bool, newBuildExists);
    QFETCH(QByteArray, expected);
    QCOMPARE(WindowsUpdateBatchText(folder, u"Kestrel.exe"_qs, newBuildExists), expected);
}

// WriteUpdateBatch takes no folder and writes into the current one, so the test moves there first.
void TestSelfUpdate::writeUpdateBatchInCurrentFolder()
{
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const QString batch = m_dir->filePath(u"Update.bat"_qs);
    const QString script = m_dir->filePath(u"Update.sh"_qs);
    // The expected batch text names the folder with backslashes, so the current path is converted
    // the same way before building it.
    QString folder = QDir::currentPath();
    folder.replace(u'/', u'\\');

    // Lines 4 to 6 follow whether the new build exists when the file is written; an older file is replaced.
    writeAll(batch, "older batch file, much longer than the new one\r\n");
    // Process id 0 is accepted for the batch kind, which ends the process by image name. The
    // longer older file must come out exactly as the new text, so no tail of the old content may
    // be left behind.
    QCOMPARE(WriteUpdateBatch(u"Kestrel.exe"_qs, 0, ScriptKind::WindowsBatch), ScriptError::None);
    QCOMPARE(readAll(batch), WindowsUpdateBatchText(folder, u"Kestrel.exe"_qs, false));
    // Once the .New file exists, the next write must produce the variant with the del and rename
    // lines.
    writeAll(m_dir->filePath(u"Kestrel.exe.New"_qs), "new build");
    QCOMPARE(WriteUpdateBatch(u"Kestrel.exe"_qs, 0, ScriptKind::WindowsBatch), ScriptError::None);
    QCOMPARE(readAll(batch), WindowsUpdateBatchText(folder, u"Kestrel.exe"_qs, true));

    // The shell kind writes Update.sh, which must get the run bit. The trailing blank in the
    // expected text stops a longer id such as 42420 from matching.
    QCOMPARE(WriteUpdateBatch(u"Kestrel"_qs, 4242, ScriptKind::PosixShell), ScriptError::None);
    QVERIFY(QFileInfo(script).isExecutable());
    QVERIFY(readAll(script).contains("kill -TERM 4242 "));

    // Refusals write nothing.
    QVERIFY(QFile::remove(batch));
    QVERIFY(QFile::remove(script));
    // A name carrying shell operators is refused before anything reaches a file.
    QCOMPARE(WriteUpdateBatch(u"x & del *.*"_qs, 0, ScriptKind::WindowsBatch), ScriptError::NameNotPlain);
    QCOMPARE(WriteUpdateBatch(u"../Kestrel"_qs, 4242, ScriptKind::PosixShell), ScriptError::NameNotPlain);
    // For the shell kind, 0 and negative ids are refused, unlike the batch kind above.
    QCOMPARE(WriteUpdateBatch(u"Kestrel"_qs, 0, ScriptKind::PosixShell), ScriptError::BadProcessId);
    QCOMPARE(WriteUpdateBatch(u"Kestrel"_qs, -1, ScriptKind::PosixShell), ScriptError::BadProcessId);
    QVERIFY(!QFileInfo::exists(batch));
    QVERIFY(!QFileInfo::exists(script));
}

// The accepted rows use only ASCII letters, digits, dash, underscore and dot. The refused rows
// cover empty and dot-only names, path separators, drive prefixes, trailing dot or blank, any
// whitespace, a leading dash or dot, device names, non-ASCII letters and a 256-character name.
void TestSelfUpdate::plainLauncherName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("windows name") << u"Kestrel.exe"_qs << true;
    QTest::newRow("posix name") << u"Kestrel"_qs << true;
    QTest::newRow("digits dash underscore") << u"kestrel-2_0.1"_qs << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << u"."_qs << false;
    QTest::newRow("dot dot") << u".."_qs << false;
    QTest::newRow("slash") << u"bin/Kestrel"_qs << false;
    QTest::newRow("backslash") << u"bin\\Kestrel.exe"_qs << false;
    QTest::newRow("drive") << u"C:Kestrel.exe"_qs << false;
    QTest::newRow("trailing dot") << u"Kestrel.exe."_qs << false;
    QTest::newRow("trailing blank") << u"Kestrel.exe "_qs << false;
    QTest::newRow("blank inside") << u"Kestrel new.exe"_qs << false;
    QTest::newRow("leading dash") << u"-rf"_qs << false;
    QTest::newRow("hidden") << u".Kestrel"_qs << false;
    // A device name is refused even with an extension added.
    QTest::newRow("device") << u"nul.exe"_qs << false;
    QTest::newRow("port device") << u"COM1"_qs << false;
    QTest::newRow("tab") << u"Kestrel\t.exe"_qs << false;
    QTest::newRow("newline") << u"Kestrel\nrm"_qs << false;
    QTest::newRow("non-ascii letter") << u"Кестрел.exe"_qs << false;
    QTest::newRow("too long") << QString(256, u'k') << false;
    // Each listed character gets its own row, named after the character and placed mid-name, so
    // that character alone must make the name refused.
    for (const QChar c : u";&|$`\"'%^<>()*?!=~"_qs)
        QTest::addRow("character %s", qPrintable(QString(c))) << u"Kes"_qs + c + u"trel"_qs << false;
}

void TestSelfUpdate::plainLauncherName()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainLauncherName(name), plain);
}

// Runs the real shell script against a real process. The folder name holds a blank, an apostrophe
// and double quotes, so the script only succeeds if it quotes every path.
void TestSelfUpdate::posixSwapEndToEnd()
{
#ifdef Q_OS_WIN
    QSKIP("the shell script runs on POSIX systems only");
#endif
    // This folder becomes the current one below, and the script works there.
    const QString folder = m_dir->filePath(u"Stone hold's \"client\""_qs);
    QVERIFY(QDir().mkpath(folder));
    const QDir dir(folder);
    const QString launcher = dir.filePath(u"Kestrel"_qs);
    // The launcher sleeps for 600 seconds, so it stays alive until the script ends it.
    writeAll(launcher, "#!/bin/sh\nexec sleep 600\n");
    // Without the owner run bit, QProcess could not start the script.
    QVERIFY(QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeOwner));
    // The script is expected to delete this file, as checked at the end.
    writeAll(dir.filePath(u"files.lst"_qs), "left by the run\n");
    writeAll(dir.filePath(u"Kestrel.New"_qs), NewBuild); // no run bit: the script gives it one

    QProcess standIn;
    standIn.start(launcher, {});
    QVERIFY(standIn.waitForStarted());

    QVERIFY(QDir::setCurrent(folder));
    // The script is written in the current folder and is given this process id to end.
    QCOMPARE(WriteUpdateBatch(u"Kestrel"_qs, standIn.processId(), ScriptKind::PosixShell), ScriptError::None);
    QCOMPARE(StartUpdateScript(ScriptKind::PosixShell), ScriptError::None);

    // The process has up to 20 seconds to end. QProcess reports CrashExit for a process ended by a
    // signal, which shows the script killed it rather than it exiting on its own.
    QTRY_COMPARE_WITH_TIMEOUT(standIn.state(), QProcess::NotRunning, 20000);
    QCOMPARE(standIn.exitStatus(), QProcess::CrashExit);
    // The marker appears only after the new build has run. It is written to a .part file and then
    // moved, so once it exists its content is complete.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(u"marker"_qs)), 10000);
    // The script deletes itself as its last step.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir.filePath(u"Update.sh"_qs)), 10000);

    // The new build wrote its working folder, which must be this folder, so it was started in
    // place.
    QCOMPARE(readAll(dir.filePath(u"marker"_qs)), QFile::encodeName(dir.canonicalPath()) + "\n");
    // The launcher's bytes are now the .New file's bytes, and it has gained the run bit the
    // download lacked.
    QCOMPARE(readAll(launcher), NewBuild);
    QVERIFY(QFileInfo(launcher).isExecutable());
    QVERIFY(!QFileInfo::exists(dir.filePath(u"Kestrel.New"_qs)));
    QVERIFY(!QFileInfo::exists(dir.filePath(u"files.lst"_qs)));
}

// The expected value is -1, 0 or 1. Versions are compared number by number between the dots: a
// missing number counts as zero, and leading zeros are ignored.
void TestSelfUpdate::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    // As numbers 10 > 9, although as text "1.10" sorts before "1.9".
    QTest::newRow("numbers, not text") << u"1.10.0"_qs << u"1.9.0"_qs << 1;
    QTest::newRow("missing number is zero") << u"1.2"_qs << u"1.2.0"_qs << 0;
    QTest::newRow("first number decides") << u"2"_qs << u"1.99.99"_qs << 1;
    QTest::newRow("last number decides") << u"1.0.0"_qs << u"1.0.1"_qs << -1;
    QTest::newRow("leading zero") << u"01.2"_qs << u"1.2"_qs << 0;
}

void TestSelfUpdate::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(SelfUpdateCheck::CompareVersions(a, b), expected);
}

// In every row the check ends without a download. The build route is served anyway at test time,
// so a wrong download would show up as a second request.
void TestSelfUpdate::controlFileWithoutDownload_data()
{
    // The running build's own version, so the "same version" row is never newer.
    const QByteArray current = SelfUpdateCheck::BuiltVersion().toLatin1();
    // A complete set of build keys; Size is the length of NewBuild.
    const QByteArray build = "Url=/builds/Kestrel\r\nSize=" + QByteArray::number(NewBuild.size()) + "\r\n";
    QTest::addColumn<bool>("served");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expected");
    // The digest is valid, so only the equal version stops the download.
    QTest::newRow("same version") << true
                                  << section("Version=" + current + "\r\n" + build +
                                             "Sha1=" + sha1Hex(NewBuild))
                                  << int(SelfUpdateCheck::NoNewVersion);
    // Shows that LF line ends, a ';' comment line, a lower-case key and blanks around '=' are
    // accepted, and that version 0.9.9 is older.
    QTest::newRow("older version, LF lines, comments")
        << true
        << QByteArray("; published builds\n[" + SelfUpdateCheck::PlatformSection().toLatin1() +
                      "]\nversion = 0.9.9\n")
        << int(SelfUpdateCheck::NoNewVersion);
    // A file with no section for this platform means no update for it, not an invalid file.
    QTest::newRow("other platform only")
        << true << QByteArray("[amiga-m68k]\r\nVersion=99.0\r\n") << int(SelfUpdateCheck::NoNewVersion);
    // No route is set, so the server does not answer with the file.
    QTest::newRow("not found") << false << QByteArray() << int(SelfUpdateCheck::ControlFileUnreachable);
    QTest::newRow("error page") << true << QByteArray("<html><body>Moved</body></html>")
                                << int(SelfUpdateCheck::ControlFileInvalid);
    QTest::newRow("version not numeric")
        << true << section("Version=1.x\r\n") << int(SelfUpdateCheck::ControlFileInvalid);
    // Build keys without a Version key are refused.
    QTest::newRow("section without version")
        << true << section(build) << int(SelfUpdateCheck::ControlFileInvalid);
    // A newer version is refused without a digest rather than downloaded unchecked.
    QTest::newRow("newer without digest")
        << true << section("Version=99.0\r\n" + build) << int(SelfUpdateCheck::ControlFileInvalid);
    // The 40 hex characters form a well-formed digest and Size is present, so the file: scheme of
    // the Url is what gets this row refused.
    QTest::newRow("newer with a file url")
        << true << section("Version=99.0\r\nUrl=file:///bin/sh\r\nSize=1\r\nSha1=" + QByteArray(40, 'A'))
        << int(SelfUpdateCheck::ControlFileInvalid);
    // The version alone would give NoNewVersion, so it is the body's size, padded past 70000
    // bytes, that makes the file invalid.
    QTest::newRow("too large") << true << section("Version=" + current + "\r\n" + QByteArray(70000, ';'))
                               << int(SelfUpdateCheck::ControlFileInvalid);
}

void TestSelfUpdate::controlFileWithoutDownload()
{
    QFETCH(bool, served);
    QFETCH(QByteArray, body);
    QFETCH(int, expected);
    if (served)
        m_server.setAnswer(u"/selfupdate/Kestrel.ini"_qs, body, "text/plain");
    m_server.setAnswer(u"/builds/Kestrel"_qs, NewBuild);
    // The log spans the whole run, so only requests after this point belong to this row.
    const qsizetype requestsBefore = m_server.requests().size();

    const QString executable = m_dir->filePath(u"Kestrel"_qs);
    // The executable path is never created; this check must not need the file to exist.
    SelfUpdateCheck check(SelfUpdateCheck::DefaultControlUrl(), SelfUpdateCheck::BuiltVersion(), executable);
    QSignalSpy statuses(&check, &SelfUpdateCheck::status);
    QSignalSpy restarts(&check, &SelfUpdateCheck::restartRequested);
    check.start();
    // start changes the current folder to the executable's folder before it returns, so this holds
    // right after the call.
    QCOMPARE(QDir::currentPath(), QFileInfo(executable).absolutePath());
    QTRY_VERIFY_WITH_TIMEOUT(isFinalCode(lastCode(statuses)), 10000);

    QCOMPARE(lastCode(statuses), expected);
    // NoNewVersion is emitted exactly once in the rows that expect it and never in the others.
    QCOMPARE(codes(statuses).count(int(SelfUpdateCheck::NoNewVersion)),
             expected == SelfUpdateCheck::NoNewVersion ? 1 : 0);
    QCOMPARE(restarts.count(), 0);
    const QList<HttpRequest> requests = m_server.requests().mid(requestsBefore);
    // Only the control file is fetched, and it is sent with the fixed user-agent value.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().path, u"/selfupdate/Kestrel.ini"_qs);
    QCOMPARE(requests.first().headers.value("user-agent"), QByteArray("TWebUpdate"));
    QVERIFY(!QFileInfo::exists(executable + u".New"_qs));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"Update.sh"_qs)));
}

// Listening and then closing gives a port that is free, so the connection is refused quickly and
// the same way on every run.
void TestSelfUpdate::unreachableHost()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    SelfUpdateCheck check(QUrl(u"http://127.0.0.1:%1/selfupdate/Kestrel.ini"_qs.arg(port)),
                          SelfUpdateCheck::BuiltVersion(), m_dir->filePath(u"Kestrel"_qs));
    QSignalSpy statuses(&check, &SelfUpdateCheck::status);
    QSignalSpy restarts(&check, &SelfUpdateCheck::restartRequested);
    check.start();
    QTRY_VERIFY_WITH_TIMEOUT(isFinalCode(lastCode(statuses)), 10000);

    QCOMPARE(lastCode(statuses), int(SelfUpdateCheck::ControlFileUnreachable));
    // The status signal's third argument carries the network error, here the refused connection.
    QCOMPARE(statuses.last().at(2).toInt(), int(QNetworkReply::ConnectionRefusedError));
    // A failed check never reports that there is no new version.
    QVERIFY(!codes(statuses).contains(int(SelfUpdateCheck::NoNewVersion)));
    QCOMPARE(restarts.count(), 0);
}

// A listed Size one below the real length means the body is longer than listed; one above means it
// is shorter. Both rows end in DownloadFailed, while a wrong digest has its own code.
void TestSelfUpdate::refusedBuildNeverStarts_data()
{
    QTest::addColumn<bool>("served");
    QTest::addColumn<qint64>("listedSize");
    QTest::addColumn<QByteArray>("listedSha1");
    QTest::addColumn<int>("expected");
    QTest::newRow("digest mismatch") << true << qint64(NewBuild.size()) << sha1Hex("another build")
                                     << int(SelfUpdateCheck::DigestMismatch);
    QTest::newRow("longer than listed")
        << true << qint64(NewBuild.size() - 1) << sha1Hex(NewBuild) << int(SelfUpdateCheck::DownloadFailed);
    QTest::newRow("shorter than listed")
        << true << qint64(NewBuild.size() + 1) << sha1Hex(NewBuild) << int(SelfUpdateCheck::DownloadFailed);
    QTest::newRow("build missing") << false << qint64(NewBuild.size()) << sha1Hex(NewBuild)
                                   << int(SelfUpdateCheck::DownloadFailed);
}

void TestSelfUpdate::refusedBuildNeverStarts()
{
    QFETCH(bool, served);
    QFETCH(qint64, listedSize);
    QFETCH(QByteArray, listedSha1);
    QFETCH(int, expected);
    // A relative Url, resolved against the control file's address.
    m_server.setAnswer(u"/selfupdate/Kestrel.ini"_qs,
                       section("Version=99.0\r\nUrl=../builds/Kestrel\r\nSize=" +
                               QByteArray::number(listedSize) + "\r\nSha1=" + listedSha1 + "\r\n"));
    // In the "build missing" row no route is served for the build.
    if (served)
        m_server.setAnswer(u"/builds/Kestrel"_qs, NewBuild);
    const QString executable = m_dir->filePath(u"Kestrel"_qs);
    // The old build must stay as it is, and the stale .New file must be gone once the check is
    // refused.
    writeAll(executable, "old build");
    writeAll(executable + u".New"_qs, "stale download");

    SelfUpdateCheck check(SelfUpdateCheck::DefaultControlUrl(), SelfUpdateCheck::BuiltVersion(), executable);
    QSignalSpy statuses(&check, &SelfUpdateCheck::status);
    QSignalSpy restarts(&check, &SelfUpdateCheck::restartRequested);
    check.start();
    // The Url in the control file is "../builds/Kestrel". Resolved against
    // ".../selfupdate/Kestrel.ini" it gives ".../builds/Kestrel", which is the path checked below.
    QTRY_VERIFY_WITH_TIMEOUT(isFinalCode(lastCode(statuses)), 10000);

    QCOMPARE(lastCode(statuses), expected);
    // The build was requested, so the refusal comes from checking the downloaded bytes, not from
    // skipping the download.
    QVERIFY(m_server.requestedPaths().contains(u"/builds/Kestrel"_qs));
    // Installing is never reached, so nothing is replaced.
    QVERIFY(!codes(statuses).contains(int(SelfUpdateCheck::Installing)));
    QCOMPARE(restarts.count(), 0);
    QVERIFY(!QFileInfo::exists(executable + u".New"_qs));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"Update.sh"_qs)));
    QCOMPARE(readAll(executable), QByteArray("old build"));
}

// Takes the full path on the real script: an absolute Url, a lower-case digest, a slowed download,
// a restart signal and a swap on disk.
void TestSelfUpdate::newBuildInstalledAndRestarted()
{
#ifdef Q_OS_WIN
    QSKIP("the shell script runs on POSIX systems only");
#endif
    m_server.setAnswer(u"/selfupdate/Kestrel.ini"_qs,
                       section("Version=99.0\r\nUrl=" + m_server.baseUrl().toLatin1() +
                               "/builds/Kestrel\r\nSize=" + QByteArray::number(NewBuild.size()) +
                               "\r\nSha1=" + sha1Hex(NewBuild).toLower() + "\r\n"));
    m_server.setAnswer(u"/builds/Kestrel"_qs, NewBuild);
    // Qt reports download progress at most every 100 ms, so the pieces come slower than that.
    m_server.setPacing(1024, 150);
    // This executable exists before the check, and the new build must replace it.
    const QString executable = m_dir->filePath(u"Kestrel"_qs);
    writeAll(executable, "old build");
    // The script's new-build branch deletes this file, as checked at the end.
    writeAll(m_dir->filePath(u"files.lst"_qs), "left by the run\n");

    // The script ends this throw-away process in place of the test itself.
    QProcess launcher;
    launcher.start(u"sleep"_qs, {u"600"_qs});
    QVERIFY(launcher.waitForStarted());

    SelfUpdateCheck check(SelfUpdateCheck::DefaultControlUrl(), SelfUpdateCheck::BuiltVersion(), executable);
    // The script ends the process with this id, so the test process itself keeps running.
    check.setLauncherPid(launcher.processId());
    QSignalSpy statuses(&check, &SelfUpdateCheck::status);
    QSignalSpy progress(&check, &SelfUpdateCheck::fileProgress);
    QSignalSpy restarts(&check, &SelfUpdateCheck::restartRequested);
    check.start();
    QTRY_VERIFY_WITH_TIMEOUT(isFinalCode(lastCode(statuses)), 10000);

    // Restarting is the final code after a successful install.
    QCOMPARE(lastCode(statuses), int(SelfUpdateCheck::Restarting));
    QCOMPARE(restarts.count(), 1);
    // NewBuild is 10 + 43 + 4096 + 1 = 4150 bytes. In 1024-byte pieces that makes five pieces
    // spaced 150 ms apart, which leaves room for more than one progress signal.
    QVERIFY(progress.count() > 1);
    // The second argument is the byte count received so far, and it never goes down.
    for (qsizetype i = 1; i < progress.count(); ++i)
        QVERIFY(progress.at(i).at(1).toLongLong() >= progress.at(i - 1).at(1).toLongLong());
    // The last signal names the file without its folder and reports received bytes equal to total
    // bytes, both equal to NewBuild's length.
    QCOMPARE(progress.last(),
             (QList<QVariant>{u"Kestrel"_qs, qint64(NewBuild.size()), qint64(NewBuild.size())}));

    // The script ends the stand-in, puts the checked build in place and starts it in the folder.
    QTRY_COMPARE_WITH_TIMEOUT(launcher.state(), QProcess::NotRunning, 20000);
    // As in posixSwapEndToEnd, the marker can exist only once the new build has run to the end of
    // its first line.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_dir->filePath(u"marker"_qs)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_dir->filePath(u"Update.sh"_qs)), 10000);
    // Shows the restarted build was started in the executable's folder.
    QCOMPARE(readAll(m_dir->filePath(u"marker"_qs)),
             QFile::encodeName(QDir(m_dir->path()).canonicalPath()) + "\n");
    QCOMPARE(readAll(executable), NewBuild);
    QVERIFY(QFileInfo(executable).isExecutable());
    QVERIFY(!QFileInfo::exists(executable + u".New"_qs));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"files.lst"_qs)));
}

// Runs without a GUI application object. The event loop is still needed for the network replies
// and the QTRY waits.
QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
