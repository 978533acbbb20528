// The server rows of the main window against real listeners on their own loopback addresses:
// the refresh button, the refresh timer and its threshold, one pass at a time.

#include "LauncherFolder.h"
#include "SilentListener.h"
#include "WindowDriver.h"
#include "ui/MessageBoxes.h"
#include "ui/ServerStatusMonitor.h"
#include "ui/TFUpdater.h"

#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace WindowDriver;

namespace {

// Passed to every LauncherFolder here as the web host; these tests read only the server rows, so
// no request to it is checked.
const QString NoHost = QStringLiteral("http://127.0.0.1:1");
// Ends with CRLF inside the [main] section, so withRefreshRate can append one more key and it
// still lands in [main].
const QByteArray PlainSettings = "[main]\r\nInstalled=1\r\nAtRevision=0\r\nCreateBackup=0\r\nHelpHint=0\r\n";
const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);

// The game servers of one host: listening on the given ports, closed on the others.
class GameHost
{
public:
    // Listens on each listed port at the given loopback address; a failed listen aborts the whole
    // run, because the expected Online rows would then be wrong. Each test builds its GameHost
    // before its window, so the variable already names this address when the window is made.
    GameHost(const QString &address, std::initializer_list<quint16> open)
    {
        for (const quint16 port : open) {
            auto *server = new QTcpServer;
            m_servers.emplace_back(server);
            if (!server->listen(QHostAddress(address), port))
                qFatal("cannot listen on %s:%u", qPrintable(address), port);
        }
        qputenv("KESTREL_GAME_SERVER_HOST", address.toLatin1());
    }
    // The body only unsets the variable; the servers close afterwards, when m_servers is
    // destroyed.
    ~GameHost() { qunsetenv("KESTREL_GAME_SERVER_HOST"); }

private:
    // Owns the listeners, so the ports stay open exactly as long as the GameHost lives.
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
};

struct Row
{
    QString text;
    QColor colour;
};

// ensurePolished makes sure any style sheet has been applied to the palette before the foreground
// colour is read from it.
Row row(const TFUpdater &window, const char *value)
{
    QLabel *label = control<QLabel>(window, value);
    label->ensurePolished();
    return {label->text(), label->palette().color(label->foregroundRole())};
}

// Colour is ignored when the text is empty, so a blank row equals any blank row: {"", Red} == {"",
// Lime}, while {"Online", Red} differs from Online.
bool operator==(const Row &a, const Row &b)
{
    return a.text == b.text && (a.text.isEmpty() || a.colour == b.colour);
}

// QTest finds this overload by argument-dependent lookup and uses it to print a failed Row
// comparison, e.g. "Online #00ff00".
char *toString(const Row &row)
{
    return QTest::toString(row.text + u' ' + row.colour.name());
}

// PvP and login server up, x7 closed.
const Row Online{QStringLiteral("Online"), Lime};
const Row Offline{QStringLiteral("Offline"), Red};

// Takes the first ServerStatusMonitor child; without one the run aborts.
ServerStatusMonitor *monitor(const TFUpdater &window)
{
    auto *found = window.findChild<ServerStatusMonitor *>();
    if (!found)
        qFatal("no status monitor");
    return found;
}

// withRefreshRate(20) yields PlainSettings followed by "StatisticsRefreshRate=20\r\n".
QByteArray withRefreshRate(int seconds)
{
    return PlainSettings + "StatisticsRefreshRate=" + QByteArray::number(seconds) + "\r\n";
}

} // namespace

class StatusRowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Message boxes are recorded into m_boxes instead of being shown, so a test never blocks on
    // one.
    void init() { MessageBoxes::setTestRecorder(&m_boxes); }
    // A test fails afterwards if any box was recorded during it.
    void cleanup()
    {
        MessageBoxes::setTestRecorder(nullptr);
        QVERIFY(m_boxes.isEmpty());
    }
    void refreshButtonEmptiesThenFills();
    void timerTick_data();
    void timerTick();
    void refreshDuringAPassIsDropped();

private:
    QStringList m_boxes;
};

// The rows start blank and a click on ImgBtn7 fills them. Only sLabel2 is waited for, because the
// other rows are expected to be set by the time it is. The test waits for the pass to end before
// the second click, since a click during a pass is dropped. The second click blanks the rows at
// once, before its pass answers.
void StatusRowsTest::refreshButtonEmptiesThenFills()
{
    GameHost host(QStringLiteral("127.0.0.5"), {7778, 2106});
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    for (const char *value : {"sLabel4", "sLabel3", "sLabel2"})
        QCOMPARE(row(window, value).text, QString());

    QTest::mouseClick(control(window, "ImgBtn7"), Qt::LeftButton);
    QTRY_COMPARE(row(window, "sLabel2"), Online);
    QCOMPARE(row(window, "sLabel4"), Online);
    QCOMPARE(row(window, "sLabel3"), Offline);
    QTRY_VERIFY(!monitor(window)->isPassRunning());

    QTest::mouseClick(control(window, "ImgBtn7"), Qt::LeftButton);
    for (const char *value : {"sLabel4", "sLabel3", "sLabel2"})
        QCOMPARE(row(window, value).text, QString());
    QTRY_COMPARE(row(window, "sLabel2"), Online);
    QCOMPARE(row(window, "sLabel4"), Online);
    QCOMPARE(row(window, "sLabel3"), Offline);
    QCOMPARE(row(window, "sLabel5").text, QString());
}

void StatusRowsTest::timerTick_data()
{
    // 19 and 20 sit on either side of the threshold between a rate that stops the timer and one
    // that keeps refreshing.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("passes");

    QTest::newRow("19 s: stops at the first tick") << 19 << false;
    QTest::newRow("20 s: a pass on each tick") << 20 << true;
}

void StatusRowsTest::timerTick()
{
    QFETCH(int, seconds);
    QFETCH(bool, passes);

    GameHost host(QStringLiteral("127.0.0.6"), {7778, 2106});
    LauncherFolder folder(withRefreshRate(seconds), NoHost);
    TFUpdater window(folder.settingsPath());
    QTimer *timer = control<QTimer>(window, "ServiceStatusUpdate");
    QCOMPARE(timer->interval(), seconds * 1000);
    QVERIFY(timer->isActive());

    // Emits the timer's signal immediately instead of waiting the full interval, so one tick can
    // be checked synchronously.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(timer->isActive(), passes);
    // At 20 s the tick starts a pass at once; at 19 s it stops the timer and starts nothing, so
    // the rows stay blank.
    QCOMPARE(monitor(window)->isPassRunning(), passes);
    if (!passes) {
        QCOMPARE(row(window, "sLabel4").text, QString());
        return;
    }
    QTRY_COMPARE(row(window, "sLabel2"), Online);
    QCOMPARE(row(window, "sLabel3"), Offline);
    QCOMPARE(row(window, "sLabel4"), Online);
}

void StatusRowsTest::refreshDuringAPassIsDropped()
{
    // The PvP row answers at once; the x7 row holds the pass until its connection times out.
    GameHost host(QStringLiteral("127.0.0.7"), {7778, 2106});
    // Gives the third port an address that accepts the connection, unlike the closed port in the
    // other tests.
    SilentListener silent("127.0.0.7", 7777);
    QVERIFY(silent.ok());
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    // 1500 is set before the click and is well under the 10000 ms wait below, so the held row ends
    // within that wait.
    monitor(window)->setConnectTimeout(1500);

    QTest::mouseClick(control(window, "ImgBtn7"), Qt::LeftButton);
    QTRY_COMPARE(row(window, "sLabel4"), Online);
    QVERIFY(monitor(window)->isPassRunning());
    // Emptying now would leave the PvP row blank until the next pass.
    QTest::mouseClick(control(window, "ImgBtn7"), Qt::LeftButton);
    // Checked right after the click: the dropped refresh must not blank a row that the running
    // pass has already filled.
    QCOMPARE(row(window, "sLabel4"), Online);
    QTRY_COMPARE_WITH_TIMEOUT(row(window, "sLabel2"), Online, 10000);
    QCOMPARE(row(window, "sLabel3"), Offline);
    QVERIFY(!monitor(window)->isPassRunning());
}

QTEST_MAIN(StatusRowsTest)
#include "tst_statusrows.moc"
