#include "update/GFilesThread.h"

#include "lang/TextMessages.h"
#include "platform/Platform.h"
#include "update/Bzip2Decoder.h"
#include "update/ClientPath.h"
#include "update/HostsMerge.h"
#include "update/ListFile.h"
#include "update/ReplacementScript.h"
#include "update/UpdateView.h"
#include "util/FileDigest.h"
#include "util/TextHelpers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <memory>

namespace {

const QString ListName = QStringLiteral("files.lst");
const QString PackedListName = QStringLiteral("files.lst.bz2");
const QString BackupName = QStringLiteral("backup");
const QString Fail = QStringLiteral("FAIL");
const QString NewBuildSuffix = QStringLiteral(".New");

// Bounds what a source can make the run hold or write for its list.
constexpr qint64 MaxListBytes = 64 * 1024 * 1024;
constexpr qint64 ReadBytes = 1024;
constexpr qsizetype InputChunkBytes = 131072;
constexpr qsizetype OutputBlockBytes = 65536;
// Keeps the network layer from buffering a whole large file ahead of the worker.
constexpr qint64 ReplyBufferBytes = 256 * 1024;
// A server that sends nothing for this long is taken as a broken connection.
constexpr int StallMs = 30000;

// A malformed list or an unusable client folder: the run ends at once, but cleanly. The note, when
// there is one, follows the run's error text.
struct RunError
{
    QString note;
};

struct ListSettings
{
    int Rev = 0;
    int ModHosts = 0;
};

int ListNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw RunError{};
    return value;
}

ListSettings ReadListSettings(const TListFile &list)
{
    const QString section = QStringLiteral("settings");
    return {ListNumber(list.GetKeyValue(section, QStringLiteral("Rev"))),
            ListNumber(list.GetKeyValue(section, QStringLiteral("ModHosts")))};
}

} // namespace

GFilesThread::GFilesThread(UpdateView *view, QObject *viewContext, QObject *parent)
    : QThread(parent), m_view(view), m_viewContext(viewContext),
      m_launcherPid(QCoreApplication::applicationPid())
{}

template<typename Call> void GFilesThread::HandOff(Call call)
{
    if (QThread::currentThread() == m_viewContext->thread())
        call();
    else
        QMetaObject::invokeMethod(m_viewContext, std::move(call), Qt::BlockingQueuedConnection);
}

void GFilesThread::ShowStatus()
{
    HandOff([view = m_view, text = STemp, size = FilesSize] { view->ShowStatus(text, size); });
}

void GFilesThread::ShowBalloon()
{
    HandOff([view = m_view, text = STemp] { view->ShowBalloon(text); });
}

void GFilesThread::SetGaugeMax()
{
    HandOff([view = m_view, gauge = CSwitch, maximum = LTemp] { view->SetGaugeMax(gauge, maximum); });
}

void GFilesThread::SetFileGauge()
{
    HandOff([view = m_view, position = LTemp] { view->SetFileGauge(position); });
}

void GFilesThread::SetTotalGauge()
{
    HandOff([view = m_view, position = LTemp] { view->SetTotalGauge(position); });
}

bool GFilesThread::StoreRevision()
{
    bool stored = false;
    HandOff([view = m_view, revision = CRevision, &stored] { stored = view->StoreRevision(revision); });
    return stored;
}

void GFilesThread::LockControls()
{
    HandOff([view = m_view] { view->LockControls(); });
}

void GFilesThread::UnlockControls()
{
    HandOff([view = m_view] { view->UnlockControls(); });
}

void GFilesThread::setPaused(bool paused)
{
    QMutexLocker lock(&m_pauseLock);
    m_paused = paused;
    if (!paused)
        m_resumed.wakeAll();
}

bool GFilesThread::isPaused() const
{
    QMutexLocker lock(&m_pauseLock);
    return m_paused;
}

void GFilesThread::WaitWhilePaused()
{
    // Nothing else is held here, so the view's thread never waits on a paused run.
    QMutexLocker lock(&m_pauseLock);
    m_held = m_paused;
    while (m_paused)
        m_resumed.wait(&m_pauseLock);
    m_held = false;
}

bool GFilesThread::isHeld() const
{
    QMutexLocker lock(&m_pauseLock);
    return m_held;
}

void GFilesThread::run()
{
    Execute();
}

void GFilesThread::Execute()
{
    if (isInterruptionRequested()) {
        m_outcome = Outcome::Stopped;
        return;
    }
    // Resolved once: every path the list names is checked against it, and an empty Dir refuses them all.
    const QString root = QFileInfo(QDir::currentPath()).canonicalFilePath();
    Dir = root.isEmpty() ? QString() : root + u'/';
    FilesSize = 0;
    FailedFiles = 0;
    m_stopped = false;
    m_outcome = Outcome::Failed;
    LockControls();

    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network = &network;

    STemp = Msg(QStringLiteral("rsDownloadTheUpdateList")) + u' ';
    ShowStatus();
    if (!UUrl.endsWith(u'/'))
        UUrl += u'/';

    QString listPath;
    try {
        listPath = ClientPathOrFail(ListName);
        if (FetchList(ClientPathOrFail(PackedListName), listPath))
            UpdateFromList(listPath);
    } catch (const RunError &error) {
        Abandon(listPath, error.note);
    } catch (const TListFile::ReadError &) {
        Abandon(listPath, {});
    }
    FilesToGet.clear();
    m_network = nullptr;

    ShowStatus();
    ShowBalloon();
    UnlockControls();
}

bool GFilesThread::FetchList(const QString &packedPath, const QString &listPath)
{
    if (!DownloadFile(FileUrl(ListName), packedPath, true, MaxListBytes)) {
        STemp = UpdateErrorText();
        QFile::remove(listPath);
        return false;
    }
    STemp.clear();
    ShowStatus();
    if (!ExtractFile(packedPath, listPath, {}, MaxListBytes)) {
        STemp = UpdateErrorText();
        ShowStatus();
        ShowBalloon();
        QFile::remove(listPath);
        return false;
    }
    return true;
}

void GFilesThread::UpdateFromList(const QString &listPath)
{
    FilesToGet.clear();
    const TListFile list(listPath);
    const ListSettings settings = ReadListSettings(list);
    const bool checkNormal = CForceCheck || CRevision < settings.Rev;
    const QStringList critical = list.GetFSection(QStringLiteral("files_critical"));
    const QStringList normal = checkNormal ? list.GetFSection(QStringLiteral("files_normal")) : QStringList();
    USelfParam = list.GetFSection(QStringLiteral("self")).constFirst();
    // A malformed line ends the run before anything in the folder or the hosts file has changed.
    RequireFileLines(critical);
    RequireFileLines(normal);
    RequireFileLines({USelfParam});

    if (settings.ModHosts == 1)
        MergeHosts(list.GetFSection(QStringLiteral("hosts")));
    if (USelfParam != Fail)
        UpdateSelf(USelfParam);
    CheckFiles(critical);
    if (checkNormal) {
        if (CBackup == 1)
            StartBackupFolder();
        CheckFiles(normal);
    }
    DownloadFiles();
    FilesToGet.clear();
    QFile::remove(listPath);

    STemp = FailedFiles == 0 ? CompletedText(false) : UpdateErrorText();
    bool revisionStored = true;
    // Recorded also after a failed file or a stop: the files of the list that did arrive are current.
    if (CRevision < settings.Rev) {
        CRevision = settings.Rev;
        revisionStored = StoreRevision();
        if (!revisionStored)
            STemp = UpdateErrorText();
    }
    if (!revisionStored)
        m_outcome = Outcome::Failed;
    else if (m_stopped)
        m_outcome = Outcome::Stopped;
    else
        m_outcome = FailedFiles == 0 ? Outcome::Completed : Outcome::FilesFailed;
}

void GFilesThread::MergeHosts(const QStringList &entries)
{
    const QString path = Platform::hostsFilePath();
    if (path.isEmpty())
        return;
    WaitWhilePaused();
    switch (MergeHostsFile(path, entries)) {
    case HostsFileResult::Unchanged:
        return;
    case HostsFileResult::Changed:
        STemp = Msg(QStringLiteral("rsHostAdd")) + u' ';
        ShowBalloon();
        ShowStatus();
        return;
    case HostsFileResult::ReadFailed:
    case HostsFileResult::WriteFailed:
        // The launcher asks for no elevated rights; only the player can give them.
        throw RunError{Msg(QStringLiteral("rsErrHostsAccess"))};
    }
}

void GFilesThread::UpdateSelf(const QString &selfLine)
{
    const FileLine line = ParseFileLine(selfLine);
    const QString failedText = Msg(QStringLiteral("rsErrSelfUpdate")) + u' ' + UpdateS;
    // The name goes into a script: nothing but a plain file name in the client folder is looked at.
    const std::optional<QString> localPath =
        IsPlainLauncherName(line.path) ? ClientFilePath(Dir, line.path) : std::nullopt;
    if (!localPath) {
        STemp = failedText;
        ShowBalloon();
        return;
    }
    if (!QFileInfo(*localPath).isFile())
        throw RunError{};
    const std::optional<QString> digest = FileSha1Hex(*localPath);
    if (!digest)
        throw RunError{};

    if (*digest != line.digest) {
        FilesSize += line.size;
        // The file's own spelling, which may differ in case from the list's: the swap replaces it.
        const QString name = QFileInfo(*localPath).fileName();
        const QString packedPath = ClientPathOrFail(name + QStringLiteral(".bz2"));
        const QString newPath = ClientPathOrFail(name + NewBuildSuffix);
        if (DownloadFile(FileUrl(line.path), packedPath, true)) {
            // The new build only comes into being when its SHA-1 is the listed one, so the script
            // never starts an unchecked file; a ".New" left by an earlier run goes on any failure.
            if (ExtractFile(packedPath, newPath, line.digest) &&
                WriteUpdateBatch(name, m_launcherPid) == ScriptError::None) {
                // As with the batch file's shell start, a script that does not start leaves the old
                // build running and is not reported.
                StartUpdateScript();
            } else {
                QFile::remove(newPath);
                STemp = failedText;
            }
        }
    }
    ShowBalloon();
}

GFilesThread::FileLine GFilesThread::ParseFileLine(const QString &line)
{
    const QStringList fields = SplitFromEnd(line, QStringLiteral("|"));
    if (fields.size() < 3)
        throw RunError{};
    bool ok = false;
    const int size = fields[0].toInt(&ok, 10);
    if (!ok)
        throw RunError{};
    return {fields[2], fields[1], size};
}

void GFilesThread::RequireFileLines(const QStringList &lines)
{
    if (lines.isEmpty() || lines.first() == Fail)
        return;
    for (const QString &line : lines)
        ParseFileLine(line);
}

void GFilesThread::CheckFiles(const QStringList &lines)
{
    if (lines.isEmpty() || lines.first() == Fail)
        return;
    if (isInterruptionRequested()) {
        m_stopped = true;
        return;
    }
    STemp = Msg(QStringLiteral("rsCheckFiles")) + u' ';
    ShowBalloon();
    ShowStatus();
    CSwitch = UpdateView::TotalGauge;
    LTemp = static_cast<quint32>(lines.size() - 1);
    SetGaugeMax();

    // No stop test in here: a section once begun is checked to its end.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        WaitWhilePaused();
        LTemp = static_cast<quint32>(i);
        SetTotalGauge();
        const FileLine line = ParseFileLine(lines[i]);
        STemp = Msg(QStringLiteral("rsCheckFile")) + u' ' + line.path;
        ShowStatus();

        const std::optional<QString> localPath = ClientFilePath(Dir, line.path);
        if (!localPath) {
            FailFile();
            continue;
        }
        // isFile first: its one stat answers exists as well.
        const QFileInfo local(*localPath);
        const bool isFile = local.isFile();
        bool queue = !local.exists();
        if (!queue) {
            // A folder or a device where the list names a file cannot be read for its digest.
            if (!isFile)
                throw RunError{};
            const std::optional<QString> digest = FileSha1Hex(*localPath);
            if (!digest)
                throw RunError{};
            queue = *digest != line.digest;
        }
        if (queue) {
            FilesToGet.append(lines[i]);
            FilesSize += line.size;
        }
    }
    LTemp = 0;
    SetTotalGauge();
    STemp.clear();
    ShowStatus();
    ShowBalloon();
}

void GFilesThread::StartBackupFolder()
{
    // A link named "backup" goes by itself; what it points to is never emptied.
    const QString backup = Platform::resolveClientPath(Dir, {BackupName});
    const QFileInfo info(backup);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(backup);
    else if (info.isDir())
        QDir(backup).removeRecursively();
    if (!QDir().mkpath(backup))
        throw RunError{};
}

void GFilesThread::DownloadFiles()
{
    if (FilesToGet.isEmpty()) {
        STemp.clear();
        return;
    }
    LTemp = static_cast<quint32>(FilesToGet.size() - 1);
    CSwitch = UpdateView::TotalGauge;
    SetGaugeMax();

    qsizetype i = 0;
    while (i < FilesToGet.size()) {
        if (isInterruptionRequested()) {
            m_stopped = true;
            break;
        }
        WaitWhilePaused();
        const FileLine line = ParseFileLine(FilesToGet[i]);
        STemp = Msg(QStringLiteral("rsDownloadFile")) + u' ' + line.path;
        ShowStatus();
        CSwitch = UpdateView::FileGauge;
        LTemp = static_cast<quint32>(line.size);
        SetGaugeMax();

        const std::optional<QString> localPath = ClientFilePath(Dir, line.path);
        const std::optional<QString> packedPath = ClientFilePath(Dir, line.path + QStringLiteral(".bz2"));
        if (!localPath || !packedPath) {
            FailFile();
        } else {
            if (!QDir().mkpath(QFileInfo(*localPath).path()))
                throw RunError{};
            if (!DownloadFile(FileUrl(line.path), *packedPath, true)) {
                // The source is gone: the files after this one would fail the same way.
                FailFile();
                break;
            }
            if (!InstallFile(line, *localPath, *packedPath))
                FailFile();
        }
        ++i;
        LTemp = static_cast<quint32>(i);
        CSwitch = UpdateView::TotalGauge;
        SetTotalGauge();
    }
    LTemp = 0;
    SetTotalGauge();
    // After a failed file the error text stays, also when later files arrived.
    STemp = FailedFiles == 0 ? CompletedText(true) : UpdateErrorText();
    ShowBalloon();
}

bool GFilesThread::InstallFile(const FileLine &line, const QString &localPath, const QString &packedPath)
{
    if (CBackup == 1 && !BackupFile(line.path, localPath)) {
        QFile::remove(packedPath);
        return false;
    }
    STemp = Msg(QStringLiteral("rsExtractionFile")) + u' ' + line.path;
    ShowStatus();
    return ExtractFile(packedPath, localPath, line.digest);
}

bool GFilesThread::BackupFile(const QString &listPath, const QString &localPath)
{
    const std::optional<QString> backupPath = ClientFilePath(Dir, BackupName + u'\\' + listPath);
    if (!backupPath || !QDir().mkpath(QFileInfo(*backupPath).path()))
        return false;
    // A file that is new to the folder has nothing to keep; a failed copy does not stop the update.
    if (QFileInfo::exists(localPath)) {
        QFile::remove(*backupPath);
        QFile::copy(localPath, *backupPath);
    }
    return true;
}

bool GFilesThread::DownloadFile(const QUrl &url, const QString &localPath, bool progress, qint64 maxBytes)
{
    LTemp = 0;
    const FetchResult result = Fetch(url, localPath, progress, maxBytes);
    LTemp = 0;
    SetFileGauge();
    if (result == FetchResult::LocalFileFailed)
        throw RunError{};
    return result == FetchResult::Written;
}

GFilesThread::FetchResult GFilesThread::Fetch(const QUrl &url, const QString &localPath, bool progress,
                                              qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("V7ClientUpdater"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    WaitWhilePaused();
    const std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    reply->setReadBufferSize(ReplyBufferBytes);

    // Opened means the server answered with a status, whatever it is: an error page is written
    // like any other body, and the unpack step rejects it.
    WaitForData(reply.get());
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ||
        (maxBytes >= 0 && reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)) {
        reply->abort();
        return FetchResult::NotOpened;
    }

    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reply->abort();
        return FetchResult::LocalFileFailed;
    }
    qint64 total = 0;
    char buffer[ReadBytes];
    for (;;) {
        WaitWhilePaused();
        // A connection that breaks off ends the data early; the unpack step finds it short.
        if (!WaitForData(reply.get()))
            break;
        const qint64 got = reply->read(buffer, ReadBytes);
        if (got <= 0)
            break;
        total += got;
        if (maxBytes >= 0 && total > maxBytes) {
            reply->abort();
            file.remove();
            return FetchResult::NotOpened;
        }
        if (file.write(buffer, got) != got) {
            reply->abort();
            file.remove();
            return FetchResult::LocalFileFailed;
        }
        if (progress) {
            LTemp += static_cast<quint32>(got);
            SetFileGauge();
        }
    }
    return FetchResult::Written;
}

bool GFilesThread::WaitForData(QNetworkReply *reply)
{
    if (reply->bytesAvailable() > 0)
        return true;
    if (reply->isFinished())
        return false;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    connect(reply, &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&stall, &QTimer::timeout, reply, &QNetworkReply::abort);
    stall.start(StallMs);
    while (reply->bytesAvailable() == 0 && !reply->isFinished())
        loop.exec();
    return reply->bytesAvailable() > 0;
}

bool GFilesThread::ExtractFile(const QString &compressedPath, const QString &targetPath,
                               const QString &expectedSha1, qint64 maxBytes)
{
    bool installed = false;
    {
        // The old file is replaced only by a whole, verified new one; an uncommitted
        // QSaveFile leaves it as it was.
        QFile source(compressedPath);
        QSaveFile target(targetPath);
        if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly)) {
            QCryptographicHash digest(QCryptographicHash::Sha1);
            const bool decoded = DecompressStream(source, target, digest, maxBytes);
            const bool verified = expectedSha1.isEmpty() ||
                                  QString::fromLatin1(digest.result().toHex().toUpper()) == expectedSha1;
            installed = decoded && verified && target.commit();
        }
    }
    QFile::remove(compressedPath);
    return installed;
}

bool GFilesThread::DecompressStream(QFile &source, QIODevice &target, QCryptographicHash &digest,
                                    qint64 maxBytes)
{
    LTemp = static_cast<quint32>(source.size());
    CSwitch = UpdateView::FileGauge;
    SetGaugeMax();

    Bzip2Decoder decoder;
    QByteArray input(InputChunkBytes, Qt::Uninitialized);
    QByteArray output(OutputBlockBytes, Qt::Uninitialized);
    qint64 consumed = 0;
    qint64 written = 0;
    bool outputFull = false;
    bool ok = true;
    for (;;) {
        if (decoder.pendingInput() == 0 && !outputFull) {
            WaitWhilePaused();
            const qint64 got = source.read(input.data(), input.size());
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            consumed += got;
            decoder.setInput(input.constData(), got);
        }
        qsizetype produced = 0;
        if (!decoder.decode(output.data(), output.size(), &produced)) {
            ok = false;
            break;
        }
        outputFull = produced == output.size();
        if (produced > 0) {
            written += produced;
            if (maxBytes >= 0 && written > maxBytes) {
                ok = false;
                break;
            }
            WaitWhilePaused();
            if (target.write(output.constData(), produced) != produced) {
                ok = false;
                break;
            }
            digest.addData(QByteArrayView(output.constData(), produced));
        }
        LTemp = static_cast<quint32>(consumed);
        SetFileGauge();
    }
    LTemp = 0;
    SetFileGauge();
    return ok && decoder.atStreamEnd();
}

QString GFilesThread::ClientPathOrFail(const QString &listPath) const
{
    const std::optional<QString> path = ClientFilePath(Dir, listPath);
    if (!path)
        throw RunError{};
    return *path;
}

QUrl GFilesThread::FileUrl(const QString &listPath) const
{
    // Set as a decoded path, so that blanks, "#" or "%" in a name are encoded rather than read as syntax.
    QUrl url(UUrl);
    url.setPath(url.path() + ReplaceAll(listPath, QStringLiteral("\\"), QStringLiteral("/")) +
                QStringLiteral(".bz2"));
    return url;
}

QString GFilesThread::UpdateErrorText() const
{
    return Msg(QStringLiteral("rsUpdateError")) + u' ' + UpdateS;
}

QString GFilesThread::CompletedText(bool trailingBlank) const
{
    QString text = Msg(QStringLiteral("rsUpdateCompleted"));
    if (trailingBlank)
        text += u' ';
    if (const qsizetype at = text.indexOf(QStringLiteral("%s")); at >= 0)
        text.replace(at, 2, UpdateS);
    return text;
}

void GFilesThread::Abandon(const QString &listPath, const QString &note)
{
    if (!listPath.isEmpty())
        QFile::remove(listPath);
    STemp = UpdateErrorText();
    if (!note.isEmpty())
        STemp += QStringLiteral(". ") + note;
    m_outcome = Outcome::Failed;
}

void GFilesThread::FailFile()
{
    STemp = UpdateErrorText();
    ShowBalloon();
    ++FailedFiles;
}
