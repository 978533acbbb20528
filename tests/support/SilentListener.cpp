/*
 * Binds a plain socket with a backlog of 0 and never accepts on it. Two filler connections then
 * take the queue's room, so later attempts on that address and port go unanswered. The destructor
 * closes the listening socket, and the fillers go with the object.
 */
#include "SilentListener.h"

#include <QHostAddress>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SilentListener::SilentListener(const char *address, quint16 port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &where.sin_addr);
    // A backlog of 0 holds one waiting connection; the fillers take the room that is left.
    m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0 && ::listen(m_fd, 0) == 0;
    // No fillers are made when bind or listen failed. A filler whose connect waits out 1000 ms is
    // kept anyway.
    for (int i = 0; m_ok && i < 2; ++i) {
        auto *filler = new QTcpSocket;
        filler->connectToHost(QHostAddress(QString::fromLatin1(address)), port);
        filler->waitForConnected(1000);
        m_fillers.emplace_back(filler);
    }
}

SilentListener::~SilentListener()
{
    ::close(m_fd);
}
