/*
 * The refresh timer and the refresh button both start a monitor pass against GameServerHost. Each
 * probed result reaches ShowResult, which finds the row whose port sits at the same index of
 * PassPorts, then colours and labels that row.
 */
#include "ui/ServerStatusRows.h"

#include "settings/Endpoints.h"
#include "ui/ServerStatusMonitor.h"
#include "ui/TFUpdater.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

namespace {

const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);

} // namespace

ServerStatusRows::ServerStatusRows(QTimer *serviceStatusUpdate, QAbstractButton *imgBtn7,
                                   const std::array<QLabel *, 3> &values, QObject *parent)
    : QObject(parent), m_serviceStatusUpdate(serviceStatusUpdate), m_values(values),
      m_monitor(new ServerStatusMonitor(this))
{
    connect(m_serviceStatusUpdate, &QTimer::timeout, this, &ServerStatusRows::ServiceStatusUpdateTimer);
    connect(imgBtn7, &QAbstractButton::clicked, this, &ServerStatusRows::ImgBtn7Click);
    connect(m_monitor, &ServerStatusMonitor::probed, this, &ServerStatusRows::ShowResult);
}

void ServerStatusRows::ServiceStatusUpdateTimer()
{
    // Short periods end the refresh instead of probing. An interval of 10000 ms stops the timer at
    // its first tick, while 60000 probes on every tick.
    if (m_serviceStatusUpdate->interval() <= TimerThresholdMs) {
        m_serviceStatusUpdate->stop();
        return;
    }
    StatusPass();
}

void ServerStatusRows::ImgBtn7Click()
{
    // Emptied labels would stay empty where the running pass has already reported.
    if (m_monitor->isPassRunning())
        return;
    for (QLabel *value : m_values)
        value->clear();
    StatusPass();
}

void ServerStatusRows::StatusPass()
{
    m_monitor->startPass(GameServerHost());
}

void ServerStatusRows::ShowResult(quint16 port, bool online)
{
    // A port outside PassPorts changes no label.
    for (std::size_t row = 0; row < m_values.size(); ++row) {
        if (ServerStatusMonitor::PassPorts[row] != port)
            continue;
        TFUpdater::SetFontColor(m_values[row], online ? Lime : Red);
        m_values[row]->setText(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
    }
}
