#pragma once
// The launcher's own update: reads the control file (docs/selfupdate.md), downloads a newer build
// beside the executable, checks its SHA-1 and hands it to the replacement script. Runs on the
// thread it lives on without blocking it.

#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class SelfUpdateCheck : public QObject
{
    Q_OBJECT

public:
    // Status codes; NoNewVersion is the one the window acts on.
    enum StatusCode
    {
        CheckingControlFile = 1,
        ControlFileUnreachable = 2, // errorCode: QNetworkReply::NetworkError
        ControlFileInvalid = 3,
        NoNewVersion = 4,
        NewVersionFound = 5,
        DownloadFailed = 6, // errorCode: QNetworkReply::NetworkError, 0 for a wrong size or a file error
        DigestMismatch = 7,
        Installing = 8,
        InstallFailed = 9, // errorCode: ScriptError
        Restarting = 10,
    };
    Q_ENUM(StatusCode)

    // ServiceWebHost() + "/selfupdate/Kestrel.ini".
    static QUrl DefaultControlUrl();
    // The version this launcher was built as.
    static QString BuiltVersion();
    // The control file's section for this build: "linux-x86_64", "windows-i386", "windows-x86_64", ...
    static QString PlatformSection();
    // Dotted numbers compared number by number, missing numbers as 0: <0, 0 or >0.
    static int CompareVersions(const QString &a, const QString &b);

    SelfUpdateCheck(const QUrl &controlUrl, const QString &runningVersion, const QString &executablePath,
                    QObject *parent = nullptr);
    ~SelfUpdateCheck() override;

    // The process the replacement script ends; this process unless set.
    void setLauncherPid(qint64 pid) { m_launcherPid = pid; }

    // Makes the launcher's folder the current directory and runs the check; ignored while one runs.
    void start();

signals:
    void status(const QString &text, int statusCode, int errorCode);
    void fileProgress(const QString &fileName, qint64 done, qint64 size);
    // The replacement script runs; the launcher should quit now.
    void restartRequested();

private:
    void controlFileFinished();
    void startDownload(const QUrl &url, qint64 size, const QString &sha1);
    void buildDataArrived();
    void buildFinished();
    void install();
    void fail(const QString &text, int statusCode, int errorCode);

    QUrl m_controlUrl;
    QString m_runningVersion;
    QString m_executablePath;
    qint64 m_launcherPid;

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_newBuild;
    qint64 m_buildSize = 0;
    QString m_buildSha1;
    bool m_running = false;
};
