#include "app/SingleInstance.h"

#include <QLocalSocket>

namespace {
const QByteArray ActivateRequest = QByteArrayLiteral("activate\n");
constexpr int ChannelTimeoutMs = 2000;
} // namespace

SingleInstance::SingleInstance(QString channelName, QObject *parent)
    : QObject(parent), m_channelName(std::move(channelName))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Anything but the one request is ignored: the channel is the user's own.
                if (peer->readAll().startsWith(ActivateRequest))
                    emit activationRequested();
                peer->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::activateRunning()
{
    QLocalSocket socket;
    socket.connectToServer(m_channelName);
    if (!socket.waitForConnected(ChannelTimeoutMs))
        return false;
    socket.write(ActivateRequest);
    socket.waitForBytesWritten(ChannelTimeoutMs);
    socket.waitForDisconnected(ChannelTimeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    // Only the user may connect; a channel left by a crashed launcher is taken over.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_channelName))
        return true;
    QLocalServer::removeServer(m_channelName);
    return m_server.listen(m_channelName);
}
