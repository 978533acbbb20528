#pragma once
// Local stand-ins for the project's servers: the web root over HTTP (update sources, news
// pages, the self-update control file) and the game ports, which accept and close connections.

#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

class DevServer : public QObject
{
    Q_OBJECT

public:
    static const QList<quint16> GamePorts;

    explicit DevServer(const QString &root, QObject *parent = nullptr);

    // Copies the default pages into the root where they are missing; the error text or empty.
    QString prepareRoot();
    // Port 0 picks a free HTTP port; the error text, or empty when every port listens.
    QString listen(const QHostAddress &address, quint16 httpPort);
    QString baseUrl() const { return m_http.baseUrl(); }

    // The control file that tells this build's launcher that no newer build exists.
    static QByteArray noNewerBuildControl();

private:
    QString m_root;
    LocalHttpServer m_http;
    QList<QTcpServer *> m_gameServers;
};
