// kestrel-publish and kestrel-devserver run as built: the list and the ".bz2" files a publish
// writes, reuse on a second publish, refused names; the devserver's pages, control file and ports.

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <bzlib.h>

namespace {

// A loopback address of its own for the devserver, whose game ports 2106, 7777 and 7778 are fixed.
const QString DevAddress = QStringLiteral("127.0.0.61");
// ageAll stamps every ".bz2" with this past time. A file whose time differs afterwards was written
// again.
const QDateTime OldTime = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// Returned for any stream that fails to decode or ends early, so a comparison with real content
// fails visibly.
const QByteArray NotBzip2 = "(not a complete bzip2 stream)";

// The content of one bzip2 stream, or NotBzip2.
QByteArray bunzip(const QByteArray &compressed)
{
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return NotBzip2;
    stream.next_in = const_cast<char *>(compressed.constData());
    stream.avail_in = static_cast<unsigned>(compressed.size());
    QByteArray out;
    // Output is drained in 64 KiB blocks, so the 2.5 MB of big.dat takes about 39 rounds of the
    // loop.
    QByteArray block(65536, Qt::Uninitialized);
    int rc = BZ_OK;
    while (rc == BZ_OK) {
        stream.next_out = block.data();
        stream.avail_out = static_cast<unsigned>(block.size());
        rc = BZ2_bzDecompress(&stream);
        out.append(block.constData(), block.size() - stream.avail_out);
        // BZ_OK with all input used and output room left means the decoder is waiting for bytes
        // that will never come. Without this break the loop would repeat forever.
        if (rc == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // input ended before the stream did
    }
    BZ2_bzDecompressEnd(&stream);
    // Any other end, whether an error code or the break above, yields NotBzip2.
    return rc == BZ_STREAM_END ? out : NotBzip2;
}

QByteArray sha1Hex(const QByteArray &bytes)
{
    // Uppercase hex, the form the list lines carry.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    TestSupport::writeAll(path, bytes);
}

using Run = TestSupport::ToolRun;

Run publish(const QStringList &arguments)
{
    return TestSupport::runTool(QStringLiteral(KESTREL_PUBLISH), arguments);
}

// The client every publish test starts from; one file is large enough to span several reads.
QMap<QString, QByteArray> sampleClient()
{
    // The fixed seed of 7 makes big the same on every run. Rows are appended until it holds at
    // least 2,500,000 bytes.
    QByteArray big;
    QRandomGenerator random(7);
    while (big.size() < 2'500'000)
        big += "row " + QByteArray::number(random.bounded(1000)) + ';';
    return {{u"System/v7.exe"_qs, "#!/bin/sh\necho \"$@\"\n"},
            {u"System/option.ini"_qs, "[Video]\nColorBits=32\n"},
            {u"Data/items.csv"_qs, "1;sword\n2;shield\n"},
            {u"Data/big.dat"_qs, big},
            {u"readme.txt"_qs, "sample\n"}};
}

void writeClient(const QString &dir, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(QDir(dir).filePath(it.key()), it.value());
}

// Builds the expected list line for one file. It holds the path with backslashes, the SHA-1 of the
// unpacked content, and the size of the ".bz2" that the publish wrote, read from disk. For
// example, "System/v7.exe" gives "System\v7.exe|HASH|SIZE" followed by CRLF.
QByteArray fileLine(const QString &outDir, const QString &path, const QByteArray &content)
{
    const qint64 size = QFileInfo(QDir(outDir).filePath(path + u".bz2"_qs)).size();
    return QString(path).replace(u'/', u'\\').toUtf8() + '|' + sha1Hex(content) + '|' +
           QByteArray::number(size) + "\r\n";
}

// The unpacked list, or NotBzip2 when the file is not one whole bzip2 stream.
QByteArray listText(const QString &outDir)
{
    return bunzip(TestSupport::readAll(QDir(outDir).filePath(u"files.lst.bz2"_qs)));
}

QByteArray httpGet(const QString &url)
{
    QNetworkAccessManager manager;
    // Without this, a proxy from the environment could carry the loopback request.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000) || reply->error() != QNetworkReply::NoError)
        return "failed: " + reply->errorString().toUtf8();
    return reply->readAll();
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT

private slots:
    void publishWritesListAndFiles();
    void republishRewritesOnlyWhatChanged();
    void publishRefusesNames_data();
    void publishRefusesNames();
    void devserverServesPagesAndPorts();
    void devserverReportsTakenPort();
};

void TestTools::publishWritesListAndFiles()
{
    QTemporaryDir temp;
    const QString client = temp.filePath(u"client"_qs);
    const QString out = temp.filePath(u"out"_qs);
    const QMap<QString, QByteArray> files = sampleClient();
    writeClient(client, files);
    const QString hosts = temp.filePath(u"hosts"_qs);
    writeFile(
        hosts,
        "# the project's servers\n10.0.0.1  login.example game.example # both\n\n10.0.0.2\tpatch.example\n");
    const QString launcher = temp.filePath(u"Kestrel"_qs);
    const QByteArray launcherBytes = "launcher build 2";
    writeFile(launcher, launcherBytes);

    const Run run = publish({client, out, u"--rev"_qs, u"12"_qs, u"--critical"_qs, u"system/*"_qs,
                             u"--critical"_qs, u"readme.*"_qs, u"--hosts"_qs, hosts, u"--self"_qs, launcher});
    QCOMPARE(run.exitCode, 0);

    // The hosts file's comment and blank lines are dropped. Each name gets its own line with its
    // address, whether spaces or a tab separate them. With --hosts, the settings carry ModHosts|1.
    QByteArray expected = "[settings]\r\nRev|12\r\nModHosts|1\r\n[/settings]\r\n"
                          "[hosts]\r\n10.0.0.1|login.example\r\n10.0.0.1|game.example\r\n"
                          "10.0.0.2|patch.example\r\n[/hosts]\r\n[self]\r\n";
    expected += fileLine(out, u"Kestrel"_qs, launcherBytes);
    expected += "[/self]\r\n[files_critical]\r\n";
    // Within a section, entries follow code-unit order, so the capital "S" of "System/..." sorts
    // before the "r" of "readme.txt".
    for (const QString &path : {u"System/option.ini"_qs, u"System/v7.exe"_qs, u"readme.txt"_qs})
        expected += fileLine(out, path, files[path]);
    expected += "[/files_critical]\r\n[files_normal]\r\n";
    for (const QString &path : {u"Data/big.dat"_qs, u"Data/items.csv"_qs})
        expected += fileLine(out, path, files[path]);
    expected += "[/files_normal]\r\n";
    QCOMPARE(listText(out), expected);

    QMap<QString, QByteArray> published = files;
    published.insert(u"Kestrel"_qs, launcherBytes);
    for (auto it = published.begin(); it != published.end(); ++it) {
        const QByteArray compressed = TestSupport::readAll(QDir(out).filePath(it.key() + u".bz2"_qs));
        // "BZh" plus '9' is the header of a bzip2 stream with 900 k blocks.
        QVERIFY2(compressed.startsWith("BZh9"), qPrintable(it.key()));
        QCOMPARE(bunzip(compressed), it.value());
    }
}

void TestTools::republishRewritesOnlyWhatChanged()
{
    QTemporaryDir temp;
    const QString client = temp.filePath(u"client"_qs);
    const QString out = temp.filePath(u"out"_qs);
    QMap<QString, QByteArray> files = sampleClient();
    writeClient(client, files);
    QCOMPARE(publish({client, out, u"--rev"_qs, u"1"_qs}).exitCode, 0);

    // Each file is opened read-write, because setFileTime works only on an open file.
    const auto ageAll = [&] {
        for (const QString &path : files.keys()) {
            QFile bz2(QDir(out).filePath(path + u".bz2"_qs));
            QVERIFY(bz2.open(QIODevice::ReadWrite) &&
                    bz2.setFileTime(OldTime, QFileDevice::FileModificationTime));
        }
    };
    // Paths whose ".bz2" no longer carries OldTime, in key order.
    const auto rewritten = [&] {
        QStringList paths;
        for (const QString &path : files.keys()) {
            if (QFileInfo(QDir(out).filePath(path + u".bz2"_qs)).lastModified() != OldTime)
                paths << path;
        }
        return paths;
    };

    ageAll();
    // One file changes and one is removed between the first and second publish.
    files[u"System/option.ini"_qs] = "[Video]\nColorBits=16\nRefreshRate=75\n";
    writeClient(client, {{u"System/option.ini"_qs, files[u"System/option.ini"_qs]}});
    QVERIFY(QFile::remove(QDir(client).filePath(u"Data/items.csv"_qs)));
    files.remove(u"Data/items.csv"_qs);
    const Run second = publish({client, out, u"--rev"_qs, u"2"_qs});
    QCOMPARE(second.exitCode, 0);
    // Unchanged files keep their old ".bz2", so only the changed one is written again.
    QCOMPARE(rewritten(), QStringList{u"System/option.ini"_qs});
    QCOMPARE(bunzip(TestSupport::readAll(QDir(out).filePath(u"System/option.ini.bz2"_qs))),
             files[u"System/option.ini"_qs]);
    // A file gone from the client also loses its ".bz2" and its list line.
    QVERIFY(!QFileInfo::exists(QDir(out).filePath(u"Data/items.csv.bz2"_qs)));
    const QByteArray list = listText(out);
    QVERIFY2(list.contains("Rev|2\r\n"), list.constData());
    QVERIFY(list.contains(fileLine(out, u"System/option.ini"_qs, files[u"System/option.ini"_qs])));
    QVERIFY(!list.contains("items.csv"));

    // The second publish recorded the new file, so a third one reuses everything.
    ageAll();
    QCOMPARE(publish({client, out, u"--rev"_qs, u"3"_qs}).exitCode, 0);
    QCOMPARE(rewritten(), QStringList());
}

void TestTools::publishRefusesNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("name ending in a dot") << u"Data/bad."_qs;
    QTest::newRow("name ending in a blank") << u"Data/bad "_qs;
    QTest::newRow("folder ending in a dot") << u"bad./x.txt"_qs;
    QTest::newRow("colon") << u"Data/a:b.txt"_qs;
    QTest::newRow("control character") << u"Data/a\tb.txt"_qs;
    QTest::newRow("windows device name") << u"Data/nul.txt"_qs;
    QTest::newRow("field separator") << u"Data/a|b.txt"_qs;
    QTest::newRow("backslash") << u"Data/a\\b.txt"_qs;
    // Matches the list's own name "files.lst" when letter case is ignored.
    QTest::newRow("name of the list") << u"FILES.LST"_qs;
    // Differs from readme.txt only in letter case.
    QTest::newRow("letter-case twin") << u"README.TXT"_qs;
}

void TestTools::publishRefusesNames()
{
    QFETCH(QString, path);
    QTemporaryDir temp;
    const QString client = temp.filePath(u"client"_qs);
    const QString out = temp.filePath(u"out"_qs);
    writeClient(client, {{u"readme.txt"_qs, "sample\n"}, {path, "x"}});

    // A refused name fails the whole publish. The exit code is 1, the name is quoted on stderr,
    // and neither the list nor the valid readme.txt is written.
    const Run run = publish({client, out, u"--rev"_qs, u"1"_qs});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(u'"' + path + u'"'), run.err.constData());
    QVERIFY(!QFileInfo::exists(QDir(out).filePath(u"files.lst.bz2"_qs)));
    QVERIFY(!QFileInfo::exists(QDir(out).filePath(u"readme.txt.bz2"_qs)));
}

void TestTools::devserverServesPagesAndPorts()
{
    QTemporaryDir root;
    QProcess server;
    server.start(QStringLiteral(KESTREL_DEVSERVER),
                 {u"--address"_qs, DevAddress, u"--port"_qs, u"0"_qs, u"--root"_qs, root.path()});
    QByteArray exports;
    // Reads until three lines have arrived, or until 10 s pass with nothing new.
    while (exports.count('\n') < 3 && server.waitForReadyRead(10000))
        exports += server.readAllStandardOutput();
    const QList<QByteArray> lines = exports.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    const QString base = QString::fromUtf8(lines[0].mid(lines[0].indexOf('=') + 1));
    QVERIFY2(base.startsWith(u"http://"_qs + DevAddress + u':'), lines[0].constData());
    QCOMPARE(lines[1], "export KESTREL_SERVICE_WEB_HOST=" + base.toUtf8());
    QCOMPARE(lines[2], "export KESTREL_GAME_SERVER_HOST=" + DevAddress.toUtf8());

    const QByteArray news = httpGet(base + u"/updater/web/news/novosti.html"_qs);
    QVERIFY2(news.contains("</html>"), news.constData());
    // The page matches the file under root, and root started empty, so the devserver wrote its
    // pages there.
    QCOMPARE(news, TestSupport::readAll(root.filePath(u"updater/web/news/novosti.html"_qs)));
    QVERIFY(httpGet(base + u"/updater/web/index/index.html"_qs).contains("</html>"));

    const QByteArray control = httpGet(base + u"/selfupdate/Kestrel.ini"_qs);
#if defined(Q_OS_LINUX) && defined(Q_PROCESSOR_X86_64)
    // On this platform the control file holds exactly one section with the build's version.
    // Elsewhere, only the version line is checked.
    QCOMPARE(control, QByteArray("[linux-x86_64]\r\nVersion=" KESTREL_VERSION "\r\n"));
#else
    QVERIFY2(control.contains("]\r\nVersion=" KESTREL_VERSION "\r\n"), control.constData());
#endif
    writeFile(root.filePath(u"selfupdate/Kestrel.ini"_qs), "[linux-x86_64]\nVersion=9.0.0\n");
    // Once the file on disk is replaced, the next request returns the new bytes unchanged, LF
    // endings included.
    QCOMPARE(httpGet(base + u"/selfupdate/Kestrel.ini"_qs), QByteArray("[linux-x86_64]\nVersion=9.0.0\n"));

    for (const quint16 port : {2106, 7777, 7778}) {
        QTcpSocket socket;
        socket.connectToHost(DevAddress, port);
        QVERIFY2(socket.waitForConnected(5000), qPrintable(QString::number(port)));
    }

    // terminate sends SIGTERM, which the devserver answers with a normal exit and code 0.
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

void TestTools::devserverReportsTakenPort()
{
    QTemporaryDir root;
    QTcpServer taken;
    // 7778 is taken before the devserver starts, so it must give up.
    QVERIFY(taken.listen(QHostAddress(DevAddress), 7778));
    QProcess server;
    server.start(QStringLiteral(KESTREL_DEVSERVER),
                 {u"--address"_qs, DevAddress, u"--port"_qs, u"0"_qs, u"--root"_qs, root.path()});
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 1);
    const QByteArray err = server.readAllStandardError();
    QVERIFY2(err.contains("port 7778"), err.constData());
    // The failure names the port, and no export lines reach stdout.
    QVERIFY(server.readAllStandardOutput().isEmpty());
}

QTEST_MAIN(TestTools)
#include "tst_tools.moc"
