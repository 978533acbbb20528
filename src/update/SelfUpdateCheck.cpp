/*
 * Drives one self-update run as a chain of network callbacks: start fetches the control file,
 * controlFileFinished reads this platform's section and validates its keys, startDownload streams
 * the build into a QSaveFile beside the executable, buildFinished checks its size and SHA-1, and
 * install writes and starts the replacement script. m_reply holds the single transfer in flight.
 * m_running blocks a second start until the run ends through fail or a final status. Each step
 * reports a status code in the order it is reached.
 */
#include "update/SelfUpdateCheck.h"

#include "settings/Endpoints.h"
#include "update/ReplacementScript.h"
#include "util/FileDigest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>

namespace {

// The control file is buffered whole before it is parsed, so the first cap limits what may pile
// up. The second caps a build at 512 MiB, whatever size the control file states.
constexpr qint64 MaxControlFileBytes = 64 * 1024;
constexpr qint64 MaxBuildBytes = 512 * 1024 * 1024;
// With setTransferTimeout, a transfer that moves no data for 30 s is aborted.
constexpr int TransferTimeoutMs = 30000;

// Set on a reply this class aborted itself: too large, or its bytes could not be stored.
const char *const RefusedProperty = "refusedLocally";

// Caches are bypassed for both loading and saving, so a stale control file or build is never
// served. NoLessSafeRedirectPolicy refuses a redirect from https to http, and at most 5 redirects
// are followed.
QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("TWebUpdate"));
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(TransferTimeoutMs);
    return request;
}

// Accepts dot-separated groups of 1 to 9 digits, such as "2.10.3". Nine digits keep each group
// well inside qulonglong for CompareVersions.
bool isVersion(const QString &text)
{
    static const QRegularExpression Pattern(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    return Pattern.match(text).hasMatch();
}

// Reads the keys of one section (names case-blind, first occurrence wins). False when the bytes
// are not a settings-style UTF-8 text at all, such as an error page.
bool readSection(const QByteArray &bytes, const QString &section, bool *found,
                 QHash<QString, QString> *values)
{
    // Stateless decoding also counts a truncated trailing sequence as an error, so a binary or
    // foreign-encoded reply is rejected.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    *found = false;
    bool inSection = false;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Each header re-decides inSection, so keys after a later header for another section
            // are ignored. found records whether the wanted header appeared at all, even if it has
            // no keys.
            inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            *found = *found || inSection;
            continue;
        }
        // A line with no "=" or with an empty key, in any section, marks the whole text as not a
        // settings file.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            return false;
        const QString key = line.left(equals).trimmed().toLower();
        if (inSection && !values->contains(key))
            values->insert(key, line.mid(equals + 1).trimmed());
    }
    return true;
}

} // namespace

QUrl SelfUpdateCheck::DefaultControlUrl()
{
    return QUrl(ServiceWebHost() + QStringLiteral("/selfupdate/Kestrel.ini"));
}

QString SelfUpdateCheck::BuiltVersion()
{
    return QStringLiteral(KESTREL_VERSION);
}

// The architecture is the build's, not the host's. For example, a 32-bit build reporting "winnt"
// asks for "windows-i386" even on a 64-bit system.
QString SelfUpdateCheck::PlatformSection()
{
    QString system = QSysInfo::kernelType();
    if (system == QLatin1String("winnt"))
        system = QStringLiteral("windows");
    return system + u'-' + QSysInfo::buildCpuArchitecture();
}

// Missing or non-numeric parts read as 0. "1.2" against "1.10" compares 2 with 10 and gives -1;
// "1.0" against "1" gives 0.
int SelfUpdateCheck::CompareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qulonglong x = left.value(i).toULongLong();
        const qulonglong y = right.value(i).toULongLong();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

SelfUpdateCheck::SelfUpdateCheck(const QUrl &controlUrl, const QString &runningVersion,
                                 const QString &executablePath, QObject *parent)
    : QObject(parent), m_controlUrl(controlUrl), m_runningVersion(runningVersion),
      m_executablePath(executablePath), m_launcherPid(QCoreApplication::applicationPid()),
      m_network(new QNetworkAccessManager(this))
{}

// Disconnecting first keeps the finished signal that abort raises from reaching a handler on an
// object being destroyed.
SelfUpdateCheck::~SelfUpdateCheck()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void SelfUpdateCheck::start()
{
    if (m_running)
        return;
    m_running = true;
    // The replacement script is later written into the current folder, so it is set to the
    // launcher's folder here.
    QDir::setCurrent(QFileInfo(m_executablePath).absolutePath());

    emit status(QStringLiteral("Checking for a new version"), CheckingControlFile, 0);
    m_reply = m_network->get(makeRequest(m_controlUrl));
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // The reply is not read until it finishes, so its buffer holds the whole body so far.
        // Going past 64 KiB marks the reply refused before aborting it.
        if (m_reply->bytesAvailable() > MaxControlFileBytes) {
            m_reply->setProperty(RefusedProperty, true);
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &SelfUpdateCheck::controlFileFinished);
}

void SelfUpdateCheck::controlFileFinished()
{
    QNetworkReply *reply = m_reply;
    reply->deleteLater();
    // Checked before error(), because abort also sets OperationCanceledError; this order reports
    // an oversized file as invalid rather than unreachable.
    if (reply->property(RefusedProperty).toBool())
        return fail(QStringLiteral("The update control file is too large"), ControlFileInvalid, 0);
    if (reply->error() != QNetworkReply::NoError)
        return fail(QStringLiteral("The update server is unreachable: ") + reply->errorString(),
                    ControlFileUnreachable, reply->error());

    bool found = false;
    QHash<QString, QString> values;
    if (!readSection(reply->readAll(), PlatformSection(), &found, &values))
        return fail(QStringLiteral("The update control file is invalid"), ControlFileInvalid, 0);
    const QString version = values.value(QStringLiteral("version"));
    // No section for this platform means no update rather than an error, but a section with a
    // malformed version is an error.
    if (found && !isVersion(version))
        return fail(QStringLiteral("The update control file has no valid version"), ControlFileInvalid, 0);
    // A listed version equal to or older than the running one ends the run as NoNewVersion.
    if (!found || CompareVersions(version, m_runningVersion) <= 0) {
        m_running = false;
        emit status(QStringLiteral("No new version found"), NoNewVersion, 0);
        return;
    }

    // A newer build: every key must be sound before a byte of it is fetched.
    const QUrl url = m_controlUrl.resolved(QUrl(values.value(QStringLiteral("url")), QUrl::StrictMode));
    // https is always accepted. http is accepted only when the control file itself was not fetched
    // over https, so an https control file cannot point at a plain http build.
    const bool schemeOk =
        url.scheme() == QLatin1String("https") ||
        (url.scheme() == QLatin1String("http") && m_controlUrl.scheme() != QLatin1String("https"));
    bool sizeOk = false;
    const qint64 size = values.value(QStringLiteral("size")).toLongLong(&sizeOk);
    const QString sha1 = values.value(QStringLiteral("sha1"));
    static const QRegularExpression Sha1Pattern(QStringLiteral("^[0-9A-Fa-f]{40}$"));
    if (values.value(QStringLiteral("url")).isEmpty() || !url.isValid() || !schemeOk || !sizeOk ||
        size <= 0 || size > MaxBuildBytes || !Sha1Pattern.match(sha1).hasMatch())
        return fail(QStringLiteral("The update control file describes no usable build"), ControlFileInvalid,
                    0);

    emit status(QStringLiteral("New version found: ") + version, NewVersionFound, 0);
    // Upper-cased to match the upper-case hex that FileSha1Hex returns.
    startDownload(url, size, sha1.toUpper());
}

void SelfUpdateCheck::startDownload(const QUrl &url, qint64 size, const QString &sha1)
{
    const QFileInfo executable(m_executablePath);
    // The name is checked before any download, so a build the script could not install is never
    // fetched.
    if (!IsPlainLauncherName(executable.fileName()))
        return fail(QStringLiteral("The launcher's file name cannot be replaced"), InstallFailed,
                    static_cast<int>(ScriptError::NameNotPlain));

    m_buildSize = size;
    m_buildSha1 = sha1;
    // QSaveFile writes to a temporary file, and only commit() places it at the .New path.
    m_newBuild = std::make_unique<QSaveFile>(executable.absoluteFilePath() + QStringLiteral(".New"));
    if (!m_newBuild->open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write ") + m_newBuild->fileName(), DownloadFailed, 0);

    m_reply = m_network->get(makeRequest(url));
    connect(m_reply, &QNetworkReply::readyRead, this, &SelfUpdateCheck::buildDataArrived);
    // The server's total is ignored: progress is measured against the size the control file
    // listed, clamped so it never exceeds it.
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            [this, name = executable.fileName()](qint64 done) {
                emit fileProgress(name, qMin(done, m_buildSize), m_buildSize);
            });
    connect(m_reply, &QNetworkReply::finished, this, &SelfUpdateCheck::buildFinished);
}

void SelfUpdateCheck::buildDataArrived()
{
    const QByteArray data = m_reply->readAll();
    // Bytes beyond the listed size abort the transfer. With size 1000 and 900 bytes written, a
    // 200-byte chunk gives 1100 > 1000.
    if (m_newBuild->pos() + data.size() > m_buildSize) {
        m_reply->setProperty(RefusedProperty, true);
        m_reply->abort();
        return;
    }
    if (m_newBuild->write(data) != data.size()) {
        m_reply->setProperty(RefusedProperty, true);
        m_reply->abort();
    }
}

void SelfUpdateCheck::buildFinished()
{
    QNetworkReply *reply = m_reply;
    reply->deleteLater();
    // Drains any bytes still buffered before the size is checked.
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0)
        buildDataArrived();
    const QString newPath = m_newBuild->fileName();
    const bool refused = reply->property(RefusedProperty).toBool();
    // The download counts as complete only with no network error, nothing refused and exactly the
    // listed size written. commit() runs last, so the .New file appears only then.
    const bool complete = reply->error() == QNetworkReply::NoError && !refused &&
                          m_newBuild->pos() == m_buildSize && m_newBuild->commit();
    if (!complete) {
        // Discards the temporary file, and the remove also clears any .New left at that path. A
        // refused transfer reports 0 rather than the OperationCanceledError its abort left behind.
        m_newBuild->cancelWriting();
        m_newBuild.reset();
        QFile::remove(newPath);
        return fail(QStringLiteral("The new version could not be downloaded"), DownloadFailed,
                    refused ? 0 : reply->error());
    }
    m_newBuild.reset();

    // Nothing runs unless the file on disk is the build the control file lists.
    const std::optional<QString> digest = FileSha1Hex(newPath);
    if (!digest || *digest != m_buildSha1) {
        QFile::remove(newPath);
        return fail(QStringLiteral("The new version's checksum does not match"), DigestMismatch, 0);
    }
    install();
}

void SelfUpdateCheck::install()
{
    emit status(QStringLiteral("Installing the new version"), Installing, 0);
    const QFileInfo executable(m_executablePath);
    // The script works in the current folder, which must still be the launcher's.
    QDir::setCurrent(executable.absolutePath());
    // Writing the script and starting it both use the current folder; the start is skipped if
    // writing failed.
    ScriptError error = WriteUpdateBatch(executable.fileName(), m_launcherPid);
    if (error == ScriptError::None)
        error = StartUpdateScript();
    if (error != ScriptError::None)
        return fail(QStringLiteral("The new version could not be installed"), InstallFailed,
                    static_cast<int>(error));
    // Cleared before restartRequested, which tells the launcher to quit.
    m_running = false;
    emit status(QStringLiteral("Restarting"), Restarting, 0);
    emit restartRequested();
}

// Clears m_running so that start() can begin a new run after any failure.
void SelfUpdateCheck::fail(const QString &text, int statusCode, int errorCode)
{
    m_running = false;
    emit status(text, statusCode, errorCode);
}
