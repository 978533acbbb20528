#pragma once
// One update run on a worker thread of its own: fetch the source's list, merge its host entries,
// replace the launcher when the list carries a newer build, check the listed files against their
// digests, fetch and unpack what is missing or differs. Everything the player sees goes through an
// UpdateView, each call made on the view's thread while the run waits.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

class QCryptographicHash;
class QFile;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class TListFile;
class UpdateView;

class GFilesThread : public QThread
{
    Q_OBJECT

public:
    enum class Outcome
    {
        NotRun,
        Completed,   // every queued file is in place
        FilesFailed, // the run went through, but at least one file did not arrive
        Stopped,     // a stop request cut the run short
        Failed,      // no usable list, a malformed list, an unusable folder, or the revision not stored
    };

    // viewContext lives on the thread the view is to be called on.
    GFilesThread(UpdateView *view, QObject *viewContext, QObject *parent = nullptr);

    // Configuration, set before start().
    void setCreateBackup(int value) { CBackup = value; }
    void setUpdatesUrl(const QString &url) { UUrl = url; }
    void setUpdateSource(const QString &name) { UpdateS = name; }
    void setLocalRevision(int revision) { CRevision = revision; }
    void setForceCheck(bool force) { CForceCheck = force; }
    // The process the replacement script ends; this process unless set.
    void setLauncherPid(qint64 pid) { m_launcherPid = pid; }

    // A paused run stops at its next read, write or file step until it is resumed.
    void setPaused(bool paused);
    bool isPaused() const;
    // True while a paused run stands at its read, write or file step.
    bool isHeld() const;

    // How the run ended; meaningful once finished() has been emitted.
    Outcome outcome() const { return m_outcome; }

protected:
    void run() override;

private:
    struct FileLine
    {
        QString path;
        QString digest;
        int size = 0;
    };
    enum class FetchResult
    {
        Written,
        NotOpened,
        LocalFileFailed
    };

    void Execute();
    bool FetchList(const QString &packedPath, const QString &listPath);
    void UpdateFromList(const QString &listPath);
    void MergeHosts(const QStringList &entries);
    void UpdateSelf(const QString &selfLine);
    void CheckFiles(const QStringList &lines);
    void DownloadFiles();
    bool InstallFile(const FileLine &line, const QString &localPath, const QString &packedPath);
    bool BackupFile(const QString &listPath, const QString &localPath);
    void StartBackupFolder();
    bool DownloadFile(const QUrl &url, const QString &localPath, bool progress, qint64 maxBytes = -1);
    FetchResult Fetch(const QUrl &url, const QString &localPath, bool progress, qint64 maxBytes);
    bool WaitForData(QNetworkReply *reply);
    bool ExtractFile(const QString &compressedPath, const QString &targetPath,
                     const QString &expectedSha1 = {}, qint64 maxBytes = -1);
    bool DecompressStream(QFile &source, QIODevice &target, QCryptographicHash &digest, qint64 maxBytes);

    QString ClientPathOrFail(const QString &listPath) const;
    QUrl FileUrl(const QString &listPath) const;
    QString UpdateErrorText() const;
    QString CompletedText(bool trailingBlank) const;
    void FailFile();
    void Abandon(const QString &listPath, const QString &note);
    void WaitWhilePaused();

    template<typename Call> void HandOff(Call call);
    void ShowStatus();
    void ShowBalloon();
    void SetGaugeMax();
    void SetFileGauge();
    void SetTotalGauge();
    bool StoreRevision();
    void LockControls();
    void UnlockControls();

    static FileLine ParseFileLine(const QString &line);
    static void RequireFileLines(const QStringList &lines);

    quint32 LTemp = 0;      // the next gauge maximum or position handed to the view
    QString STemp;          // the next status or balloon text handed to the view
    QStringList FilesToGet; // queued list lines, in the order they were found
    qint64 FilesSize = 0;   // sum of the queued files' sizes: the update size
    int CBackup = 0;        // 1: keep backup copies
    int CRevision = 0;      // the revision the client folder holds
    bool CForceCheck = false;
    int CSwitch = 0;    // the gauge a maximum goes to: UpdateView::FileGauge or TotalGauge
    QString UUrl;       // the source's base URL
    QString UpdateS;    // the source's name in the player's texts
    QString USelfParam; // the first line of the list's self section
    QString Dir;        // the client folder's canonical path, ending with "/"; empty when unresolved
    int FailedFiles = 0;

    UpdateView *const m_view;
    QObject *const m_viewContext;
    qint64 m_launcherPid;
    QNetworkAccessManager *m_network = nullptr; // exists while the run does
    bool m_stopped = false;
    Outcome m_outcome = Outcome::NotRun;

    mutable QMutex m_pauseLock;
    QWaitCondition m_resumed;
    bool m_paused = false;
    bool m_held = false;
};
