// kestrel-update as a user runs it: the real program against a real HTTP server on loopback.

#include "LocalHttpServer.h"
#include "PublishedSource.h"
#include "TestSupport.h"
#include "settings/IniFile.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestUpdateTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void help();
    void usageErrors_data();
    void usageErrors();
    void updatesFolderAndRecordsRevision();
    void progressBarOnlyOnTerminal();
    void revisionFromSettingsWithoutForce();
    void failedFileExitsWithOne();
    void systemSourceOfProjectWebHost();

private:
    struct Result
    {
        // Stays -1 when the tool times out or does not exit normally.
        int exitCode = -1;
        QString out;
        QString err;
    };
    enum class Output
    {
        Pipes,
        Terminal // both streams on one pseudo-terminal, as in an admin's shell
    };
    // Runs the built tool with proxies removed and the project host set. It waits up to 60 seconds
    // while this thread's event loop keeps the server answering.
    Result runTool(const QStringList &arguments, const QString &projectWebHost = {},
                   Output output = Output::Pipes) const;
    QString clientFile(const QString &relative) const { return m_client + u'/' + relative; }
    QString atRevision() const
    {
        // Reads the revision the tool recorded under AtRevision in the main section of
        // settings.dll.
        return IniFile(clientFile(u"settings.dll"_qs)).readString(u"main"_qs, u"AtRevision"_qs);
    }

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_client;
    QString m_web;
    std::unique_ptr<LocalHttpServer> m_http;
};

void TestUpdateTool::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_client = m_temp->filePath(u"client"_qs);
    m_web = m_temp->filePath(u"web"_qs);
    QVERIFY(QDir().mkpath(m_client));
    QVERIFY(QDir().mkpath(m_web));
    // The server serves from the web folder, so files published under m_web can be fetched by the
    // tool.
    m_http = std::make_unique<LocalHttpServer>();
    m_http->setRoot(m_web);
    QVERIFY(m_http->listen());
}

void TestUpdateTool::cleanup()
{
    // The server is stopped before the folder it serves from is removed.
    m_http.reset();
    m_temp.reset();
}

TestUpdateTool::Result TestUpdateTool::runTool(const QStringList &arguments, const QString &projectWebHost,
                                               Output output) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Proxy variables are removed so that requests to loopback go straight to the test server.
    for (const char *name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.remove(QString::fromLatin1(name));
    // Without a given host, the tool is pointed at a fixed loopback address, so no run can reach
    // an outside server.
    environment.insert(u"KESTREL_PROJECT_WEB_HOST"_qs,
                       projectWebHost.isEmpty() ? u"http://127.0.0.1:9"_qs : projectWebHost);
    process.setProcessEnvironment(environment);
    if (output == Output::Terminal) {
        // script(1) gives the tool a pseudo-terminal; the command line goes through its shell.
        QStringList words{QStringLiteral(KESTREL_UPDATE_TOOL)};
        words += arguments;
        for (QString &word : words)
            word = u'\'' + word.replace(u'\'', u"'\\''"_qs) + u'\'';
        process.setProgram(u"script"_qs);
        // -e makes script return the tool's exit code, which the tests check. -c runs the quoted
        // command line, and the typescript is discarded to /dev/null.
        process.setArguments({u"-qefc"_qs, words.join(u' '), u"/dev/null"_qs});
    } else {
        process.setProgram(QStringLiteral(KESTREL_UPDATE_TOOL));
        process.setArguments(arguments);
    }
    // The server answers from this thread's event loop, so the wait must keep it running.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    Result result;
    // On timeout the process is killed and reaped, and the result keeps exitCode -1.
    if (!finished.wait(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // In terminal mode both of the tool's streams arrive here through script's standard output.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestUpdateTool::help()
{
    const Result result = runTool({u"--help"_qs});
    QCOMPARE(result.exitCode, 0);
    // The help text must name every option. A missing one is reported by name.
    for (const char *option : {"--dir", "--source", "--url", "--backup", "--revision", "--no-force"})
        QVERIFY2(result.out.contains(QLatin1String(option)), option);
}

void TestUpdateTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown source") << QStringList{u"--source"_qs, u"bogus"_qs};
    QTest::newRow("source and URL") << QStringList{u"--source"_qs, u"client"_qs, u"--url"_qs,
                                                   u"http://x/"_qs};
    QTest::newRow("revision not a number") << QStringList{u"--revision"_qs, u"ten"_qs};
    QTest::newRow("missing folder") << QStringList{u"--dir"_qs, u"/nonexistent/kestrel"_qs};
    QTest::newRow("unknown option") << QStringList{u"--fast"_qs};
    QTest::newRow("stray argument") << QStringList{u"client"_qs};
}

void TestUpdateTool::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Result result = runTool(arguments);
    // Usage errors exit with 2 and a prefixed message, and no HTTP request is made, so arguments
    // are checked before any download.
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.err.contains(u"kestrel-update: "_qs));
    QVERIFY(m_http->requests().isEmpty());
}

void TestUpdateTool::updatesFolderAndRecordsRevision()
{
    const PublishedSource source(m_web + u"/src"_qs);
    // List revision 3, with v7.exe in the first list and a.txt in the second. Each file is
    // published so the server can serve it.
    source.writeList(PublishedSource::listText(3, {source.publish(u"system\\v7.exe"_qs, "v7")},
                                               {source.publish(u"a.txt"_qs, "a")}));
    const QString url = m_http->baseUrl() + u"/src/"_qs;
    const Result result = runTool({u"--dir"_qs, m_client, u"--url"_qs, url});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(TestSupport::readAll(clientFile(u"system/v7.exe"_qs)), QByteArray("v7"));
    QCOMPARE(TestSupport::readAll(clientFile(u"a.txt"_qs)), QByteArray("a"));
    QCOMPARE(atRevision(), u"3"_qs);
    QVERIFY(result.out.contains(u"Загрузка  system\\v7.exe"_qs));
    // The completion line includes the URL as given.
    QVERIFY(result.out.contains(u"Обновление  "_qs + url + u" завершено"_qs));
}

void TestUpdateTool::progressBarOnlyOnTerminal()
{
    const PublishedSource source(m_web + u"/src"_qs);
    source.writeList(PublishedSource::listText(1, {}, {source.publish(u"a.txt"_qs, QByteArray(5000, 'a'))}));
    const QString url = m_http->baseUrl() + u"/src/"_qs;
    const QString bar = u"[##############################] 100%"_qs;

    // A log file keeps the status lines, never the frames of the bar.
    const Result piped = runTool({u"--dir"_qs, m_client, u"--url"_qs, url, u"--revision"_qs, u"0"_qs});
    QCOMPARE(piped.exitCode, 0);
    QVERIFY(piped.out.contains(u"Загрузка  a.txt"_qs));
    // Piped stderr must hold neither '[' nor '\r', the carriage return a redrawn bar would use.
    QVERIFY2(!piped.err.contains(u'[') && !piped.err.contains(u'\r'), qPrintable(piped.err));

    // Removing a.txt gives the second run something to download again.
    QVERIFY(QFile::remove(clientFile(u"a.txt"_qs)));
    const Result shown = runTool({u"--dir"_qs, m_client, u"--url"_qs, url, u"--revision"_qs, u"0"_qs}, {},
                                 Output::Terminal);
    QCOMPARE(shown.exitCode, 0);
    QVERIFY(shown.out.contains(u"Загрузка  a.txt"_qs));
    // Under script both streams are merged into stdout, so the finished bar is found there.
    QVERIFY2(shown.out.contains(bar), qPrintable(shown.out));
    QCOMPARE(TestSupport::readAll(clientFile(u"a.txt"_qs)), QByteArray(5000, 'a'));
}

void TestUpdateTool::revisionFromSettingsWithoutForce()
{
    // The stored revision 7 equals the list's revision. With --no-force only the list and the
    // first-list file are requested, and the recorded revision stays 7.
    QVERIFY(IniFile(clientFile(u"settings.dll"_qs)).writeString(u"main"_qs, u"AtRevision"_qs, u"7"_qs));
    const PublishedSource source(m_web + u"/src"_qs);
    source.writeList(PublishedSource::listText(7, {source.publish(u"critical.txt"_qs, "c")},
                                               {source.publish(u"normal.txt"_qs, "n")}));
    const Result result =
        runTool({u"--dir"_qs, m_client, u"--url"_qs, m_http->baseUrl() + u"/src"_qs, u"--no-force"_qs});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(m_http->requestedPaths(), (QStringList{u"/src/files.lst.bz2"_qs, u"/src/critical.txt.bz2"_qs}));
    QCOMPARE(atRevision(), u"7"_qs);
}

void TestUpdateTool::failedFileExitsWithOne()
{
    const PublishedSource source(m_web + u"/src"_qs);
    // The list names a file that was never published, written as path, sha1 and size, so its
    // download fails.
    const QString missing = u"gone.txt|"_qs + PublishedSource::sha1("gone") + u"|20"_qs;
    source.writeList(PublishedSource::listText(2, {missing, source.publish(u"a.txt"_qs, "a")}, {}));
    const Result result = runTool({u"--dir"_qs, m_client, u"--url"_qs, m_http->baseUrl() + u"/src/"_qs});
    // A failed file gives exit code 1. The other file still arrives, and nothing is created under
    // the failed name.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(TestSupport::readAll(clientFile(u"a.txt"_qs)), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(clientFile(u"gone.txt"_qs)));
    QVERIFY(result.out.contains(u"Ошибка обновления  "_qs));
    // The files that did arrive are of the list's revision.
    QCOMPARE(atRevision(), u"2"_qs);
}

void TestUpdateTool::systemSourceOfProjectWebHost()
{
    // With --source system, the tool fetches from updater/system under the project web host.
    const PublishedSource source(m_web + u"/updater/system"_qs);
    source.writeList(PublishedSource::listText(1, {}, {source.publish(u"system\\l2.ini"_qs, "new")}));
    QVERIFY(QDir().mkpath(clientFile(u"system"_qs)));
    TestSupport::writeAll(clientFile(u"system/l2.ini"_qs), "old");
    const Result result =
        runTool({u"--dir"_qs, m_client, u"--source"_qs, u"system"_qs, u"--backup"_qs}, m_http->baseUrl());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(m_http->requestedPaths(),
             (QStringList{u"/updater/system/files.lst.bz2"_qs, u"/updater/system/system/l2.ini.bz2"_qs}));
    QCOMPARE(TestSupport::readAll(clientFile(u"system/l2.ini"_qs)), QByteArray("new"));
    // --backup keeps the replaced file under backup/ at the same relative path.
    QCOMPARE(TestSupport::readAll(clientFile(u"backup/system/l2.ini"_qs)), QByteArray("old"));
    QVERIFY(result.out.contains(u"Обновление  папки system завершено"_qs));
}

QTEST_GUILESS_MAIN(TestUpdateTool)
#include "tst_updatetool.moc"
