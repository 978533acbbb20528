// kestrel-update: one update run of a client folder in a terminal, the run the launcher's update
// button starts, for servers, scripts and players without a display.

#include "ConsoleUpdateView.h"
#include "lang/DefaultMessages.h"
#include "lang/TextMessages.h"
#include "settings/Endpoints.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "update/GFilesThread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

constexpr int ExitUsage = 2;

// Writes the message and a pointer to --help on standard error and yields the usage exit status.
int usageError(const QString &message)
{
    QTextStream(stderr) << "kestrel-update: " << message << "\nTry 'kestrel-update --help'." << Qt::endl;
    return ExitUsage;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrel-update"));
    // Loaded before Msg supplies the source names below.
    LoadDefaultMessages();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Brings a game client folder up to date from an update source, as the launcher's update button "
        "does.\n"
        "Exit status: 0 when the run completed without a failed file, 1 when it did not, 2 on wrong usage."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("Client folder (default: the current one)."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption sourceOption(
        QStringLiteral("source"),
        QStringLiteral(
            "Update source on the project's web host: client (the whole client, default) or system."),
        QStringLiteral("client|system"));
    const QCommandLineOption urlOption(
        QStringLiteral("url"), QStringLiteral("Base URL of another update source, instead of --source."),
        QStringLiteral("URL"));
    const QCommandLineOption backupOption(
        QStringLiteral("backup"), QStringLiteral("Keep the replaced files in a fresh DIR/backup folder."));
    const QCommandLineOption revisionOption(
        QStringLiteral("revision"),
        QStringLiteral("Revision the folder holds (default: AtRevision of DIR/settings.dll, else 0)."),
        QStringLiteral("N"));
    const QCommandLineOption noForceOption(
        QStringLiteral("no-force"),
        QStringLiteral("Check the normal files only when the list's revision is newer."));
    parser.addOptions({dirOption, sourceOption, urlOption, backupOption, revisionOption, noForceOption});

    // parse() rather than process(), so a bad option ends in exit status 2 through usageError
    // instead of the parser's own exit.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // showHelp prints the help and exits with status 0.
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument ") + parser.positionalArguments().first());
    if (parser.isSet(sourceOption) && parser.isSet(urlOption))
        return usageError(QStringLiteral("--source and --url exclude each other"));

    QString url;
    QString sourceName;
    // With --url, the URL itself serves as the source name handed to the run.
    if (parser.isSet(urlOption)) {
        url = parser.value(urlOption);
        sourceName = url;
    } else {
        const QString source = parser.value(sourceOption);
        // No --source at all means the whole client.
        if (source.isEmpty() || source == u"client") {
            url = ProjectWebHost() + QStringLiteral("/updater/client/");
            sourceName = Msg(QStringLiteral("rsUpdateString0"));
        } else if (source == u"system") {
            url = ProjectWebHost() + QStringLiteral("/updater/system/");
            sourceName = Msg(QStringLiteral("rsUpdateString1"));
        } else {
            return usageError(QStringLiteral("unknown source ") + source);
        }
    }

    if (parser.isSet(dirOption)) {
        const QString dir = parser.value(dirOption);
        // The folder must exist and become the process's working directory, from which the client
        // folder is taken next.
        if (!QFileInfo(dir).isDir() || !QDir::setCurrent(dir))
            return usageError(QStringLiteral("no such folder ") + dir);
    }
    // The run itself takes the current folder as the client folder.
    const QString folder = QDir::currentPath() + u'/';

    int revision = 0;
    if (parser.isSet(revisionOption)) {
        bool ok = false;
        revision = parser.value(revisionOption).toInt(&ok);
        if (!ok)
            return usageError(QStringLiteral("--revision needs a whole number"));
    } else {
        // Without --revision, AtRevision from the [main] section of the folder's settings file is
        // used, or 0 when it is absent.
        revision = IniFile(folder + Settings::fileName())
                       .readInteger(QStringLiteral("main"), QStringLiteral("AtRevision"), 0);
    }

    // Printed before the run starts, naming the source and the target folder.
    QTextStream(stdout) << url << " -> " << QDir::toNativeSeparators(folder) << Qt::endl;
    ConsoleUpdateView view(folder);
    GFilesThread run(&view, &view);
    // The terminal is nobody's window: the view belongs to the run, whose calls then need no
    // round trip through the main thread.
    view.moveToThread(&run);
    run.setUpdatesUrl(url);
    run.setUpdateSource(sourceName);
    // The forced check is on unless --no-force is given.
    run.setForceCheck(!parser.isSet(noForceOption));
    run.setLocalRevision(revision);
    // Passed as 1 or 0 rather than as a bool.
    run.setCreateBackup(parser.isSet(backupOption) ? 1 : 0);
    // When the run's thread ends, the event loop quits; exec() then returns and wait() makes sure
    // the thread has fully finished before its outcome is read.
    QObject::connect(&run, &QThread::finished, &app, &QCoreApplication::quit);
    run.start();
    QCoreApplication::exec();
    run.wait();
    // Any outcome other than Completed gives exit status 1.
    return run.outcome() == GFilesThread::Outcome::Completed ? 0 : 1;
}
