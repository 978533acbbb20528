#include "DevServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

const QString DefaultPages = QStringLiteral(":/devserver-web");
const QString ControlPath = QStringLiteral("/selfupdate/Kestrel.ini");

// The section name the launcher of this build reads: "linux-x86_64", "windows-i386", ...
QString platformSection()
{
#ifdef Q_OS_WIN
    // On Windows the prefix is fixed text; elsewhere it is the kernel type QSysInfo reports.
    return u"windows-"_qs + QSysInfo::buildCpuArchitecture();
#else
    return QSysInfo::kernelType() + u'-' + QSysInfo::buildCpuArchitecture();
#endif
}

} // namespace

// These are the same three ports main's help text names, and listen opens each of them in this
// order.
const QList<quint16> DevServer::GamePorts = {2106, 7777, 7778};

DevServer::DevServer(const QString &root, QObject *parent) : QObject(parent), m_root(root)
{
    m_http.setRoot(root);
    // A control file placed in the root wins, so that a real self-update can be tried.
    m_http.setHandler(ControlPath, [root](const HttpRequest &) {
        QFile placed(root + ControlPath);
        // The file is read on every request, so placing or removing it takes effect without a
        // restart; when it cannot be opened, the generated control file is sent instead.
        const QByteArray body = placed.open(QIODevice::ReadOnly) ? placed.readAll() : noNewerBuildControl();
        return HttpResponse{200, "text/plain; charset=utf-8", body, {}};
    });
}

QByteArray DevServer::noNewerBuildControl()
{
    // Produces "[linux-x86_64]\r\nVersion=" followed by this build's version and CRLF, so the
    // newest version on offer equals the running one.
    return (u'[' + platformSection() + u"]\r\nVersion="_qs + QStringLiteral(KESTREL_VERSION) + u"\r\n"_qs)
        .toUtf8();
}

QString DevServer::prepareRoot()
{
    if (!QDir().mkpath(m_root))
        return QStringLiteral("cannot create %1").arg(m_root);
    QDirIterator it(DefaultPages, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString page = it.next();
        const QString target = QDir(m_root).filePath(QDir(DefaultPages).relativeFilePath(page));
        // Files already in the root are kept, so edits survive restarts; the first file that
        // cannot be written ends the run and is named in the error.
        if (QFileInfo::exists(target))
            continue;
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(page, target))
            return QStringLiteral("cannot write %1").arg(target);
        // Copies out of the resources are read-only; the admin may want to edit them.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
    return {};
}

QString DevServer::listen(const QHostAddress &address, quint16 httpPort)
{
    if (!m_http.listen(address, httpPort))
        return QStringLiteral("cannot serve HTTP on %1 port %2: it is taken or the address is not this "
                              "machine's")
            .arg(address.toString())
            .arg(httpPort);
    for (const quint16 port : GamePorts) {
        auto *server = new QTcpServer(this);
        // Each server is parented to this object and freed with it; the error text carries the
        // socket layer's reason.
        if (!server->listen(address, port))
            return QStringLiteral("cannot listen on %1 port %2: %3")
                .arg(address.toString())
                .arg(port)
                .arg(server->errorString());
        // The launcher only asks whether a connection is accepted; nothing is exchanged.
        connect(server, &QTcpServer::newConnection, server, [server] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
        m_gameServers << server;
    }
    return {};
}
