// The admin's and the player's tools together: the sample client published with kestrel-publish,
// served by a real nginx on loopback, and an empty folder brought up to date by kestrel-update.

#include "TestSupport.h"
#include "settings/IniFile.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

// nginx lives in sbin, which a normal user's PATH often leaves out.
QString findNginx()
{
    const QString onPath = QStandardPaths::findExecutable(u"nginx"_qs);
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(u"nginx"_qs, {u"/usr/sbin"_qs, u"/usr/local/sbin"_qs});
}

// A port nobody listens on right now; nginx takes it a moment later.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Every compiled-in path of the Debian build points under /var or /run; all of them move into
// the prefix so that nginx needs nothing outside the test's folder.
QByteArray nginxConfig(quint16 port, const QString &webRoot)
{
    return uR"(daemon off;
master_process off;
pid nginx.pid;
error_log error.log;
events { worker_connections 64; }
http {
    default_type application/octet-stream;
    sendfile on;
    log_format paths '$request_method $uri $status';
    access_log access.log paths;
    client_body_temp_path temp/body;
    proxy_temp_path temp/proxy;
    fastcgi_temp_path temp/fastcgi;
    uwsgi_temp_path temp/uwsgi;
    scgi_temp_path temp/scgi;
    server {
        listen 127.0.0.1:%1;
        root "%2";
    }
}
)"_qs.arg(port)
        .arg(webRoot)
        .toUtf8();
}

QStringList filesUnder(const QString &dir)
{
    QStringList paths;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(dir).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

using TestSupport::runTool;
using Run = TestSupport::ToolRun;

} // namespace

class TestNginx : public QObject
{
    Q_OBJECT

private slots:
    void publishedClientServedByNginx();
};

void TestNginx::publishedClientServedByNginx()
{
    const QString nginxProgram = findNginx();
    if (nginxProgram.isEmpty())
        QSKIP("nginx is not installed; scripts/setup.sh installs it");

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString prefix = temp.path() + u'/';
    const QString webRoot = temp.filePath(u"www"_qs);
    const QString client = temp.filePath(u"client"_qs);
    QVERIFY(QDir().mkpath(client));
    QVERIFY(QDir().mkpath(temp.filePath(u"temp"_qs)));

    const QString sample = QStringLiteral(KESTREL_SAMPLE_CLIENT);
    const QStringList sampleFiles = filesUnder(sample);
    QVERIFY(sampleFiles.size() > 1);
    const Run published =
        runTool(QStringLiteral(KESTREL_PUBLISH), {sample, webRoot + u"/updater/client"_qs, u"--rev"_qs,
                                                  u"1"_qs, u"--critical"_qs, u"System/*"_qs});
    QVERIFY2(published.exitCode == 0, published.err.constData());

    const quint16 port = freePort();
    QVERIFY(port != 0);
    TestSupport::writeAll(temp.filePath(u"nginx.conf"_qs), nginxConfig(port, webRoot));
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // A test that aborts or times out must not leave a server running with nobody to stop it.
    nginx.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    nginx.start(nginxProgram, {u"-p"_qs, prefix, u"-c"_qs, temp.filePath(u"nginx.conf"_qs), u"-e"_qs,
                               temp.filePath(u"error.log"_qs)});
    QVERIFY2(nginx.waitForStarted(10000), qPrintable(nginx.errorString()));
    const auto nginxFailure = [&] {
        QFile errorLog(temp.filePath(u"error.log"_qs));
        return nginx.readAll() + (errorLog.open(QIODevice::ReadOnly) ? errorLog.readAll() : QByteArray());
    };
    QDeadlineTimer deadline(10000);
    for (;;) {
        if (nginx.state() != QProcess::Running || deadline.hasExpired())
            QFAIL(nginxFailure().constData());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            break;
        QTest::qWait(50);
    }

    const QString base = u"/updater/client/"_qs;
    const QString url = u"http://127.0.0.1:"_qs + QString::number(port) + base;
    const QStringList updateArguments{u"--dir"_qs, client, u"--url"_qs, url};
    const QString accessLog = temp.filePath(u"access.log"_qs);
    // nginx writes a request's line once the response is out, possibly just after the tool ended.
    const auto requestsSince = [&](qsizetype offset, qsizetype atLeast) {
        QStringList lines;
        for (QDeadlineTimer wait(5000);; QTest::qWait(20)) {
            lines = QString::fromUtf8(TestSupport::readAll(accessLog).mid(offset))
                        .split(u'\n', Qt::SkipEmptyParts);
            if (lines.size() >= atLeast || wait.hasExpired())
                break;
        }
        lines.sort();
        return lines;
    };

    const Run first = runTool(QStringLiteral(KESTREL_UPDATE_TOOL), updateArguments);
    QVERIFY2(first.exitCode == 0, (first.out + first.err).constData());
    QStringList expected{u"GET "_qs + base + u"files.lst.bz2 200"_qs};
    for (const QString &path : sampleFiles)
        expected << u"GET "_qs + base + path + u".bz2 200"_qs;
    expected.sort();
    QCOMPARE(requestsSince(0, expected.size()), expected);

    for (const QString &path : sampleFiles) {
        QCOMPARE(TestSupport::readAll(QDir(client).filePath(path)),
                 TestSupport::readAll(QDir(sample).filePath(path)));
    }
    // Nothing else is left behind: no list, no half-unpacked file.
    QStringList expectedClient = QStringList(sampleFiles) << u"settings.dll"_qs;
    expectedClient.sort();
    QCOMPARE(filesUnder(client), expectedClient);
    QCOMPARE(IniFile(QDir(client).filePath(u"settings.dll"_qs)).readString(u"main"_qs, u"AtRevision"_qs),
             u"1"_qs);

    // An up-to-date folder costs the list and nothing more.
    const qsizetype logged = TestSupport::readAll(accessLog).size();
    const Run second = runTool(QStringLiteral(KESTREL_UPDATE_TOOL), updateArguments);
    QVERIFY2(second.exitCode == 0, (second.out + second.err).constData());
    QCOMPARE(requestsSince(logged, 1), QStringList{u"GET "_qs + base + u"files.lst.bz2 200"_qs});
    QCOMPARE(filesUnder(client), expectedClient);

    nginx.terminate();
    QVERIFY(nginx.waitForFinished(10000));
    QCOMPARE(nginx.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(TestNginx)
#include "tst_nginx.moc"
