#pragma once
// A small HTTP/1.1 server for the local stand-ins of the project's web sites and for tests:
// static files under a root folder, fixed answers and handlers by path, a record of requests.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

struct HttpRequest
{
    QByteArray method;
    QString path; // decoded path without the query
    QByteArray query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
};

class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit LocalHttpServer(QObject *parent = nullptr);

    // Port 0 picks a free port; false when the address or port cannot be taken.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const; // "http://address:port"

    // Files below root answer GET requests; paths never leave the root.
    void setRoot(const QString &root) { m_root = root; }
    void setAnswer(const QString &path, const QByteArray &body,
                   const QByteArray &contentType = "application/octet-stream");
    void setHandler(const QString &path, Handler handler);
    void removeRoute(const QString &path);

    // Bodies go out in pieces of this size with this pause between them (0: all at once).
    void setPacing(int chunkBytes, int pauseMs);

    const QList<HttpRequest> &requests() const { return m_requests; }
    QStringList requestedPaths() const;

    static QByteArray contentTypeFor(const QString &fileName);

private:
    void serve(class QTcpSocket *socket, const HttpRequest &request);
    HttpResponse answer(const HttpRequest &request) const;
    void send(class QTcpSocket *socket, const HttpResponse &response, bool headOnly);

    QTcpServer m_server;
    QString m_root;
    QHash<QString, Handler> m_handlers;
    QList<HttpRequest> m_requests;
    int m_chunkBytes = 0;
    int m_pauseMs = 0;
};
