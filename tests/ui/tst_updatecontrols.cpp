// The window's update controls against a real update source on loopback: the choice of source,
// the controls during and after a run, pause and resume, stop, and the revision in the settings file.

#include "LauncherFolder.h"
#include "LocalHttpServer.h"
#include "PublishedSource.h"
#include "TestSupport.h"
#include "settings/IniFile.h"
#include "ui/MessageBoxes.h"
#include "ui/TFUpdater.h"
#include "ui/UpdateControls.h"
#include "update/BytesToMegabytes.h"
#include "update/GFilesThread.h"
#include "update/SelfUpdateCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Same settings text as in the status rows test: installed, at revision 0, no backup and no help
// hint.
const QByteArray PlainSettings = "[main]\r\nInstalled=1\r\nAtRevision=0\r\nCreateBackup=0\r\nHelpHint=0\r\n";

// Finds a child by object name, as a QWidget unless another type is given; a missing control
// aborts the run rather than failing one check.
template<class Control = QWidget> Control *control(const TFUpdater &window, const char *name)
{
    auto *found = window.findChild<Control *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Seeded with the size, so each size gives the same bytes on every run. Random bytes hardly shrink
// when compressed, so the .bz2 downloads stay about as large as the files.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The project's web site on loopback: update sources under /updater/, and a control file that
// lets the window's own update check enable the update button.
class WebSite
{
public:
    // The server root is the temporary folder, and it listens on a port the system chooses. The
    // self-update answer names the built version for this platform, e.g.
    // "[section]\r\nVersion=<built>\r\n", so the window's check finds nothing newer and goes on to
    // enable the update button.
    WebSite()
    {
        if (!m_root.isValid() || !m_server.listen())
            qFatal("no web site");
        m_server.setRoot(m_root.path());
        const QString noNewerBuild = u'[' + SelfUpdateCheck::PlatformSection() +
                                     QStringLiteral("]\r\nVersion=") + SelfUpdateCheck::BuiltVersion() +
                                     QStringLiteral("\r\n");
        m_server.setAnswer(QStringLiteral("/selfupdate/Kestrel.ini"), noNewerBuild.toUtf8(), "text/plain");
    }

    LocalHttpServer &server() { return m_server; }
    QString host() const { return m_server.baseUrl(); }
    // A source named "client" is published under <root>/updater/client, the path its requests
    // later show.
    PublishedSource source(const QString &folder) const
    {
        return PublishedSource(m_root.path() + QStringLiteral("/updater/") + folder);
    }
    // Requests for the two update sources, in order; the news pages lie beside them.
    QStringList updaterPaths() const
    {
        // Keeps only requests under /updater/client/ or /updater/system/, in the order they
        // arrived, so the news pages and the self-update file never disturb the counts.
        return m_server.requestedPaths().filter(
            QRegularExpression(QStringLiteral("^/updater/(client|system)/")));
    }

private:
    // Declared before m_server, so the folder exists before the server serves it and is removed
    // only after the server is gone.
    QTemporaryDir m_root;
    LocalHttpServer m_server;
};

// Shows the window and waits for its own update check to enable the update button. The check makes
// the executable's folder current, as at a real start; the client folder here is the test's.
bool shownWithUpdatesEnabled(TFUpdater &window, const LauncherFolder &folder)
{
    // Waits up to 15 s for the button to become enabled. The current folder is set last, because
    // the check has just changed it.
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    if (!QTest::qWaitFor([&] { return control(window, "FullCheck")->isEnabled(); }, 15000))
        return false;
    return QDir::setCurrent(QFileInfo(folder.settingsPath()).absolutePath());
}

// Opens the choice with the update button and clicks an item; false when the choice did not show or stay.
bool pick(const TFUpdater &window, int index)
{
    QTest::mouseClick(control(window, "FullCheck"), Qt::LeftButton);
    // The choice must show and hold exactly two items, client at 0 and system at 1, before a click
    // lands at the centre of the item's geometry.
    auto *menu = control<QMenu>(window, "AdvSmoothRotaryMenuDialog1");
    if (!QTest::qWaitForWindowExposed(menu) || menu->actions().size() != 2)
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(index)).center());
    // A click that picked an item closes the menu, so a menu still visible means nothing was
    // chosen.
    return !menu->isVisible();
}

QString clientFile(const LauncherFolder &folder, const QString &path)
{
    // Client files lie beside the settings file, with forward slashes; e.g. "data/a.bin" resolves
    // next to it.
    return QFileInfo(folder.settingsPath()).absolutePath() + u'/' + path;
}

QString storedRevision(const LauncherFolder &folder)
{
    // Empty when [main] has no AtRevision key.
    return IniFile(folder.settingsPath())
        .readString(QStringLiteral("main"), QStringLiteral("AtRevision"), {});
}

void verifyIdle(const TFUpdater &window)
{
    // A failing check here returns only from this helper. The calling test goes on, but it is
    // already marked failed.
    QVERIFY(control(window, "Start")->isEnabled());
    QVERIFY(control(window, "FullCheck")->isEnabled());
    QVERIFY(!control(window, "sStop")->isEnabled());
    QVERIFY(!control(window, "spause")->isEnabled());
    QVERIFY(control(window, "sLabel1")->isHidden());
    QVERIFY(control(window, "UpdateSize")->isHidden());
}

void verifyRunning(const TFUpdater &window)
{
    // The exact reverse of verifyIdle: both start controls locked, stop and pause enabled,
    // progress labels shown.
    QVERIFY(!control(window, "Start")->isEnabled());
    QVERIFY(!control(window, "FullCheck")->isEnabled());
    QVERIFY(control(window, "sStop")->isEnabled());
    QVERIFY(control(window, "spause")->isEnabled());
    QVERIFY(!control(window, "sLabel1")->isHidden());
    QVERIFY(!control(window, "UpdateSize")->isHidden());
}

bool showsImage(const TFUpdater &window, int image)
{
    // Compares cache keys, so it holds only when the button carries that very image from
    // ImageList1, not merely one that looks the same. The tests expect index 0 while running and 1
    // while paused.
    return control<QPushButton>(window, "spause")->icon().cacheKey() ==
           window.ImageList1().at(image).cacheKey();
}

// Four incompressible files in the client source, sent slowly enough to act during their download.
QStringList publishSlowClient(WebSite &site)
{
    // Four 48 KiB files are published under data\, and the list gives revision 9, which the stop
    // tests later find stored.
    const PublishedSource source = site.source(QStringLiteral("client"));
    QStringList lines;
    for (const char *name : {"a", "b", "c", "d"})
        lines << source.publish(QStringLiteral("data\\%1.bin").arg(QLatin1String(name)),
                                randomBytes(48 * 1024));
    source.writeList(PublishedSource::listText(9, {}, lines));
    // The pacing is set only after publishing. The returned lines let callers expect one list
    // request plus one request per file.
    site.server().setPacing(4096, 25);
    return lines;
}

} // namespace

class UpdateControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pickedSourceRuns_data();
    void pickedSourceRuns();
    void runLocksControlsAndPauses();
    void stopDuringDownloads();
    void windowGoesDuringPausedRun();
    void heldValueNotNumber_data();
    void heldValueNotNumber();
    void refusedRevisionWrite();
    void gauges_data();
    void gauges();

private:
    QStringList m_boxes;
};

void UpdateControlsTest::init()
{
    // Cleared here because a test that failed before clearing its expected box would otherwise
    // carry that box into the next test.
    m_boxes.clear();
    MessageBoxes::setTestRecorder(&m_boxes);
}

void UpdateControlsTest::cleanup()
{
    MessageBoxes::setTestRecorder(nullptr);
    // On failure the message prints every recorded box text.
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
}

void UpdateControlsTest::pickedSourceRuns_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("completed");

    // Index is the position of the item in the choice; caption is the update button's text after
    // the run, completed is Label3's text.
    QTest::newRow("client") << 0 << QStringLiteral("client") << QStringLiteral("Полная проверка")
                            << QStringLiteral("Обновление  Клиента завершено");
    QTest::newRow("system folder") << 1 << QStringLiteral("system") << QStringLiteral("Только папка system")
                                   << QStringLiteral("Обновление  папки system завершено");
}

void UpdateControlsTest::pickedSourceRuns()
{
    QFETCH(int, index);
    QFETCH(QString, folder);
    QFETCH(QString, caption);
    QFETCH(QString, completed);

    WebSite site;
    // Both files go into the picked source only, so the other source must see no request.
    const PublishedSource source = site.source(folder);
    const QByteArray option = "[Engine]\r\nWindowed=1\r\n";
    const QByteArray data = randomBytes(150 * 1024);
    const QString optionLine = source.publish(QStringLiteral("system\\option.ini"), option);
    const QString dataLine = source.publish(QStringLiteral("data\\big.bin"), data);
    source.writeList(PublishedSource::listText(7, {optionLine}, {dataLine}));
    // Adds up what each published line holds after its second '|', the figure the UpdateSize label
    // is later checked against in megabytes.
    const qint64 updateSize =
        optionLine.section(u'|', 2).toLongLong() + dataLine.section(u'|', 2).toLongLong();

    LauncherFolder launcher(PlainSettings, site.host());
    TFUpdater window(launcher.settingsPath());
    QVERIFY(shownWithUpdatesEnabled(window, launcher));
    auto *controls = window.findChild<UpdateControls *>();
    QVERIFY(controls);
    QSignalSpy ended(controls, &UpdateControls::runEnded);
    auto *gauge1 = control<QProgressBar>(window, "Gauge1");
    auto *gauge2 = control<QProgressBar>(window, "Gauge2");
    // The percentage text stays hidden until a run starts, and is shown as soon as the pick
    // returns.
    QVERIFY(!gauge1->isTextVisible());

    QVERIFY(pick(window, index));
    QVERIFY(gauge1->isTextVisible());
    QVERIFY(gauge2->isTextVisible());
    QVERIFY(ended.wait(20000));

    const QString base = QStringLiteral("/updater/") + folder + u'/';
    // The list is fetched first, then files in list order: the second group of listText before the
    // third. Each is fetched with a .bz2 suffix, and backslashes become slashes.
    QCOMPARE(site.updaterPaths(), QStringList({base + QStringLiteral("files.lst.bz2"),
                                               base + QStringLiteral("system/option.ini.bz2"),
                                               base + QStringLiteral("data/big.bin.bz2")}));
    QCOMPARE(control<QLabel>(window, "Label3")->text(), completed);
    QCOMPARE(control<QLabel>(window, "UpdateSize")->text(),
             BytesToMegabytes(updateSize) + QStringLiteral(" MB"));
    QCOMPARE(control<QPushButton>(window, "FullCheck")->text(), caption);
    verifyIdle(window);
    // Run() still returns the finished run afterwards, so its outcome can be read.
    QCOMPARE(controls->Run()->outcome(), GFilesThread::Outcome::Completed);
    QCOMPARE(TestSupport::readAll(clientFile(launcher, QStringLiteral("system/option.ini"))), option);
    QCOMPARE(TestSupport::readAll(clientFile(launcher, QStringLiteral("data/big.bin"))), data);
    // The list's revision, 7, replaces the 0 from PlainSettings only after the files arrive.
    QCOMPARE(storedRevision(launcher), QStringLiteral("7"));
    QCOMPARE(window.SettingsList().at(3), QStringLiteral("0"));

    // The next run replaces the finished one and finds the folder up to date.
    QVERIFY(pick(window, index));
    QVERIFY(ended.wait(20000));
    // Three requests came from the first run; the second run fetches only the list, because both
    // files already match.
    QCOMPARE(site.updaterPaths().size(), 4);
    QCOMPARE(site.updaterPaths().last(), base + QStringLiteral("files.lst.bz2"));
    QCOMPARE(control<QLabel>(window, "Label3")->text(), completed);
    QCOMPARE(controls->Run()->outcome(), GFilesThread::Outcome::Completed);
    verifyIdle(window);
}

void UpdateControlsTest::runLocksControlsAndPauses()
{
    WebSite site;
    const QStringList lines = publishSlowClient(site);
    LauncherFolder launcher(PlainSettings, site.host());
    TFUpdater window(launcher.settingsPath());
    QVERIFY(shownWithUpdatesEnabled(window, launcher));
    auto *label3 = control<QLabel>(window, "Label3");
    auto *gauge1 = control<QProgressBar>(window, "Gauge1");
    auto *controls = window.findChild<UpdateControls *>();
    QSignalSpy ended(controls, &UpdateControls::runEnded);

    QVERIFY(pick(window, 0));
    QTRY_VERIFY_WITH_TIMEOUT(label3->text().startsWith(QStringLiteral("Загрузка  data\\")), 20000);
    verifyRunning(window);
    QVERIFY(showsImage(window, 0));

    QTest::mouseClick(control(window, "spause"), Qt::LeftButton);
    QVERIFY(showsImage(window, 1));
    // While paused, stop is locked but pause stays enabled, because the same button resumes the
    // run.
    QVERIFY(!control(window, "sStop")->isEnabled());
    QVERIFY(control(window, "spause")->isEnabled());
    QVERIFY(!control(window, "FullCheck")->isEnabled());
    // The run holds at its next read; after that nothing moves. A request it sent just before
    // holding may still reach the server, so that one is let in first.
    QTRY_VERIFY_WITH_TIMEOUT(controls->Run()->isHeld(), 20000);
    QTest::qWait(300);
    const qsizetype requests = site.server().requests().size();
    const int filePosition = gauge1->value();
    const QString status = label3->text();
    QTest::qWait(800);
    // Over 800 ms the request count, file gauge and status must not change, showing the run really
    // holds.
    QCOMPARE(site.server().requests().size(), requests);
    QCOMPARE(gauge1->value(), filePosition);
    QCOMPARE(label3->text(), status);
    QCOMPARE(ended.size(), 0);

    QTest::mouseClick(control(window, "spause"), Qt::LeftButton);
    QVERIFY(showsImage(window, 0));
    verifyRunning(window);
    QVERIFY(ended.wait(20000));
    QCOMPARE(label3->text(), QStringLiteral("Обновление  Клиента завершено"));
    QCOMPARE(controls->Run()->outcome(), GFilesThread::Outcome::Completed);
    // The list plus one request per file: pausing neither repeated nor skipped a download.
    QCOMPARE(site.updaterPaths().size(), 1 + lines.size());
    verifyIdle(window);
}

void UpdateControlsTest::stopDuringDownloads()
{
    WebSite site;
    publishSlowClient(site);
    LauncherFolder launcher(PlainSettings, site.host());
    TFUpdater window(launcher.settingsPath());
    QVERIFY(shownWithUpdatesEnabled(window, launcher));
    auto *label3 = control<QLabel>(window, "Label3");
    auto *controls = window.findChild<UpdateControls *>();

    QVERIFY(pick(window, 0));
    // Stops while a.bin, the first file, is being fetched.
    QTRY_COMPARE_WITH_TIMEOUT(label3->text(), QStringLiteral("Загрузка  data\\a.bin"), 20000);
    // Returns once the run has ended; its last hand-offs ran during the wait.
    QTest::mouseClick(control(window, "sStop"), Qt::LeftButton);

    QCOMPARE(label3->text(), QStringLiteral("Обновление отменено пользователем"));
    // Unlike a completed or failed run, a stopped run is gone: Run() returns null.
    QCOMPARE(controls->Run(), nullptr);
    verifyIdle(window);
    // The file being fetched was finished, nothing after it was asked for.
    QCOMPARE(site.updaterPaths(), QStringList({QStringLiteral("/updater/client/files.lst.bz2"),
                                               QStringLiteral("/updater/client/data/a.bin.bz2")}));
    QVERIFY(QFileInfo::exists(clientFile(launcher, QStringLiteral("data/a.bin"))));
    QVERIFY(!QFileInfo::exists(clientFile(launcher, QStringLiteral("data/b.bin"))));
    // The test expects revision 9 from the list to be stored even though only one file arrived.
    QCOMPARE(storedRevision(launcher), QStringLiteral("9"));
}

void UpdateControlsTest::windowGoesDuringPausedRun()
{
    WebSite site;
    publishSlowClient(site);
    LauncherFolder launcher(PlainSettings, site.host());
    // Held in a unique_ptr so that the window can be destroyed mid-test, while its run is paused.
    auto window = std::make_unique<TFUpdater>(launcher.settingsPath());
    QVERIFY(shownWithUpdatesEnabled(*window, launcher));

    QVERIFY(pick(*window, 0));
    QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>(*window, "Label3")->text(),
                              QStringLiteral("Загрузка  data\\a.bin"), 20000);
    QTest::mouseClick(control(*window, "spause"), Qt::LeftButton);
    QVERIFY(showsImage(*window, 1));
    // A run still held must end, not be torn down under its thread.
    window.reset();
    // Only the list and a.bin were requested; the paused run fetched nothing more as it ended.
    QCOMPARE(site.updaterPaths().size(), 2);
    QCOMPARE(storedRevision(launcher), QStringLiteral("9"));
}

void UpdateControlsTest::heldValueNotNumber_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("error");

    // Each row puts a value into [main] that is not a 32-bit integer. 2147483648 is one past the
    // largest int. The error is the text of the single box expected.
    QTest::newRow("revision") << QByteArray("[main]\r\nInstalled=1\r\nAtRevision=abc\r\nCreateBackup=0\r\n")
                              << QStringLiteral("'abc' is not a valid integer value");
    QTest::newRow("backup flag") << QByteArray("[main]\r\nInstalled=1\r\nAtRevision=3\r\nCreateBackup=1x\r\n")
                                 << QStringLiteral("'1x' is not a valid integer value");
    QTest::newRow("beyond 32 bits")
        << QByteArray("[main]\r\nInstalled=1\r\nAtRevision=2147483648\r\nCreateBackup=0\r\n")
        << QStringLiteral("'2147483648' is not a valid integer value");
}

void UpdateControlsTest::heldValueNotNumber()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, error);

    WebSite site;
    const PublishedSource source = site.source(QStringLiteral("client"));
    source.writeList(PublishedSource::listText(1, {}, {source.publish(QStringLiteral("a.txt"), "a")}));
    LauncherFolder launcher(settings, site.host());
    TFUpdater window(launcher.settingsPath());
    QVERIFY(shownWithUpdatesEnabled(window, launcher));

    // The box is recorded before pick returns, no run is created, and after 200 ms still no update
    // request has gone out.
    QVERIFY(pick(window, 0));
    QCOMPARE(m_boxes, QStringList{error});
    // Cleared so that cleanup, which fails on any recorded box, accepts the expected one.
    m_boxes.clear();
    QCOMPARE(window.findChild<UpdateControls *>()->Run(), nullptr);
    verifyIdle(window);
    QTest::qWait(200);
    QVERIFY(site.updaterPaths().isEmpty());
}

void UpdateControlsTest::refusedRevisionWrite()
{
    WebSite site;
    const PublishedSource source = site.source(QStringLiteral("client"));
    source.writeList(PublishedSource::listText(5, {}, {source.publish(QStringLiteral("a.txt"), "a")}));
    LauncherFolder launcher(PlainSettings, site.host());
    TFUpdater window(launcher.settingsPath());
    QVERIFY(shownWithUpdatesEnabled(window, launcher));
    // A folder where the settings file was: no write can replace it.
    QVERIFY(QFile::remove(launcher.settingsPath()));
    QVERIFY(QDir().mkdir(launcher.settingsPath()));
    auto *controls = window.findChild<UpdateControls *>();
    QSignalSpy ended(controls, &UpdateControls::runEnded);

    QVERIFY(pick(window, 0));
    QVERIFY(ended.wait(20000));
    // Exactly one box reports the refused write, and the run ends Failed instead of Completed.
    QCOMPARE(m_boxes.size(), 1);
    m_boxes.clear();
    QCOMPARE(controls->Run()->outcome(), GFilesThread::Outcome::Failed);
    QCOMPARE(control<QLabel>(window, "Label3")->text(), QStringLiteral("Ошибка обновления  Клиента"));
    verifyIdle(window);
}

void UpdateControlsTest::gauges_data()
{
    QTest::addColumn<int>("gauge");
    QTest::addColumn<quint32>("maximum");
    QTest::addColumn<quint32>("position");
    // Gauge 0 is the file gauge and 1 the total gauge; file and total are the two bars' expected
    // texts. Worked rows: 50 of 200 gives 25%; 6 of 8 gives 75%; 150 of 100 is capped at 100%; 80
    // of 100 then a maximum of 40 gives 100%.
    QTest::addColumn<quint32>("laterMaximum"); // set after the position; 0: none
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("total");

    QTest::newRow("file part") << 0 << 200u << 50u << 0u << QStringLiteral("25%") << QStringLiteral("0%");
    QTest::newRow("total part") << 1 << 8u << 6u << 0u << QStringLiteral("0%") << QStringLiteral("75%");
    QTest::newRow("beyond the maximum")
        << 0 << 100u << 150u << 0u << QStringLiteral("100%") << QStringLiteral("0%");
    QTest::newRow("maximum drops below")
        << 1 << 100u << 80u << 40u << QStringLiteral("0%") << QStringLiteral("100%");
    // A 0 range shows 0% and must still leave both maxima above 0; 3000000000 of 4000000000 must
    // read 75% although both exceed an int; gauge 2 moves neither bar.
    QTest::newRow("empty range") << 0 << 0u << 0u << 0u << QStringLiteral("0%") << QStringLiteral("0%");
    QTest::newRow("beyond 31 bits") << 1 << 4000000000u << 3000000000u << 0u << QStringLiteral("0%")
                                    << QStringLiteral("75%");
    QTest::newRow("no such gauge") << 2 << 10u << 5u << 0u << QStringLiteral("0%") << QStringLiteral("0%");
}

void UpdateControlsTest::gauges()
{
    QFETCH(int, gauge);
    QFETCH(quint32, maximum);
    QFETCH(quint32, position);
    QFETCH(quint32, laterMaximum);
    QFETCH(QString, file);
    QFETCH(QString, total);

    // The window is never shown and no run starts, so the unanswered host is never used.
    LauncherFolder launcher(PlainSettings, QStringLiteral("http://127.0.0.1:1"));
    TFUpdater window(launcher.settingsPath());
    auto *controls = window.findChild<UpdateControls *>();
    auto *gauge1 = control<QProgressBar>(window, "Gauge1");
    auto *gauge2 = control<QProgressBar>(window, "Gauge2");
    for (int other : {0, 1})
        controls->SetGaugeMax(other, 100);
    controls->SetGaugeMax(gauge, maximum);
    if (gauge == UpdateView::TotalGauge)
        controls->SetTotalGauge(position);
    else
        controls->SetFileGauge(gauge == UpdateView::FileGauge ? position : 0);
    if (laterMaximum != 0)
        controls->SetGaugeMax(gauge, laterMaximum);

    QCOMPARE(gauge1->text(), file);
    QCOMPARE(gauge2->text(), total);
    // An empty range would turn a bar into a busy indicator.
    QVERIFY(gauge1->maximum() > 0);
    QVERIFY(gauge2->maximum() > 0);
}

QTEST_MAIN(UpdateControlsTest)
#include "tst_updatecontrols.moc"
