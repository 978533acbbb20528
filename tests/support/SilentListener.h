#pragma once
// A listener that never accepts and whose queue is full: further connection attempts get no
// answer at all, as from a host behind a filter. Loopback addresses only.

#include <QTcpSocket>
#include <memory>
#include <vector>

class SilentListener
{
public:
    SilentListener(const char *address, quint16 port);
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};
