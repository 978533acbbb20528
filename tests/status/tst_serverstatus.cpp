// Server status passes against real listeners on their own loopback addresses.

#include "SilentListener.h"
#include "ui/ServerStatusMonitor.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

using Results = QList<std::pair<quint16, bool>>;

// Collects every probed row of one pass in arrival order and waits for passFinished. The handler
// and the spy are attached before startPass, so a signal sent early is still caught. An empty list
// comes back when startPass refuses or the pass outlasts timeoutMs, which makes the caller's
// comparison fail instead of hanging.
Results runPass(ServerStatusMonitor &monitor, const QString &host, int timeoutMs = 60000)
{
    Results results;
    QObject::connect(&monitor, &ServerStatusMonitor::probed, &monitor, [&results](quint16 port, bool online) {
        results.append({port, online});
    });
    QSignalSpy finished(&monitor, &ServerStatusMonitor::passFinished);
    if (!monitor.startPass(host) || !finished.wait(timeoutMs))
        return {};
    return results;
}

} // namespace

class ServerStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsInPassOrder();
    void unresolvableHostIsOffline();
    void onePassAtATime();
    void silentHostKeepsTheLoopRunning();
};

void ServerStatusTest::rowsInPassOrder()
{
    // A loopback address of its own keeps these listeners apart from the addresses the other cases
    // use.
    const QHostAddress address(QStringLiteral("127.0.0.2"));
    QTcpServer login, x7;
    QVERIFY(login.listen(address, 2106));
    QVERIFY(x7.listen(address, 7777));
    ServerStatusMonitor monitor;
    const Results results = runPass(monitor, address.toString());
    // Rows arrive as 7778, 7777, 2106. Only 7778 has no listener here, so it alone is offline.
    QCOMPARE(results, (Results{{7778, false}, {7777, true}, {2106, true}}));
    QVERIFY(!monitor.isPassRunning());
}

void ServerStatusTest::unresolvableHostIsOffline()
{
    ServerStatusMonitor monitor;
    // The reserved ".invalid" domain never resolves, so every row reports offline.
    QCOMPARE(runPass(monitor, QStringLiteral("no-such-host.invalid")),
             (Results{{7778, false}, {7777, false}, {2106, false}}));
}

void ServerStatusTest::onePassAtATime()
{
    // The silent 7778 makes the first probe wait out the 1500 ms timeout. The pass is therefore
    // still running when the second startPass is tried and refused.
    SilentListener silent("127.0.0.3", 7778);
    QVERIFY(silent.ok());
    ServerStatusMonitor monitor;
    monitor.setConnectTimeout(1500);
    QSignalSpy finished(&monitor, &ServerStatusMonitor::passFinished);
    QVERIFY(monitor.startPass(QStringLiteral("127.0.0.3")));
    QVERIFY(!monitor.startPass(QStringLiteral("127.0.0.3")));
    QVERIFY(finished.wait(20000));
    // Once passFinished has fired, a new pass is accepted again.
    QVERIFY(monitor.startPass(QStringLiteral("127.0.0.3")));
    QVERIFY(finished.wait(20000));
}

void ServerStatusTest::silentHostKeepsTheLoopRunning()
{
    SilentListener silent("127.0.0.4", 7778);
    QVERIFY(silent.ok());
    ServerStatusMonitor monitor;
    monitor.setConnectTimeout(1500);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // Ticks every 50 ms on this thread. The pass lasts at least the 1500 ms timeout, so 10 ticks
    // (500 ms) show that this thread's event loop kept running.
    ticker.start(50);
    const Results results = runPass(monitor, QStringLiteral("127.0.0.4"));
    // The silent row waited out its timeout on the worker while this thread kept serving its timer.
    QCOMPARE(results, (Results{{7778, false}, {7777, false}, {2106, false}}));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

QTEST_GUILESS_MAIN(ServerStatusTest)
#include "tst_serverstatus.moc"
