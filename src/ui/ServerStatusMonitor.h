#pragma once
// Probes the login and game servers off the user-interface thread, one pass at a time, and
// reports each row as soon as its probe has ended. Knows nothing of labels.

#include <QMutex>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class ServerStatusMonitor : public QObject
{
    Q_OBJECT

public:
    // The rows of one pass, in probing order: PvP server, x7 server, login server.
    static constexpr std::array<quint16, 3> PassPorts{7778, 7777, 2106};
    static constexpr int DefaultConnectTimeoutMs = 10000;

    explicit ServerStatusMonitor(QObject *parent = nullptr);
    ~ServerStatusMonitor() override;

    void setConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }

    // Starts a pass against host; false (and nothing starts) while a pass is still running.
    bool startPass(const QString &host);
    bool isPassRunning() const { return m_passRunning; }

    // One connection test: a dotted IPv4 address is used as it is, a name is resolved first.
    static bool ProbeServer(const QString &host, quint16 port, int connectTimeoutMs,
                            const std::function<bool()> &cancelled = {});

signals:
    void probed(quint16 port, bool online);
    void passFinished();

private:
    // Shared with the worker so that a pass outliving the monitor reports to nobody.
    struct Link
    {
        QMutex mutex;
        ServerStatusMonitor *monitor = nullptr;
    };
    std::shared_ptr<Link> m_link;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    bool m_passRunning = false;
};
