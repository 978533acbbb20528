#pragma once
// The three server rows of the main window: "Online" or "Offline" per row as each probe of a
// pass ends, passes on the refresh timer and on the refresh button.

#include <QObject>
#include <array>

class QAbstractButton;
class QLabel;
class QTimer;
class ServerStatusMonitor;

class ServerStatusRows : public QObject
{
    Q_OBJECT

public:
    // Periods up to this stop the refresh timer at its first tick.
    static constexpr int TimerThresholdMs = 19000;

    // values: the labels of the PvP server, the x7 server and the login server, in pass order.
    ServerStatusRows(QTimer *serviceStatusUpdate, QAbstractButton *imgBtn7,
                     const std::array<QLabel *, 3> &values, QObject *parent);

    void ServiceStatusUpdateTimer();
    void ImgBtn7Click();

private:
    // A request while a pass runs is dropped: that pass brings fresh values anyway.
    void StatusPass();
    void ShowResult(quint16 port, bool online);

    QTimer *m_serviceStatusUpdate;
    std::array<QLabel *, 3> m_values;
    ServerStatusMonitor *m_monitor;
};
