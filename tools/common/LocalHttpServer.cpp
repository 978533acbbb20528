/*
 * Serves HTTP/1.1 over a QTcpServer, one request per connection. Bytes from each socket gather in
 * a per-socket property until takeRequest cuts out a full request. serve then records it and asks
 * answer for a response, and send writes that response and closes the connection. answer prefers a
 * handler registered for the exact decoded path, whatever the method, and otherwise reads a file
 * below the root for GET and HEAD. The handler table, the root and the pacing settings are read
 * when each request is answered, so changes apply to later requests on any connection.
 */
#include "LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Only limits bytes received before a blank line ends the head; once the head is complete its size
// is not checked again.
constexpr qsizetype MaxHeaderBytes = 64 * 1024;
// Bound on the declared Content-Length, checked before waiting for the body, so a larger claim is
// refused at once.
constexpr qsizetype MaxBodyBytes = 8 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        // A status not listed here, such as a handler's 500, still gets a well-formed status line
        // with this generic phrase.
        return "Status";
    }
}

// Parses one complete request from the front of buffer; false while more bytes are needed.
bool takeRequest(QByteArray *buffer, HttpRequest *request, bool *malformed)
{
    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        *malformed = buffer->size() > MaxHeaderBytes;
        return false;
    }
    // Splitting on \n and then trimming each piece drops the \r of CRLF line ends.
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // The request line must hold method, target and version; the version is read no further.
    if (first.size() < 3) {
        *malformed = true;
        return false;
    }
    request->method = first[0];
    const QByteArray target = first[1];
    const qsizetype question = target.indexOf('?');
    // Only the path is percent-decoded and the query stays raw: "/a%20b?x=1" gives path "/a b" and
    // query "x=1".
    request->path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    request->query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or starting with one, are skipped; a repeated name keeps its last
        // value because QMap::insert replaces.
        if (colon > 0)
            request->headers.insert(lines[i].left(colon).trimmed().toLower(),
                                    lines[i].mid(colon + 1).trimmed());
    }
    bool ok = true;
    // A missing header means an empty body; a non-number, negative or oversized length makes the
    // request malformed.
    const qsizetype length = request->headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || length < 0 || length > MaxBodyBytes) {
        *malformed = true;
        return false;
    }
    // The body follows the 4 separator bytes: with headerEnd 40 and length 10, 54 bytes must be
    // present, the body is bytes 44 to 53, and all 54 are removed from the buffer.
    if (buffer->size() < headerEnd + 4 + length)
        return false;
    request->body = buffer->mid(headerEnd + 4, length);
    buffer->remove(0, headerEnd + 4 + length);
    return true;
}

} // namespace

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one signal can stand for several.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Whichever side closes, the socket frees itself once it disconnects.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // Partial bytes from earlier signals live in the socket's dynamic property, so
                // each connection keeps its own buffer without a side table.
                QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
                HttpRequest request;
                bool malformed = false;
                if (takeRequest(&buffer, &request, &malformed)) {
                    socket->setProperty("buffer", QByteArray());
                    serve(socket, request);
                } else if (malformed) {
                    // A malformed request is answered with 400 and never reaches serve, so it is
                    // not recorded.
                    send(socket, HttpResponse{400, "text/plain", "bad request\n", {}}, false);
                } else {
                    socket->setProperty("buffer", buffer);
                }
            });
        }
    });
}

bool LocalHttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QString LocalHttpServer::baseUrl() const
{
    // Reads the bound address and port, so after listen with port 0 it shows the port actually
    // chosen.
    return QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(m_server.serverPort());
}

void LocalHttpServer::setAnswer(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    // Body and type are captured by value; a later call for the same path replaces this handler.
    setHandler(path, [body, contentType](const HttpRequest &) {
        return HttpResponse{200, contentType, body, {}};
    });
}

void LocalHttpServer::setHandler(const QString &path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

void LocalHttpServer::removeRoute(const QString &path)
{
    // Without a route the path falls back to a file under the root.
    m_handlers.remove(path);
}

void LocalHttpServer::setPacing(int chunkBytes, int pauseMs)
{
    m_chunkBytes = chunkBytes;
    m_pauseMs = pauseMs;
}

QStringList LocalHttpServer::requestedPaths() const
{
    QStringList paths;
    for (const HttpRequest &request : m_requests)
        paths << request.path;
    return paths;
}

QByteArray LocalHttpServer::contentTypeFor(const QString &fileName)
{
    // Only the last suffix counts, case-insensitively: "Page.HTML" is html, while "a.tar.gz" falls
    // to octet-stream.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("css"))
        return "text/css";
    if (suffix == QLatin1String("js"))
        return "application/javascript";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    if (suffix == QLatin1String("ini") || suffix == QLatin1String("txt") || suffix == QLatin1String("lng"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

HttpResponse LocalHttpServer::answer(const HttpRequest &request) const
{
    // A handler takes the request whatever its method, so 405 applies only to file serving.
    if (const auto handler = m_handlers.constFind(request.path); handler != m_handlers.constEnd())
        return (*handler)(request);
    if (request.method != "GET" && request.method != "HEAD")
        return {405, "text/plain", "method not allowed\n", {}};
    if (m_root.isEmpty())
        return {404, "text/plain", "not found\n", {}};
    // Clean the path first so that ".." can never climb out of the root.
    const QString relative = QDir::cleanPath(QStringLiteral("/") + request.path);
    QString local = QDir(m_root).filePath(relative.mid(1));
    // A folder answers with its index.html, and the content type below follows that file name.
    if (QFileInfo(local).isDir())
        local = QDir(local).filePath(QStringLiteral("index.html"));
    QFile file(local);
    if (!QFileInfo(local).isFile() || !file.open(QIODevice::ReadOnly))
        return {404, "text/plain", "not found\n", {}};
    return {200, contentTypeFor(local), file.readAll(), {}};
}

void LocalHttpServer::serve(QTcpSocket *socket, const HttpRequest &request)
{
    m_requests.append(request);
    // The request is logged before it is answered; HEAD gets the same status and headers as GET,
    // without the body.
    send(socket, answer(request), request.method == "HEAD");
}

void LocalHttpServer::send(QTcpSocket *socket, const HttpResponse &response, bool headOnly)
{
    // Content-Length always gives the full body size, even for HEAD where no body follows, and
    // every response closes the connection.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\nContent-Type: " + response.contentType +
                      "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    for (const auto &[name, value] : response.extraHeaders)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    const QByteArray body = headOnly ? QByteArray() : response.body;
    // Pacing is off at zero or below, and a body no longer than one piece goes out in a single
    // write.
    if (m_chunkBytes <= 0 || body.size() <= m_chunkBytes) {
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    // Paced delivery: one piece per timer tick until the body is out or the peer went away.
    QPointer<QTcpSocket> guarded(socket);
    // The lambda is not mutable, so the running offset lives in shared storage that every timeout
    // updates.
    auto offset = std::make_shared<qsizetype>(0);
    // Parented to the socket, the timer is deleted together with it.
    auto timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [guarded, body, offset, timer, chunk = m_chunkBytes] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        // With chunk 1000 and a 2500-byte body the ticks write bytes 0-999, 1000-1999 and
        // 2000-2499, since mid clamps the last piece; the offset then reaches 3000 and the
        // connection is closed.
        guarded->write(body.mid(*offset, chunk));
        *offset += chunk;
        if (*offset >= body.size()) {
            timer->stop();
            guarded->disconnectFromHost();
        }
    });
    // The first piece goes out only after one pause.
    timer->start(m_pauseMs);
}
