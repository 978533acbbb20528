#include "ui/ServerStatusMonitor.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// How often a waiting probe looks whether its window is gone.
constexpr int CancelCheckMs = 100;

QHostAddress resolve(const QString &host)
{
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address;
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress &candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            return candidate;
    }
    return {};
}

} // namespace

ServerStatusMonitor::ServerStatusMonitor(QObject *parent) : QObject(parent), m_link(std::make_shared<Link>())
{
    m_link->monitor = this;
}

ServerStatusMonitor::~ServerStatusMonitor()
{
    QMutexLocker lock(&m_link->mutex);
    m_link->monitor = nullptr;
}

bool ServerStatusMonitor::ProbeServer(const QString &host, quint16 port, int connectTimeoutMs,
                                      const std::function<bool()> &cancelled)
{
    const QHostAddress address = resolve(host);
    if (address.isNull())
        return false;
    // Waited for in a local loop: a blocking wait gives up its socket at the first time-out, and
    // the loop lets a closing window end the wait early.
    QTcpSocket socket;
    QEventLoop loop;
    bool online = false;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        online = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer cancelCheck;
    QObject::connect(&cancelCheck, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled())
            loop.quit();
    });
    socket.connectToHost(address, port);
    deadline.start(connectTimeoutMs);
    cancelCheck.start(CancelCheckMs);
    if (socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    socket.abort();
    return online;
}

bool ServerStatusMonitor::startPass(const QString &host)
{
    if (m_passRunning)
        return false;
    m_passRunning = true;
    const std::shared_ptr<Link> link = m_link;
    const int timeout = m_connectTimeoutMs;
    QThread *worker = QThread::create([link, host, timeout] {
        const auto ownerGone = [link] {
            QMutexLocker lock(&link->mutex);
            return link->monitor == nullptr;
        };
        // Results are posted while the lock is held, so the monitor cannot vanish in between;
        // a posted call to a monitor destroyed later is dropped with it.
        const auto report = [link](auto &&apply) {
            QMutexLocker lock(&link->mutex);
            if (ServerStatusMonitor *monitor = link->monitor)
                QMetaObject::invokeMethod(
                    monitor, [monitor, apply] { apply(monitor); }, Qt::QueuedConnection);
        };
        for (const quint16 port : PassPorts) {
            if (ownerGone())
                return;
            const bool online = ProbeServer(host, port, timeout, ownerGone);
            report([port, online](ServerStatusMonitor *monitor) { emit monitor->probed(port, online); });
        }
        report([](ServerStatusMonitor *monitor) {
            monitor->m_passRunning = false;
            emit monitor->passFinished();
        });
    });
    worker->setObjectName(QStringLiteral("kestrel-status"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}
