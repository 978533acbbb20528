// The update worker end to end: a real HTTP server on loopback serving real bzip2 files, a real
// client folder, and a view that records every hand-off in order.

#include "Bzip2Compress.h"
#include "LocalHttpServer.h"
#include "PublishedSource.h"
#include "RecordingUpdateView.h"
#include "TestSupport.h"
#include "lang/DefaultMessages.h"
#include "lang/TextMessages.h"
#include "update/GFilesThread.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using Call = RecordingUpdateView::Call;

namespace {

// Drives GFilesThread, the update worker, through whole runs against a loopback LocalHttpServer
// that serves files PublishedSource writes into a web folder, then checks the outcome, client
// files, requests and the ordered calls RecordingUpdateView recorded. init gives each test case a
// fresh temporary base with client and web folders and points KESTREL_HOSTS_FILE at a hosts path
// there. cleanup restores the working folder, kills any launcher process, then drops server and
// folder. makeRun configures a worker, runToEnd makes the client folder current and waits for the
// thread, and verifyEnded checks the closing sequence every run shares.
const QString ErrorText = u"Ошибка обновления  Клиента"_qs;
// Like ErrorText, this is compared character for character, so the double blank between words must
// stay as it is.
const QString CompletedText = u"Обновление  Клиента завершено"_qs;
// Ends in a blank; hostsMergedOnceThroughRuns matches it exactly against both the status texts and
// the balloon texts.
const QString HostsText = u"Внесены изменения в файл Hosts "_qs;
// The text a run must end with when the configured hosts path is missing, sits under a file, or
// cannot be written beside. It is built on ErrorText, so a change to that text carries over here.
const QString HostsAccessText =
    ErrorText + u". Нет доступа к файлу Hosts: запустите программу от имени администратора"_qs;

// The running launcher, as the tests stand it in: the replacement script ends it instead of the test.
const QByteArray OldBuild = "#!/bin/sh\nexec sleep 600\n";
// The newer build the list carries: it records the folder it was started in.
const QByteArray NewBuild = "#!/bin/sh\npwd > marker.part && mv marker.part marker\n";

// Hosts content before a merge, with CRLF endings. The merge test expects the existing
// game.example line to be commented out with '#' and the listed entries appended in a marked
// block.
const QByteArray HostsBefore = "127.0.0.1\tlocalhost\r\n10.0.0.9 game.example\r\n";
// Each entry is written as 'address|name'; the merged hosts file shows the same pair as
// 'address<TAB>name'.
const QStringList HostEntries{u"10.0.0.5|game.example"_qs, u"10.0.0.6|login.example"_qs};
// A fixed modification time set by writeDated. A run that leaves the hosts file alone keeps it,
// while a rewrite with equal bytes would still change it.
const QDateTime OldTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// Deterministic, incompressible bytes: the same size and seed give the same content. A test can
// therefore compare a downloaded file with a second call instead of keeping the first.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Reads the last '|'-separated field of a list line as a number, which is the size field. A line
// without '|' converts as a whole, and text that is not a number gives 0.
qint64 sizeField(const QString &line)
{
    return line.section(u'|', -1).toLongLong();
}

QString lastOf(const QStringList &texts)
{
    return texts.isEmpty() ? u"<none>"_qs : texts.last();
}

QByteArray listSection(const QString &name, const QStringList &lines)
{
    // Builds a '[name]' … '[/name]' block with CRLF endings as UTF-8. For example,
    // listSection("hosts", {"a|b"}) gives "[hosts]\r\na|b\r\n[/hosts]\r\n". It is appended to
    // listText output to add a hosts or self section.
    return (u'[' + name + u"]\r\n"_qs + lines.join(u"\r\n"_qs) + u"\r\n[/"_qs + name + u"]\r\n"_qs).toUtf8();
}

// Writes the bytes, then sets the modification time to OldTime. Any failure aborts the whole test
// binary through qFatal, because the later time comparisons would mean nothing.
void writeDated(const QString &path, const QByteArray &bytes)
{
    TestSupport::writeAll(path, bytes);
    QFile file(path);
    // The file must be open for setFileTime to work, so it is reopened after writeAll.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(OldTime, QFileDevice::FileModificationTime))
        qFatal("cannot date %s", qPrintable(path));
}

// The update size the run showed last.
qint64 lastUpdateSize(const RecordingUpdateView &view)
{
    // Walks back from the end so that the last ShowStatus call wins. Returns -1 when the run
    // showed no status at all.
    for (qsizetype i = view.calls().size() - 1; i >= 0; --i) {
        if (view.calls().at(i).op == u"ShowStatus")
            return view.calls().at(i).number;
    }
    return -1;
}

} // namespace

// One private slot per test case, with a matching _data slot for data-driven ones. QtTest calls
// initTestCase once, then init and cleanup around every row.
class TestUpdateWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullRun();
    void gaugesFollowReadsAndUnpacking();
    void sections_data();
    void sections();
    void upToDateFolder();
    void baseUrlSlash_data();
    void baseUrlSlash();
    void backups_data();
    void backups();
    void brokenDownloadKeepsOldFile_data();
    void brokenDownloadKeepsOldFile();
    void connectionCutMidFile();
    void unreachableSource();
    void oversizedListRefused();
    void untrustedCertificateRefused();
    void unsafePathsRefused_data();
    void unsafePathsRefused();
    void malformedListEndsCleanly_data();
    void malformedListEndsCleanly();
    void unusableFolderEndsCleanly_data();
    void unusableFolderEndsCleanly();
    void revisionNotStored();
    void stopDuringCheck();
    void stopDuringDownloads();
    void pauseHoldsWorker();
    void hostsMergedOnceThroughRuns();
    void hostsLeftAlone_data();
    void hostsLeftAlone();
    void unusableHostsEndsCleanly_data();
    void unusableHostsEndsCleanly();
    void launcherReplaced_data();
    void launcherReplaced();
    void launcherUpToDate();
    void newBuildRefused_data();
    void newBuildRefused();
    void launcherNameRefused_data();
    void launcherNameRefused();

private:
    std::unique_ptr<GFilesThread> makeRun(RecordingUpdateView &view, bool force = true, int localRevision = 0,
                                          int backup = 0, const QString &url = {}) const;
    // Returns false when the run does not finish within 60 seconds; each caller wraps the call in
    // QVERIFY.
    bool runToEnd(GFilesThread &run) const;
    // Puts the current build in the client folder and starts it as the running launcher; its process id.
    qint64 startLauncher();
    void verifyEnded(const RecordingUpdateView &view) const;
    QStringList clientFiles() const;
    // Joins with '/' only. List paths use backslashes, so callers pass the folder form such as
    // "system/v7.exe".
    QString clientFile(const QString &relative) const { return m_client + u'/' + relative; }
    // Ends in a slash. baseUrlSlash and the tests that aim elsewhere pass their own forms through
    // makeRun instead.
    QString baseUrl() const { return m_http->baseUrl() + u"/src/"_qs; }
    // Publishes into the same web/src folder the server serves, which is why every requested path
    // starts with /src/.
    PublishedSource source() const { return PublishedSource(m_web + u"/src"_qs); }

    // Recreated by init for each test case; resetting it in cleanup removes the whole folder tree.
    std::unique_ptr<QTemporaryDir> m_temp;
    // Canonical path of the temporary folder, so that comparisons with paths reported by pwd or
    // the worker are not spoiled by a linked temp folder.
    QString m_base;
    QString m_client;
    QString m_web;
    std::unique_ptr<LocalHttpServer> m_http;
    // Working folder at start. runToEnd and pauseHoldsWorker switch to the client folder, and
    // cleanup switches back.
    QString m_startFolder;
    // Set only by startLauncher. cleanup kills the process if it is still there.
    std::unique_ptr<QProcess> m_launcher;
};

void TestUpdateWorker::initTestCase()
{
    // Loaded before any run, since makeRun looks up rsUpdateString0 through Msg.
    LoadDefaultMessages();
    // Loopback requests must not go to a proxy of the machine running the tests.
    for (const char *name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // Recorded once, before any test case changes the current folder.
    m_startFolder = QDir::currentPath();
}

void TestUpdateWorker::init()
{
    // A fresh folder per test case, so no file from an earlier case can satisfy a check.
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_base = QDir(m_temp->path()).canonicalPath();
    m_client = m_base + u"/client"_qs;
    m_web = m_base + u"/web"_qs;
    QVERIFY(QDir().mkpath(m_client));
    QVERIFY(QDir().mkpath(m_web + u"/src"_qs));
    // Serves m_web over loopback. requestedPaths() and requests() later tell what the worker asked
    // for and in which order.
    m_http = std::make_unique<LocalHttpServer>();
    m_http->setRoot(m_web);
    QVERIFY(m_http->listen());
    // A run that merges hosts must never reach the real hosts file.
    qputenv("KESTREL_HOSTS_FILE", QFile::encodeName(m_base + u"/hosts"_qs));
}

void TestUpdateWorker::cleanup()
{
    // Restored first, because the temporary folder that is current is about to be removed.
    QDir::setCurrent(m_startFolder);
    // Also undoes the override in unusableHostsEndsCleanly, since qunsetenv clears whatever value
    // was set.
    qunsetenv("KESTREL_HOSTS_FILE");
    // The launcher is killed and waited for before the folder goes, so the process no longer holds
    // the client folder as its working folder.
    if (m_launcher) {
        m_launcher->kill();
        m_launcher->waitForFinished();
        m_launcher.reset();
    }
    // The server goes before the folder it serves. connectionCutMidFile may already have reset it,
    // and reset on an empty pointer does nothing.
    m_http.reset();
    m_temp.reset();
}

// Builds a worker that gets the same view through both of its view parameters. force,
// localRevision and backup go unchanged to setForceCheck, setLocalRevision and setCreateBackup.
// With defaults, the check is forced, local revision is 0 and backups are off.
std::unique_ptr<GFilesThread> TestUpdateWorker::makeRun(RecordingUpdateView &view, bool force,
                                                        int localRevision, int backup,
                                                        const QString &url) const
{
    auto run = std::make_unique<GFilesThread>(&view, &view);
    // An empty URL means the default loopback source, which lets unreachableSource, the TLS test
    // and baseUrlSlash point elsewhere.
    run->setUpdatesUrl(url.isEmpty() ? baseUrl() : url);
    run->setUpdateSource(Msg(u"rsUpdateString0"_qs));
    run->setForceCheck(force);
    run->setLocalRevision(localRevision);
    run->setCreateBackup(backup);
    return run;
}

bool TestUpdateWorker::runToEnd(GFilesThread &run) const
{
    // Made current before start, because the checks expect the worker to write relative to the
    // current folder; see the pwd marker in launcherReplaced.
    QDir::setCurrent(m_client);
    // The spy is connected before start, so even a very short run cannot emit finished unseen.
    QSignalSpy finished(&run, &QThread::finished);
    run.start();
    if (!finished.wait(60000))
        return false;
    // finished is emitted while the thread is still winding down. wait() makes sure it has
    // returned before outcome() and the files are read.
    run.wait();
    return true;
}

qint64 TestUpdateWorker::startLauncher()
{
    // Written fresh as OldBuild and given owner execute permission. A result of 0 means the file
    // could not be made executable or started, which callers reject with QVERIFY(launcherPid > 0).
    const QString launcher = clientFile(u"Kestrel"_qs);
    TestSupport::writeAll(launcher, OldBuild);
    if (!QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeOwner))
        return 0;
    m_launcher = std::make_unique<QProcess>();
    // Started with no arguments. The script only sleeps, so the process stays Running until
    // something ends it.
    m_launcher->start(launcher, {});
    return m_launcher->waitForStarted() ? m_launcher->processId() : 0;
}

// What every run that started has to end with: its final hand-offs, controls given back, no list left.
void TestUpdateWorker::verifyEnded(const RecordingUpdateView &view) const
{
    const QStringList ops = view.ops();
    // At least the lock plus the three closing calls checked below.
    QVERIFY(ops.size() >= 4);
    QCOMPARE(ops.first(), u"LockControls"_qs);
    // The final status, its balloon, then controls given back, in exactly this order at the very
    // end.
    QCOMPARE(ops.mid(ops.size() - 3),
             (QStringList{u"ShowStatus"_qs, u"ShowBalloon"_qs, u"UnlockControls"_qs}));
    // Exactly one lock and one unlock, so no early return locked or unlocked twice.
    QCOMPARE(ops.count(u"LockControls"_qs), 1);
    QCOMPARE(ops.count(u"UnlockControls"_qs), 1);
    QVERIFY(!view.locked());
    QCOMPARE(view.callsOffThread(), 0);
    // The downloaded list and its compressed form must be gone whatever the outcome.
    QVERIFY(!QFileInfo::exists(clientFile(u"files.lst"_qs)));
    QVERIFY(!QFileInfo::exists(clientFile(u"files.lst.bz2"_qs)));
}

// Every file in the client folder, so that leftovers (".bz2", temporary files) show.
QStringList TestUpdateWorker::clientFiles() const
{
    QStringList files;
    // Hidden and System are included so that dot files and special entries left behind also show.
    // Paths are made relative and sorted for stable comparison.
    QDirIterator it(m_client, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_client).relativeFilePath(it.next());
    files.sort();
    return files;
}

void TestUpdateWorker::fullRun()
{
    // The list mixes a file already current, a file in both sections, a line with an extra leading
    // field, and a Cyrillic path with a blank. The local revision is below the list's.
    const PublishedSource src = source();
    const QString v7Line = src.publish(u"system\\v7.exe"_qs, "v7 build 2");
    // The size field is never compared with anything on disk.
    const QString sameLine =
        src.publish(u"Data\\same.dat"_qs, "unchanged").section(u'|', 0, 1) + u"|999999"_qs;
    const QString oldLine = src.publish(u"old.txt"_qs, "new text");
    // A leading extra field is ignored: the path is the third field from the end.
    const QString leadLine = u"extra|"_qs + src.publish(u"lead.txt"_qs, "lead");
    const QString bothLine = src.publish(u"both.dat"_qs, "both new");
    const QString cyrillicLine = src.publish(u"Кириллица\\файл с пробелом.txt"_qs, u"кириллица"_qs.toUtf8());
    // Revision 5 against local revision 3 without force, so the normal section is checked too and
    // 5 is stored.
    src.writeList(PublishedSource::listText(5, {v7Line, sameLine, bothLine},
                                            {oldLine, leadLine, bothLine, cyrillicLine}));
    QVERIFY(QDir().mkpath(clientFile(u"Data"_qs)));
    TestSupport::writeAll(clientFile(u"Data/same.dat"_qs), "unchanged");
    TestSupport::writeAll(clientFile(u"old.txt"_qs), "old text");
    TestSupport::writeAll(clientFile(u"both.dat"_qs), "both old");

    RecordingUpdateView view;
    const auto run = makeRun(view, false, 3);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);

    // Critical files first, then normal ones, each in list order; a file in both sections twice.
    QCOMPARE(m_http->requestedPaths(),
             (QStringList{u"/src/files.lst.bz2"_qs, u"/src/system/v7.exe.bz2"_qs, u"/src/both.dat.bz2"_qs,
                          u"/src/old.txt.bz2"_qs, u"/src/lead.txt.bz2"_qs, u"/src/both.dat.bz2"_qs,
                          u"/src/Кириллица/файл с пробелом.txt.bz2"_qs}));
    // Every request, the list included, must carry the updater's User-Agent.
    for (const HttpRequest &request : m_http->requests())
        QCOMPARE(request.headers.value("user-agent"), QByteArray("V7ClientUpdater"));
    // Only the listed files: no compressed or temporary leftovers, and backslashes in list paths
    // became folders.
    QCOMPARE(clientFiles(), (QStringList{u"Data/same.dat"_qs, u"both.dat"_qs, u"lead.txt"_qs, u"old.txt"_qs,
                                         u"system/v7.exe"_qs, u"Кириллица/файл с пробелом.txt"_qs}));
    QCOMPARE(TestSupport::readAll(clientFile(u"system/v7.exe"_qs)), QByteArray("v7 build 2"));
    QCOMPARE(TestSupport::readAll(clientFile(u"old.txt"_qs)), QByteArray("new text"));
    QCOMPARE(TestSupport::readAll(clientFile(u"lead.txt"_qs)), QByteArray("lead"));
    QCOMPARE(TestSupport::readAll(clientFile(u"both.dat"_qs)), QByteArray("both new"));
    QCOMPARE(TestSupport::readAll(clientFile(u"Кириллица/файл с пробелом.txt"_qs)),
             QString(u"кириллица"_qs).toUtf8());

    // Stored exactly once, because the list's revision is newer than the local one.
    QCOMPARE(view.storedRevisions(), QList<int>{5});
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
    const QStringList statuses = view.statuses();
    QCOMPARE(statuses.first(), u"Загрузка списка обновления "_qs);
    QCOMPARE(statuses.at(1), QString()); // between the list and the first check
    QVERIFY(statuses.contains(u"Проверка файлов "_qs));
    QVERIFY(statuses.contains(u"Проверка  Data\\same.dat"_qs));
    QVERIFY(statuses.contains(u"Загрузка  system\\v7.exe"_qs));
    QVERIFY(statuses.contains(u"Извлечение  system\\v7.exe"_qs));
    // same.dat already matches its digest on disk, so it is checked but never downloaded.
    QVERIFY(!statuses.contains(u"Загрузка  Data\\same.dat"_qs));
    QCOMPARE(statuses.last(), CompletedText);
    // A balloon with a trailing blank appears before the final one, which has none.
    QVERIFY(view.balloons().contains(CompletedText + u' '));
    QCOMPARE(view.balloons().last(), CompletedText);
    // The reported update size is the sum of the size fields of every queued download. both.dat
    // counts twice because it is fetched from both sections. same.dat's 999999 is left out because
    // it was never queued.
    const qint64 queued = sizeField(v7Line) + 2 * sizeField(bothLine) + sizeField(oldLine) +
                          sizeField(leadLine) + sizeField(cyrillicLine);
    QCOMPARE(view.calls().last().op, u"UnlockControls"_qs);
    // By verifyEnded's order, the third call from the end is the final ShowStatus, and it carries
    // that sum.
    QCOMPARE(view.calls().at(view.calls().size() - 3).number, queued);
}

void TestUpdateWorker::gaugesFollowReadsAndUnpacking()
{
    // Incompressible, so that the compressed file spans several input chunks of the unpack.
    const PublishedSource src = source();
    const QString bigLine = src.publish(u"big.bin"_qs, noise(300000, 1));
    const QString smallLine = src.publish(u"small.txt"_qs, "small");
    src.writeList(PublishedSource::listText(1, {bigLine, smallLine}, {}));
    // The size field of a published line equals the compressed bytes served, which the download
    // gauge must end on.
    const qint64 packedSize = sizeField(bigLine);

    RecordingUpdateView view;
    const auto run = makeRun(view);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);

    const QList<Call> &calls = view.calls();
    // Index of the first ShowStatus with exactly this text, or -1 when there is none.
    const auto statusAt = [&calls](const QString &text) {
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (calls[i].op == u"ShowStatus" && calls[i].text == text)
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype download = statusAt(u"Загрузка  big.bin"_qs);
    const qsizetype extraction = statusAt(u"Извлечение  big.bin"_qs);
    // Both statuses must exist, and extraction must come after the download.
    QVERIFY(download > 0 && extraction > download);

    // The download: the file gauge's maximum is the size field, then one position per read of at most 1024
    // bytes.
    QCOMPARE(calls[download + 1].op, u"SetGaugeMax"_qs);
    QCOMPARE(calls[download + 1].gauge, int(UpdateView::FileGauge));
    QCOMPARE(calls[download + 1].number, packedSize);
    qint64 previous = 0;
    int reads = 0;
    // Scans the calls between the two statuses. A position of 0 ends the scan, because every
    // position before it must grow.
    for (qsizetype i = download + 2; i < extraction; ++i) {
        if (calls[i].op != u"SetFileGauge")
            continue;
        if (calls[i].number == 0)
            break;
        // Each step must add between 1 and 1024 bytes. For example, reads of 1024, 1024 and 300
        // give positions 1024, 2048 and 2348.
        QVERIFY2(calls[i].number > previous && calls[i].number - previous <= 1024,
                 qPrintable(QStringLiteral("%1 after %2").arg(calls[i].number).arg(previous)));
        previous = calls[i].number;
        ++reads;
    }
    QCOMPARE(previous, packedSize);
    // At least size/1024 reads, so the gauge moved in small steps rather than once at the end.
    QVERIFY(reads >= packedSize / 1024);

    // The unpack: the maximum is the compressed size, positions are compressed bytes read so far.
    QCOMPARE(calls[extraction + 1].op, u"SetGaugeMax"_qs);
    QCOMPARE(calls[extraction + 1].number, packedSize);
    QList<qint64> unpacked;
    // Collects the unbroken run of SetFileGauge calls right after the unpack's maximum.
    for (qsizetype i = extraction + 2; i < calls.size() && calls[i].op == u"SetFileGauge"; ++i)
        unpacked << calls[i].number;
    QVERIFY(unpacked.size() > 3);
    // The last position is a reset to 0; it is dropped before the order checks.
    QCOMPARE(unpacked.last(), 0);
    unpacked.removeLast();
    QVERIFY(std::is_sorted(unpacked.begin(), unpacked.end()));
    // The positions must rise from exactly 131072 to the full compressed size. The data is
    // incompressible so that several steps lie between.
    QCOMPARE(unpacked.first(), 131072);
    QCOMPARE(unpacked.last(), packedSize);

    // The overall gauge counts fetched files.
    QList<qint64> total;
    QList<qint64> maxima;
    // Starts one call before the download status. The test expects the total gauge to step to 1, 2
    // and back to 0, with its maximum set once, to 1, in that span.
    for (qsizetype i = download - 1; i < calls.size(); ++i) {
        if (calls[i].op == u"SetTotalGauge")
            total << calls[i].number;
        if (calls[i].op == u"SetGaugeMax" && calls[i].gauge == UpdateView::TotalGauge)
            maxima << calls[i].number;
    }
    QCOMPARE(total, (QList<qint64>{1, 2, 0}));
    QCOMPARE(maxima, QList<qint64>{1});
}

// Rows cross force with the two revisions. The critical file is requested in every row. The normal
// one is requested when forced or when the list is newer. A revision is stored only when the list
// is newer, forced or not.
void TestUpdateWorker::sections_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("localRevision");
    QTest::addColumn<int>("listRevision");
    QTest::addColumn<bool>("normalChecked");
    QTest::addColumn<QList<int>>("stored");

    QTest::newRow("forced, same revision") << true << 5 << 5 << true << QList<int>{};
    QTest::newRow("same revision") << false << 5 << 5 << false << QList<int>{};
    QTest::newRow("newer list") << false << 4 << 5 << true << QList<int>{5};
    QTest::newRow("older list") << false << 6 << 5 << false << QList<int>{};
    // Revision 0 above local -1 still counts as newer and is stored, so 0 is not taken as 'no
    // revision'.
    QTest::newRow("forced, newer list") << true << -1 << 0 << true << QList<int>{0};
}

void TestUpdateWorker::sections()
{
    QFETCH(bool, force);
    QFETCH(int, localRevision);
    QFETCH(int, listRevision);
    QFETCH(bool, normalChecked);
    QFETCH(QList<int>, stored);

    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(listRevision, {src.publish(u"critical.txt"_qs, "c")},
                                            {src.publish(u"normal.txt"_qs, "n")}));
    RecordingUpdateView view;
    const auto run = makeRun(view, force, localRevision);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);

    // critical.txt does not exist locally, so every row fetches it; normal.txt is fetched only
    // when its section is checked.
    QStringList expected{u"/src/files.lst.bz2"_qs, u"/src/critical.txt.bz2"_qs};
    if (normalChecked)
        expected << u"/src/normal.txt.bz2"_qs;
    QCOMPARE(m_http->requestedPaths(), expected);
    QCOMPARE(view.storedRevisions(), stored);
    QCOMPARE(lastOf(view.statuses()), CompletedText);
}

// Both files already match, so only the list is requested. The update size is 0, and with equal
// revisions nothing is stored.
void TestUpdateWorker::upToDateFolder()
{
    const PublishedSource src = source();
    src.writeList(
        PublishedSource::listText(2, {src.publish(u"a.txt"_qs, "a")}, {src.publish(u"b\\b.txt"_qs, "b")}));
    TestSupport::writeAll(clientFile(u"a.txt"_qs), "a");
    QVERIFY(QDir().mkpath(clientFile(u"b"_qs)));
    TestSupport::writeAll(clientFile(u"b/b.txt"_qs), "b");

    RecordingUpdateView view;
    const auto run = makeRun(view, true, 2);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(m_http->requestedPaths(), QStringList{u"/src/files.lst.bz2"_qs});
    QCOMPARE(clientFiles(), (QStringList{u"a.txt"_qs, u"b/b.txt"_qs}));
    QCOMPARE(lastOf(view.statuses()), CompletedText);
    QCOMPARE(view.calls().at(view.calls().size() - 3).number, 0); // the update size
    QVERIFY(!view.ops().contains(u"StoreRevision"_qs));
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
}

void TestUpdateWorker::baseUrlSlash_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("with a trailing slash") << u"/src/"_qs;
    QTest::newRow("without") << u"/src"_qs;
}

// Both URL forms must produce the same request paths, so the worker is expected to put exactly one
// slash between base and file.
void TestUpdateWorker::baseUrlSlash()
{
    QFETCH(QString, suffix);
    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(1, {src.publish(u"a.txt"_qs, "a")}, {}));
    RecordingUpdateView view;
    const auto run = makeRun(view, true, 0, 0, m_http->baseUrl() + suffix);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(m_http->requestedPaths(), (QStringList{u"/src/files.lst.bz2"_qs, u"/src/a.txt.bz2"_qs}));
    QCOMPARE(TestSupport::readAll(clientFile(u"a.txt"_qs)), QByteArray("a"));
}

// before names the state of client/backup prior to the run. The test sorts expectedFiles, so rows
// may list them in any order.
void TestUpdateWorker::backups_data()
{
    QTest::addColumn<int>("createBackup");
    QTest::addColumn<QString>("before"); // "none", "old folder", "link out"
    QTest::addColumn<QStringList>("expectedFiles");

    // Files the list delivers in every row.
    const QStringList fetched{u"new.txt"_qs, u"system/v7.exe"_qs};
    QTest::newRow("no backup folder yet")
        << 1 << u"none"_qs << QStringList{u"backup/system/v7.exe"_qs} + fetched;
    QTest::newRow("old backup folder starts empty")
        << 1 << u"old folder"_qs << QStringList{u"backup/system/v7.exe"_qs} + fetched;
    QTest::newRow("backup link replaced, its target untouched")
        << 1 << u"link out"_qs << QStringList{u"backup/system/v7.exe"_qs} + fetched;
    // With backups off, the old folder stays as it was, stale file and older copy included.
    QTest::newRow("backups off") << 0 << u"old folder"_qs
                                 << QStringList{u"backup/stale.txt"_qs, u"backup/system/v7.exe"_qs} + fetched;
}

void TestUpdateWorker::backups()
{
    QFETCH(int, createBackup);
    QFETCH(QString, before);
    QFETCH(QStringList, expectedFiles);

    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(
        1, {}, {src.publish(u"system\\v7.exe"_qs, "v7 new"), src.publish(u"new.txt"_qs, "new")}));
    QVERIFY(QDir().mkpath(clientFile(u"system"_qs)));
    TestSupport::writeAll(clientFile(u"system/v7.exe"_qs), "v7 old");
    // A folder outside the client folder. It is the link target that must never be written
    // through.
    const QString outside = m_base + u"/outside"_qs;
    QVERIFY(QDir().mkpath(outside));
    TestSupport::writeAll(outside + u"/mine.txt"_qs, "mine");
    if (before == u"old folder") {
        QVERIFY(QDir().mkpath(clientFile(u"backup/system"_qs)));
        TestSupport::writeAll(clientFile(u"backup/stale.txt"_qs), "stale");
        TestSupport::writeAll(clientFile(u"backup/system/v7.exe"_qs), "v7 older");
    } else if (before == u"link out") {
        // Here backup is a symbolic link to outside rather than a folder.
        QVERIFY(QFile::link(outside, clientFile(u"backup"_qs)));
    }

    RecordingUpdateView view;
    const auto run = makeRun(view, true, 1, createBackup);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
    expectedFiles.sort();
    QCOMPARE(clientFiles(), expectedFiles);
    QCOMPARE(TestSupport::readAll(clientFile(u"system/v7.exe"_qs)), QByteArray("v7 new"));
    // With backups on, the copy is the file as it was before this run; with them off, the older
    // copy stays.
    QCOMPARE(TestSupport::readAll(clientFile(u"backup/system/v7.exe"_qs)),
             QByteArray(createBackup == 1 ? "v7 old" : "v7 older"));
    // The link is replaced by a real folder, and outside keeps only mine.txt with its content
    // unchanged.
    QVERIFY(!QFileInfo(clientFile(u"backup"_qs)).isSymLink());
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"mine.txt"_qs});
    QCOMPARE(TestSupport::readAll(outside + u"/mine.txt"_qs), QByteArray("mine"));
}

void TestUpdateWorker::brokenDownloadKeepsOldFile_data()
{
    QTest::addColumn<bool>("published");
    QTest::addColumn<QByteArray>("served"); // what the server has for a.txt

    // The list's digest describes 5000 'n' bytes; each row serves something close to that but
    // wrong.
    const QByteArray packed = TestSupport::Bzip2Compress(QByteArray(5000, 'n'));
    QTest::newRow("error page") << false << QByteArray();
    QTest::newRow("other content than the digest") << true << TestSupport::Bzip2Compress("other content");
    QTest::newRow("truncated bzip2") << true << packed.left(packed.size() - 20);
    QTest::newRow("garbage after the stream") << true << packed + "<html>";
    QTest::newRow("empty body") << true << QByteArray();
}

void TestUpdateWorker::brokenDownloadKeepsOldFile()
{
    QFETCH(bool, published);
    QFETCH(QByteArray, served);

    const PublishedSource src = source();
    if (published)
        src.publishRaw(u"a.txt"_qs, served);
    // A hand-built line with the digest of the expected content and its own size field of 100.
    const QString aLine = u"a.txt|"_qs + PublishedSource::sha1(QByteArray(5000, 'n')) + u"|100"_qs;
    // Revision 3 over local 2 without force. The revision is still stored although a file fails.
    src.writeList(PublishedSource::listText(3, {aLine, src.publish(u"b.txt"_qs, "b")}, {}));
    // The old content does not match the digest, so a.txt is queued, and the broken download must
    // not replace it.
    TestSupport::writeAll(clientFile(u"a.txt"_qs), "old content");

    RecordingUpdateView view;
    const auto run = makeRun(view, false, 2);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);

    // The pass goes on after the broken file, and the old file stays whole.
    QCOMPARE(m_http->requestedPaths(),
             (QStringList{u"/src/files.lst.bz2"_qs, u"/src/a.txt.bz2"_qs, u"/src/b.txt.bz2"_qs}));
    QCOMPARE(clientFiles(), (QStringList{u"a.txt"_qs, u"b.txt"_qs}));
    QCOMPARE(TestSupport::readAll(clientFile(u"a.txt"_qs)), QByteArray("old content"));
    QCOMPARE(TestSupport::readAll(clientFile(u"b.txt"_qs)), QByteArray("b"));
    QCOMPARE(view.balloons().count(ErrorText), 3); // the file, the end of the pass, the end of the run
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(view.storedRevisions(), QList<int>{3});
    // A failed file gives FilesFailed, not Failed, since the list itself was fine.
    QCOMPARE(run->outcome(), GFilesThread::Outcome::FilesFailed);
}

void TestUpdateWorker::connectionCutMidFile()
{
    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(
        1, {src.publish(u"a.bin"_qs, noise(100000, 2)), src.publish(u"b.txt"_qs, "b")}, {}));
    TestSupport::writeAll(clientFile(u"a.bin"_qs), "old a");
    // The server is paced so that a.bin arrives over several reads, leaving the hook time to cut
    // it.
    m_http->setPacing(1024, 20);

    RecordingUpdateView view;
    bool downloading = false;
    // The server goes away with the first piece of a.bin: its connection breaks, b.txt finds no server.
    view.setHook([&](const Call &call) {
        if (call.op == u"ShowStatus" && call.text == u"Загрузка  a.bin")
            downloading = true;
        else if (downloading && m_http && call.op == u"SetFileGauge" && call.number > 0)
            m_http.reset();
    });
    const auto run = makeRun(view);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    // The hook did fire and took the server down.
    QVERIFY(!m_http);
    QCOMPARE(clientFiles(), QStringList{u"a.bin"_qs});
    QCOMPARE(TestSupport::readAll(clientFile(u"a.bin"_qs)), QByteArray("old a"));
    // b.txt's download was still attempted after the cut but never reached extraction.
    QVERIFY(view.statuses().contains(u"Загрузка  b.txt"_qs));
    QVERIFY(!view.statuses().contains(u"Извлечение  b.txt"_qs));
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::FilesFailed);
}

void TestUpdateWorker::unreachableSource()
{
    // Takes a free loopback port and closes it, so the run's connection is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TestSupport::writeAll(clientFile(u"keep.txt"_qs), "keep");

    RecordingUpdateView view;
    const auto run = makeRun(view, true, 0, 0, QStringLiteral("http://127.0.0.1:%1/src/").arg(port));
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(clientFiles(), QStringList{u"keep.txt"_qs});
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(lastOf(view.balloons()), ErrorText);
    QVERIFY(!view.ops().contains(u"StoreRevision"_qs));
    // Failing to get the list gives Failed, unlike a single failed file.
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Failed);
}

void TestUpdateWorker::oversizedListRefused()
{
    // A list body one byte above 64 MiB. The run must refuse it and leave the client folder empty.
    m_http->setAnswer(u"/src/files.lst.bz2"_qs, QByteArray(64 * 1024 * 1024 + 1, 'B'));
    RecordingUpdateView view;
    const auto run = makeRun(view);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(clientFiles(), QStringList{});
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Failed);
}

void TestUpdateWorker::untrustedCertificateRefused()
{
    // Skipped where Qt has no TLS backend or openssl cannot make a certificate, so the test runs
    // only where both exist.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    const QString key = m_base + u"/key.pem"_qs;
    const QString certificate = m_base + u"/cert.pem"_qs;
    QProcess openssl;
    openssl.start(u"openssl"_qs,
                  {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-days"_qs, u"1"_qs,
                   u"-subj"_qs, u"/CN=127.0.0.1"_qs, u"-keyout"_qs, key, u"-out"_qs, certificate});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        QSKIP("openssl cannot make a test certificate here");

    // A server whose certificate nobody vouches for: the run must not talk to it.
    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(TestSupport::readAll(certificate)));
    configuration.setPrivateKey(QSslKey(TestSupport::readAll(key), QSsl::Rsa));
    server.setSslConfiguration(configuration);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // handshakes counts connections that began TLS; secured counts those whose handshake
    // completed.
    QSignalSpy handshakes(&server, &QSslServer::startedEncryptionHandshake);
    QSignalSpy secured(&server, &QSslServer::pendingConnectionAvailable);
    // Should a client get through anyway, it is answered at once rather than left waiting.
    connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    });

    RecordingUpdateView view;
    const auto run =
        makeRun(view, true, 0, 0, QStringLiteral("https://127.0.0.1:%1/src/").arg(server.serverPort()));
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    // One handshake began and none completed, so the worker did reach the server and then refused
    // its certificate.
    QCOMPARE(handshakes.size(), 1);
    QCOMPARE(secured.size(), 0);
    QCOMPARE(clientFiles(), QStringList{});
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Failed);
}

// Each row is a list path that leaves the client folder or names something the file system treats
// specially. The test replaces <temp> with the base folder to form an absolute path.
void TestUpdateWorker::unsafePathsRefused_data()
{
    QTest::addColumn<QString>("listPath");
    QTest::newRow("parent") << u"..\\kestrel-probe.txt"_qs;
    QTest::newRow("parent after a folder") << u"system\\..\\..\\kestrel-probe.txt"_qs;
    QTest::newRow("absolute") << u"\\kestrel-probe.txt"_qs;
    QTest::newRow("absolute with slashes") << u"<temp>/kestrel-probe.txt"_qs;
    QTest::newRow("drive letter") << u"C:\\kestrel-probe.txt"_qs;
    QTest::newRow("empty part") << u"system\\\\kestrel-probe.txt"_qs;
    QTest::newRow("control character") << u"kestrel\tprobe.txt"_qs;
    QTest::newRow("part ending in a dot") << u"kestrel-probe.txt."_qs;
    QTest::newRow("device name") << u"aux.txt"_qs;
    // out and secret.txt are symbolic links the test creates inside the client folder, pointing
    // outside it.
    QTest::newRow("folder link leading out") << u"out\\kestrel-probe.txt"_qs;
    QTest::newRow("file link leading out") << u"secret.txt"_qs;
}

void TestUpdateWorker::unsafePathsRefused()
{
    QFETCH(QString, listPath);
    listPath.replace(u"<temp>"_qs, m_base);
    const QString outside = m_base + u"/outside"_qs;
    QVERIFY(QDir().mkpath(outside));
    TestSupport::writeAll(outside + u"/secret.txt"_qs, "secret");
    // Links in the client folder to a folder and to a file outside it.
    QVERIFY(QFile::link(outside, clientFile(u"out"_qs)));
    QVERIFY(QFile::link(outside + u"/secret.txt"_qs, clientFile(u"secret.txt"_qs)));

    const PublishedSource src = source();
    // The digest of 'probe' matches nothing on disk, so only the refusal keeps this path from
    // being downloaded.
    const QString unsafeLine = listPath + u'|' + PublishedSource::sha1("probe") + u"|10"_qs;
    src.writeList(PublishedSource::listText(1, {unsafeLine, src.publish(u"good.txt"_qs, "good")}, {}));

    RecordingUpdateView view;
    const auto run = makeRun(view);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);

    // Refused as a failed file: never asked for, never written, and the run goes on.
    QCOMPARE(m_http->requestedPaths(), (QStringList{u"/src/files.lst.bz2"_qs, u"/src/good.txt.bz2"_qs}));
    QCOMPARE(clientFiles(), (QStringList{u"good.txt"_qs, u"secret.txt"_qs}));
    // Nothing new beside client, outside and web, so no probe file landed in the base folder.
    QCOMPARE(QDir(m_base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{u"client"_qs, u"outside"_qs, u"web"_qs}));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"secret.txt"_qs});
    QCOMPARE(TestSupport::readAll(outside + u"/secret.txt"_qs), QByteArray("secret"));
    // Nor at the file system root, which the absolute rows could reach.
    QVERIFY(!QFileInfo::exists(u"/kestrel-probe.txt"_qs));
    QVERIFY(view.balloons().contains(ErrorText));
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::FilesFailed);
}

// Each row is a whole list that must be rejected. With compressed false the bytes are served as
// they are, without bzip2.
void TestUpdateWorker::malformedListEndsCleanly_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("compressed");

    // A valid critical section, used by the rows that break only the settings.
    const QByteArray files =
        "[files_critical]\r\na.txt|" + PublishedSource::sha1("a").toLatin1() + "|40\r\n[/files_critical]\r\n";
    QTest::newRow("Rev missing") << "[settings]\r\nModHosts|0\r\n[/settings]\r\n" + files << true;
    QTest::newRow("Rev without a value")
        << "[settings]\r\nRev|\r\nModHosts|0\r\n[/settings]\r\n" + files << true;
    // One past the largest signed 32-bit value.
    QTest::newRow("Rev beyond 32 bits")
        << "[settings]\r\nRev|2147483648\r\nModHosts|0\r\n[/settings]\r\n" + files << true;
    QTest::newRow("ModHosts missing") << "[settings]\r\nRev|1\r\n[/settings]\r\n" + files << true;
    QTest::newRow("ModHosts not a number")
        << "[settings]\r\nRev|1\r\nModHosts|yes\r\n[/settings]\r\n" + files << true;
    QTest::newRow("settings missing") << files << true;
    const QByteArray settings = "[settings]\r\nRev|1\r\nModHosts|0\r\n[/settings]\r\n";
    QTest::newRow("file line with two fields")
        << settings + "[files_critical]\r\na.txt|40\r\n[/files_critical]\r\n"
        << true;
    QTest::newRow("size not a number")
        << settings + "[files_critical]\r\na.txt|" + PublishedSource::sha1("a").toLatin1() +
               "|40kb\r\n[/files_critical]\r\n"
        << true;
    QTest::newRow("bad normal line after good critical ones")
        << settings + files + "[files_normal]\r\nb.txt|12\r\n[/files_normal]\r\n"
        << true;
    const QByteArray selfLine = "Kestrel|" + PublishedSource::sha1("k").toLatin1();
    QTest::newRow("self line with two fields") << settings + files + "[self]\r\nKestrel|12\r\n[/self]\r\n"
                                               << true;
    QTest::newRow("self size not a number")
        << settings + files + "[self]\r\n" + selfLine + "|12kb\r\n[/self]\r\n"
        << true;
    // Valid syntax, but the launcher file the self line names does not exist in the client folder.
    // The test expects this list to fail like the malformed ones.
    QTest::newRow("launcher named by self line missing")
        << settings + files + "[self]\r\n" + selfLine + "|12\r\n[/self]\r\n"
        << true;
    QTest::newRow("list not bzip2") << QByteArray("<html>not found</html>") << false;
    // A few hundred compressed bytes that would unpack to more than a list may be.
    QTest::newRow("list unpacking beyond 64 MiB")
        << settings + files + QByteArray(64 * 1024 * 1024, '\n') << true;
}

void TestUpdateWorker::malformedListEndsCleanly()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, compressed);

    const PublishedSource src = source();
    // a.txt is on the server, so a missing request for it can only come from rejecting the list.
    src.publish(u"a.txt"_qs, "a");
    if (compressed)
        src.writeList(list);
    else
        TestSupport::writeAll(m_web + u"/src/files.lst.bz2"_qs, list);
    TestSupport::writeAll(clientFile(u"keep.txt"_qs), "keep");
    QVERIFY(QDir().mkpath(clientFile(u"backup"_qs)));
    TestSupport::writeAll(clientFile(u"backup/old.txt"_qs), "old");

    RecordingUpdateView view;
    // Backups on, with a backup folder already present. A rejected list must leave that folder as
    // it is.
    const auto run = makeRun(view, true, 0, 1);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);

    // Nothing changed in the folder: no file fetched, the backup folder not started afresh.
    QCOMPARE(m_http->requestedPaths(), QStringList{u"/src/files.lst.bz2"_qs});
    QCOMPARE(clientFiles(), (QStringList{u"backup/old.txt"_qs, u"keep.txt"_qs}));
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(lastOf(view.balloons()), ErrorText);
    QVERIFY(!view.ops().contains(u"StoreRevision"_qs));
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Failed);
}

// Rows put a folder where the list names a file, or a file where the list needs a folder.
void TestUpdateWorker::unusableFolderEndsCleanly_data()
{
    QTest::addColumn<QString>("listPath");
    QTest::addColumn<QString>("inTheWay"); // a folder or a file already at a path the list needs
    QTest::addColumn<bool>("inTheWayIsFolder");

    QTest::newRow("folder where the list names a file") << u"a.txt"_qs << u"a.txt"_qs << true;
    QTest::newRow("file where a folder is needed") << u"sub\\x.txt"_qs << u"sub"_qs << false;
}

void TestUpdateWorker::unusableFolderEndsCleanly()
{
    QFETCH(QString, listPath);
    QFETCH(QString, inTheWay);
    QFETCH(bool, inTheWayIsFolder);

    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(1, {src.publish(listPath, "x")}, {}));
    if (inTheWayIsFolder) {
        QVERIFY(QDir().mkpath(clientFile(inTheWay)));
        TestSupport::writeAll(clientFile(inTheWay + u"/inner"_qs), "inner");
    } else {
        TestSupport::writeAll(clientFile(inTheWay), "in the way");
    }
    // Snapshot of the folder, which the run must leave exactly as it was.
    const QStringList before = clientFiles();

    RecordingUpdateView view;
    const auto run = makeRun(view, false, 0);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    // Nothing is downloaded, and the outcome is Failed rather than FilesFailed.
    QCOMPARE(m_http->requestedPaths(), QStringList{u"/src/files.lst.bz2"_qs});
    QCOMPARE(clientFiles(), before);
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(lastOf(view.balloons()), ErrorText);
    QVERIFY(!view.ops().contains(u"StoreRevision"_qs));
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Failed);
}

// The view refuses to store revision 9. The file is still fetched, but the run ends with the error
// text and Failed.
void TestUpdateWorker::revisionNotStored()
{
    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(9, {src.publish(u"a.txt"_qs, "a")}, {}));
    RecordingUpdateView view;
    view.setStoreRevisionResult(false);
    const auto run = makeRun(view, false, 1);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(view.storedRevisions(), QList<int>{9});
    QCOMPARE(TestSupport::readAll(clientFile(u"a.txt"_qs)), QByteArray("a"));
    QCOMPARE(lastOf(view.statuses()), ErrorText);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Failed);
}

void TestUpdateWorker::stopDuringCheck()
{
    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(4,
                                            {src.publish(u"c1.txt"_qs, "1"), src.publish(u"c2.txt"_qs, "2")},
                                            {src.publish(u"n1.txt"_qs, "n")}));
    RecordingUpdateView view;
    const auto run = makeRun(view, true, 1);
    GFilesThread *thread = run.get();
    // Interruption is requested from the hook the moment the check of c1.txt is reported.
    view.setHook([thread](const Call &call) {
        if (call.op == u"ShowStatus" && call.text == u"Проверка  c1.txt")
            thread->requestInterruption();
    });
    QVERIFY(runToEnd(*run));
    verifyEnded(view);

    // The section under way is checked to its end; the next check and all downloads are skipped.
    const QStringList statuses = view.statuses();
    QVERIFY(statuses.contains(u"Проверка  c2.txt"_qs));
    QVERIFY(!statuses.contains(u"Проверка  n1.txt"_qs));
    QCOMPARE(m_http->requestedPaths(), QStringList{u"/src/files.lst.bz2"_qs});
    QCOMPARE(clientFiles(), QStringList{});
    // A stopped run still ends with the completion text and still stores the newer revision.
    QCOMPARE(statuses.last(), CompletedText);
    QCOMPARE(view.storedRevisions(), QList<int>{4});
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Stopped);
}

void TestUpdateWorker::stopDuringDownloads()
{
    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(2,
                                            {src.publish(u"c1.bin"_qs, noise(20000, 3)),
                                             src.publish(u"c2.txt"_qs, "2"), src.publish(u"c3.txt"_qs, "3")},
                                            {}));
    // c1.bin is 20000 random bytes and the server is paced, so the interruption arrives while it
    // is still in transit.
    m_http->setPacing(2048, 5);
    RecordingUpdateView view;
    const auto run = makeRun(view, false, 1);
    GFilesThread *thread = run.get();
    view.setHook([thread](const Call &call) {
        if (call.op == u"ShowStatus" && call.text == u"Загрузка  c1.bin")
            thread->requestInterruption();
    });
    QVERIFY(runToEnd(*run));
    verifyEnded(view);

    // The file under way is finished; the ones after it are not fetched.
    QCOMPARE(m_http->requestedPaths(), (QStringList{u"/src/files.lst.bz2"_qs, u"/src/c1.bin.bz2"_qs}));
    // c1.bin is complete and equal to the noise; c2.txt and c3.txt were never requested.
    QCOMPARE(clientFiles(), QStringList{u"c1.bin"_qs});
    QCOMPARE(TestSupport::readAll(clientFile(u"c1.bin"_qs)), noise(20000, 3));
    QCOMPARE(lastOf(view.statuses()), CompletedText);
    QCOMPARE(view.storedRevisions(), QList<int>{2});
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Stopped);
}

// Drives the thread by hand instead of runToEnd, so the test can watch it while it is paused.
void TestUpdateWorker::pauseHoldsWorker()
{
    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(
        1, {src.publish(u"c1.bin"_qs, noise(200000, 4)), src.publish(u"c2.txt"_qs, "2")}, {}));
    m_http->setPacing(4096, 5);

    RecordingUpdateView view;
    const auto run = makeRun(view);
    GFilesThread *thread = run.get();
    bool downloading = false;
    qsizetype callsAtPause = -1;
    // Paused from inside a gauge hand-off of c1.bin's download: the next read must wait.
    view.setHook([&](const Call &call) {
        if (call.op == u"ShowStatus" && call.text == u"Загрузка  c1.bin") {
            downloading = true;
        } else if (downloading && callsAtPause < 0 && call.op == u"SetFileGauge" && call.number > 0) {
            thread->setPaused(true);
            // The call count at the moment of pausing; no further call may be recorded while
            // paused.
            callsAtPause = view.calls().size();
        }
    });
    // Same preparation as runToEnd: client folder current, spy attached before start.
    QDir::setCurrent(m_client);
    QSignalSpy finished(thread, &QThread::finished);
    thread->start();
    // Spins the event loop for up to 30 seconds until the hook has paused the worker.
    QTRY_VERIFY_WITH_TIMEOUT(callsAtPause >= 0, 30000);
    const qsizetype requestsAtPause = m_http->requests().size();

    // The server goes on sending meanwhile; the paused worker neither reads, reports, nor asks for more.
    QTest::qWait(500);
    QVERIFY(thread->isRunning());
    QVERIFY(thread->isPaused());
    QCOMPARE(view.calls().size(), callsAtPause);
    QCOMPARE(m_http->requests().size(), requestsAtPause);
    // The file is not written while its download is held.
    QVERIFY(!QFileInfo::exists(clientFile(u"c1.bin"_qs)));

    // Resuming lets c1.bin and c2.txt finish as in an uninterrupted run.
    thread->setPaused(false);
    QVERIFY(finished.wait(60000));
    thread->wait();
    verifyEnded(view);
    QCOMPARE(TestSupport::readAll(clientFile(u"c1.bin"_qs)), noise(200000, 4));
    QCOMPARE(TestSupport::readAll(clientFile(u"c2.txt"_qs)), QByteArray("2"));
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
}

// Two runs share one hosts file. The first merges the entries. The second finds them present and
// must not touch the file, not even its modification time.
void TestUpdateWorker::hostsMergedOnceThroughRuns()
{
    const QString hosts = m_base + u"/hosts"_qs;
    writeDated(hosts, HostsBefore);
    const PublishedSource src = source();
    const QString aLine = src.publish(u"a.txt"_qs, "a");
    // ModHosts 1 together with a hosts section turns the merge on; hostsLeftAlone covers the other
    // combinations.
    src.writeList(PublishedSource::listText(1, {aLine}, {}, 1) + listSection(u"hosts"_qs, HostEntries));

    RecordingUpdateView view;
    const auto run = makeRun(view);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
    // The clashing game.example line is commented out and localhost is kept. Both entries are
    // written tab-separated inside a marked block.
    QCOMPARE(TestSupport::readAll(hosts), "127.0.0.1\tlocalhost\r\n#10.0.0.9 game.example\r\n"
                                          "#-------- Added by Kestrel --------\r\n"
                                          "10.0.0.5\tgame.example\r\n10.0.0.6\tlogin.example\r\n"
                                          "#-----------------\r\n");
    // Reported once, balloon then status, after the list and before the first check.
    QList<Call> hostsCalls;
    for (const Call &call : view.calls()) {
        if (call.text == HostsText)
            hostsCalls << call;
    }
    QCOMPARE(hostsCalls.size(), 2);
    QCOMPARE(hostsCalls.at(0).op, u"ShowBalloon"_qs);
    QCOMPARE(hostsCalls.at(1).op, u"ShowStatus"_qs);
    const QStringList statuses = view.statuses();
    // After the empty status that follows the list, and before the file checks start.
    QVERIFY(statuses.indexOf(HostsText) > statuses.indexOf(QString()));
    QVERIFY(statuses.indexOf(HostsText) < statuses.indexOf(u"Проверка файлов "_qs));
    QCOMPARE(lastOf(statuses), CompletedText);

    const QByteArray merged = TestSupport::readAll(hosts);
    // Rewritten with the same bytes and the old time, so a second merge would show as a changed
    // time.
    writeDated(hosts, merged);
    RecordingUpdateView again;
    const auto second = makeRun(again);
    QVERIFY(runToEnd(*second));
    verifyEnded(again);
    QCOMPARE(second->outcome(), GFilesThread::Outcome::Completed);
    QCOMPARE(TestSupport::readAll(hosts), merged);
    QCOMPARE(QFileInfo(hosts).lastModified().toUTC(), OldTime);
    QVERIFY(!again.statuses().contains(HostsText));
    QVERIFY(!again.balloons().contains(HostsText));
}

void TestUpdateWorker::hostsLeftAlone_data()
{
    // Rows in which the merge must not happen: no section, or ModHosts 0 or 2.
    QTest::addColumn<int>("modHosts");
    QTest::addColumn<bool>("withSection");
    QTest::newRow("no hosts section") << 1 << false;
    QTest::newRow("ModHosts 0") << 0 << true;
    QTest::newRow("ModHosts 2") << 2 << true;
}

void TestUpdateWorker::hostsLeftAlone()
{
    QFETCH(int, modHosts);
    QFETCH(bool, withSection);
    const QString hosts = m_base + u"/hosts"_qs;
    writeDated(hosts, HostsBefore);
    const PublishedSource src = source();
    QByteArray list = PublishedSource::listText(1, {src.publish(u"a.txt"_qs, "a")}, {}, modHosts);
    if (withSection)
        list += listSection(u"hosts"_qs, HostEntries);
    src.writeList(list);

    RecordingUpdateView view;
    const auto run = makeRun(view);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
    QCOMPARE(TestSupport::readAll(hosts), HostsBefore);
    QCOMPARE(QFileInfo(hosts).lastModified().toUTC(), OldTime);
    QVERIFY(!view.statuses().contains(HostsText));
    QVERIFY(!view.balloons().contains(HostsText));
    QCOMPARE(TestSupport::readAll(clientFile(u"a.txt"_qs)), QByteArray("a"));
}

void TestUpdateWorker::unusableHostsEndsCleanly_data()
{
    QTest::addColumn<QString>("hostsPath"); // "<base>" stands for the test's folder
    QTest::newRow("its folder is a file") << u"<base>/file/hosts"_qs;
    QTest::newRow("missing") << u"<base>/hosts"_qs;
    // Readable, but nothing can be created beside it, whoever runs the test.
    QTest::newRow("not writable") << u"/proc/version"_qs;
}

void TestUpdateWorker::unusableHostsEndsCleanly()
{
    QFETCH(QString, hostsPath);
    // Checked before the replacement, and skipped where /proc cannot be read.
    if (hostsPath.startsWith(u"/proc/") && !QFileInfo(hostsPath).isReadable())
        QSKIP("no readable /proc here");
    hostsPath.replace(u"<base>"_qs, m_base);
    // A plain file, so that '<base>/file/hosts' has a file where its folder should be.
    TestSupport::writeAll(m_base + u"/file"_qs, "a file");
    // Overrides init's path for this test case only; cleanup unsets it.
    qputenv("KESTREL_HOSTS_FILE", QFile::encodeName(hostsPath));
    const PublishedSource src = source();
    src.writeList(PublishedSource::listText(1, {src.publish(u"a.txt"_qs, "a")}, {}, 1) +
                  listSection(u"hosts"_qs, HostEntries));

    RecordingUpdateView view;
    const auto run = makeRun(view);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    // A hosts failure fails the whole run before any file is fetched, and no revision is stored.
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Failed);
    QCOMPARE(m_http->requestedPaths(), QStringList{u"/src/files.lst.bz2"_qs});
    QCOMPARE(clientFiles(), QStringList{});
    QCOMPARE(lastOf(view.statuses()), HostsAccessText);
    QCOMPARE(lastOf(view.balloons()), HostsAccessText);
    QVERIFY(!view.ops().contains(u"StoreRevision"_qs));
    QCOMPARE(TestSupport::readAll(m_base + u"/file"_qs), QByteArray("a file"));
}

void TestUpdateWorker::launcherReplaced_data()
{
    QTest::addColumn<QString>("listedName");
    QTest::newRow("same spelling") << u"Kestrel"_qs;
    // The list comes from a case-blind system; the file in the folder is the one replaced.
    QTest::newRow("other letter case") << u"KESTREL"_qs;
}

// The old build runs as a live process and the list names a new build in its self section. The
// replacement script must end that process, swap the builds and start the new one.
void TestUpdateWorker::launcherReplaced()
{
#ifdef Q_OS_WIN
    QSKIP("the replacement shell script runs on POSIX systems only");
#endif
    QFETCH(QString, listedName);
    const qint64 launcherPid = startLauncher();
    QVERIFY(launcherPid > 0);
    const PublishedSource src = source();
    const QString selfLine = src.publish(listedName, NewBuild);
    const QString aLine = src.publish(u"a.txt"_qs, "a");
    src.writeList(PublishedSource::listText(1, {aLine}, {}) + listSection(u"self"_qs, {selfLine}));

    RecordingUpdateView view;
    const auto run = makeRun(view);
    // The process id the replacement script uses to end the running launcher.
    run->setLauncherPid(launcherPid);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
    // The self build is fetched before the critical file.
    QCOMPARE(
        m_http->requestedPaths(),
        (QStringList{u"/src/files.lst.bz2"_qs, u"/src/"_qs + listedName + u".bz2"_qs, u"/src/a.txt.bz2"_qs}));
    // The self build counts in the update size, added to a.txt's size.
    QCOMPARE(lastUpdateSize(view), sizeField(selfLine) + sizeField(aLine));
    QVERIFY(!view.balloons().contains(ErrorText));

    // The script ends the stand-in, swaps the builds, starts the new one and deletes itself.
    QTRY_COMPARE_WITH_TIMEOUT(m_launcher->state(), QProcess::NotRunning, 20000);
    // marker is written by the new build when it starts, which proves that it ran.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(clientFile(u"marker"_qs)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(clientFile(u"Update.sh"_qs)), 10000);
    // pwd output: the new build ran in the client folder.
    QCOMPARE(TestSupport::readAll(clientFile(u"marker"_qs)), QFile::encodeName(m_client) + "\n");
    QCOMPARE(TestSupport::readAll(clientFile(u"Kestrel"_qs)), NewBuild);
    QVERIFY(QFileInfo(clientFile(u"Kestrel"_qs)).isExecutable());
    // Only the new build, a.txt and marker remain: no script and no compressed or temporary
    // leftovers.
    QCOMPARE(clientFiles(), (QStringList{u"Kestrel"_qs, u"a.txt"_qs, u"marker"_qs}));
}

// The self line carries the running build's own digest, so nothing is fetched and the launcher
// keeps running.
void TestUpdateWorker::launcherUpToDate()
{
    const qint64 launcherPid = startLauncher();
    QVERIFY(launcherPid > 0);
    const PublishedSource src = source();
    // Listed in other letters; the size field is never compared with the file.
    src.writeList(PublishedSource::listText(1, {}, {}) +
                  listSection(u"self"_qs, {u"kestrel|"_qs + PublishedSource::sha1(OldBuild) + u"|99999"_qs}));

    RecordingUpdateView view;
    const auto run = makeRun(view);
    run->setLauncherPid(launcherPid);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
    QCOMPARE(m_http->requestedPaths(), QStringList{u"/src/files.lst.bz2"_qs});
    QCOMPARE(lastUpdateSize(view), 0);
    QCOMPARE(clientFiles(), QStringList{u"Kestrel"_qs});
    QCOMPARE(TestSupport::readAll(clientFile(u"Kestrel"_qs)), OldBuild);
    QCOMPARE(m_launcher->state(), QProcess::Running);
    // The step still ends with its balloon, showing the status left so far: none.
    QCOMPARE(view.balloons().first(), QString());
}

void TestUpdateWorker::newBuildRefused_data()
{
    QTest::addColumn<QString>("listedDigest"); // empty: the build's own
    QTest::addColumn<bool>("published");
    QTest::newRow("digest does not match") << PublishedSource::sha1("another build") << true;
    QTest::newRow("error page instead of the build") << QString() << false;
}

// Neither row yields a usable new build. The run still completes, shows the error balloon, keeps
// OldBuild running and removes the stale Kestrel.New.
void TestUpdateWorker::newBuildRefused()
{
    QFETCH(QString, listedDigest);
    QFETCH(bool, published);
    const qint64 launcherPid = startLauncher();
    QVERIFY(launcherPid > 0);
    // Left by an earlier run whose launcher was ended before the swap: it must not survive either.
    TestSupport::writeAll(clientFile(u"Kestrel.New"_qs), "stale build");
    const PublishedSource src = source();
    // A line with the right digest and no file on the server; it is replaced below when the row
    // publishes.
    QString selfLine = u"Kestrel|"_qs + PublishedSource::sha1(NewBuild) + u"|120"_qs;
    if (published)
        selfLine = src.publish(u"Kestrel"_qs, NewBuild);
    if (!listedDigest.isEmpty())
        selfLine = u"Kestrel|"_qs + listedDigest + u'|' + selfLine.section(u'|', -1);
    src.writeList(PublishedSource::listText(1, {}, {}) + listSection(u"self"_qs, {selfLine}));

    RecordingUpdateView view;
    const auto run = makeRun(view);
    run->setLauncherPid(launcherPid);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
    QCOMPARE(m_http->requestedPaths(), (QStringList{u"/src/files.lst.bz2"_qs, u"/src/Kestrel.bz2"_qs}));
    QCOMPARE(lastUpdateSize(view), sizeField(selfLine));
    QVERIFY(view.balloons().contains(ErrorText));
    QCOMPARE(clientFiles(), QStringList{u"Kestrel"_qs});
    QCOMPARE(TestSupport::readAll(clientFile(u"Kestrel"_qs)), OldBuild);
    QCOMPARE(m_launcher->state(), QProcess::Running);
}

// Each listed name leaves the client folder or carries shell characters. localFile is where that
// name would land, so the test can put a file there.
void TestUpdateWorker::launcherNameRefused_data()
{
    QTest::addColumn<QString>("listedName");
    QTest::addColumn<QString>("localFile"); // the file the name would reach, relative to the client folder
    QTest::newRow("backslash") << u"bin\\Kestrel"_qs << u"bin/Kestrel"_qs;
    QTest::newRow("slash") << u"bin/Kestrel"_qs << u"bin/Kestrel"_qs;
    QTest::newRow("parent") << u"..\\Kestrel"_qs << u"../Kestrel"_qs;
    QTest::newRow("semicolon") << u"Kestrel;touch pwned"_qs << u"Kestrel;touch pwned"_qs;
    QTest::newRow("command substitution") << u"Kestrel$(touch pwned)"_qs << u"Kestrel$(touch pwned)"_qs;
    QTest::newRow("back quotes") << u"Kestrel`touch pwned`"_qs << u"Kestrel`touch pwned`"_qs;
    QTest::newRow("ampersand") << u"Kestrel&touch"_qs << u"Kestrel&touch"_qs;
    QTest::newRow("blank") << u"Kes trel"_qs << u"Kes trel"_qs;
    QTest::newRow("quote") << u"Kestrel'"_qs << u"Kestrel'"_qs;
    QTest::newRow("leading dash") << u"-Kestrel"_qs << u"-Kestrel"_qs;
}

void TestUpdateWorker::launcherNameRefused()
{
    QFETCH(QString, listedName);
    QFETCH(QString, localFile);
    const qint64 launcherPid = startLauncher();
    QVERIFY(launcherPid > 0);
    // The named file exists and differs from the listed build, so only the name stops the step.
    const QString target = QDir::cleanPath(clientFile(localFile));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    TestSupport::writeAll(target, OldBuild);
    const PublishedSource src = source();
    // Published at that path too, so a refused name is the only reason the download does not
    // happen.
    src.publish(localFile, NewBuild);
    src.writeList(
        PublishedSource::listText(1, {}, {}) +
        listSection(u"self"_qs, {listedName + u'|' + PublishedSource::sha1(NewBuild) + u"|120"_qs}));
    const QStringList before = clientFiles();

    RecordingUpdateView view;
    const auto run = makeRun(view);
    run->setLauncherPid(launcherPid);
    QVERIFY(runToEnd(*run));
    verifyEnded(view);
    QCOMPARE(run->outcome(), GFilesThread::Outcome::Completed);
    // Only the list is requested: the name is refused before any download.
    QCOMPARE(m_http->requestedPaths(), QStringList{u"/src/files.lst.bz2"_qs});
    QVERIFY(view.balloons().contains(ErrorText));
    QCOMPARE(lastUpdateSize(view), 0);
    QCOMPARE(clientFiles(), before);
    QCOMPARE(TestSupport::readAll(target), OldBuild);
    // No command carried in the name ran in the base folder.
    QVERIFY(!QFileInfo::exists(m_base + u"/pwned"_qs));
    QCOMPARE(m_launcher->state(), QProcess::Running);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so the event loop that the server,
// the spies and QTRY macros need exists without a GUI.
QTEST_GUILESS_MAIN(TestUpdateWorker)
#include "tst_updateworker.moc"
