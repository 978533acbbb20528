// How long the launcher's window thread goes without serving its event loop during a full update
// run started from the window, measured as the longest gap between ticks of a 10 ms timer; then how
// long the window's run takes to check the folder it has just brought up to date.

#include "ui/MessageBoxes.h"
#include "ui/TFUpdater.h"
#include "ui/UpdateControls.h"
#include "update/GFilesThread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int TickMs = 10;
constexpr qint64 LongGapNs = 50'000'000;
constexpr int WindowReadyMs = 60000;

const char *outcomeName(GFilesThread::Outcome outcome)
{
    switch (outcome) {
    case GFilesThread::Outcome::NotRun:
        return "NotRun";
    case GFilesThread::Outcome::Completed:
        return "Completed";
    case GFilesThread::Outcome::FilesFailed:
        return "FilesFailed";
    case GFilesThread::Outcome::Stopped:
        return "Stopped";
    case GFilesThread::Outcome::Failed:
        return "Failed";
    }
    return "?";
}

int fail(const char *what)
{
    std::fprintf(stderr, "kestrel-eventloop-gap: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 2 || args.value(1).startsWith(u'-')) {
        std::fprintf(stdout,
                     "usage: kestrel-eventloop-gap [PARENT_DIR]\n"
                     "Creates the launcher window in a fresh client folder under PARENT_DIR (default: the\n"
                     "temporary folder), runs a full update of the client source on\n"
                     "$KESTREL_PROJECT_WEB_HOST through the window's update controls and prints the\n"
                     "longest gap between ticks of a %d ms timer on the window's thread; then runs the\n"
                     "same pick again and prints how long the window took to check the folder.\n",
                     TickMs);
        return args.size() == 2 && (args[1] == u"--help" || args[1] == u"-h") ? 0 : 2;
    }
    if (qEnvironmentVariableIsEmpty("KESTREL_PROJECT_WEB_HOST"))
        return fail("KESTREL_PROJECT_WEB_HOST is not set");

    const QString parent = args.size() == 2 ? args[1] : QDir::tempPath();
    QTemporaryDir client(parent + QStringLiteral("/eventloop-gap-XXXXXX"));
    if (!client.isValid())
        return fail("cannot create the client folder");
    const QString settingsPath = client.filePath(QStringLiteral("settings.dll"));
    QFile settings(settingsPath);
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[main]\r\nInstalled=1\r\nAtRevision=0\r\nCreateBackup=0\r\nHelpHint=0\r\n") < 0)
        return fail("cannot write the settings file");
    settings.close();

    // A box would wait for a click nobody gives; its text goes to the report instead.
    QStringList boxes;
    MessageBoxes::setTestRecorder(&boxes);
    // The window reads its settings from the current folder, as at a real start.
    QDir::setCurrent(client.path());
    TFUpdater window(settingsPath);
    if (!window.creationSucceeded())
        return fail("the window could not read its settings");
    window.show();

    auto *controls = window.findChild<UpdateControls *>();
    auto *fullCheck = window.findChild<QPushButton *>(QStringLiteral("FullCheck"));
    auto *label3 = window.findChild<QLabel *>(QStringLiteral("Label3"));
    if (!controls || !fullCheck || !label3)
        return fail("the window has no update controls");

    // The window's own update check enables the update button and makes the executable's folder
    // current; the run must start after it, in the client folder.
    QElapsedTimer waited;
    waited.start();
    while (!fullCheck->isEnabled() && waited.elapsed() < WindowReadyMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!fullCheck->isEnabled())
        return fail("the update button was not enabled by the window's own update check");
    QDir::setCurrent(client.path());

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    qint64 ticks = 0;
    qint64 longGaps = 0;
    QString longestDuring;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 gap = now - lastTick;
        lastTick = now;
        ++ticks;
        if (gap > LongGapNs)
            ++longGaps;
        if (gap > longestGap) {
            longestGap = gap;
            longestDuring = label3->text();
        }
    });

    // One run as the player starts it: the pick of the whole client in the pop-up choice.
    const auto runClient = [&](double *seconds) -> GFilesThread::Outcome {
        bool ended = false;
        const auto connection = QObject::connect(controls, &UpdateControls::runEnded, [&] {
            ended = true;
            app.quit();
        });
        const qint64 start = clock.nsecsElapsed();
        controls->AdvSmoothRotaryMenuDialog1MenuItemClick(0);
        if (!controls->Run()) {
            QObject::disconnect(connection);
            return GFilesThread::Outcome::NotRun;
        }
        if (!ended)
            app.exec();
        *seconds = double(clock.nsecsElapsed() - start) / 1e9;
        QObject::disconnect(connection);
        return controls->Run()->outcome();
    };

    tick.start();
    lastTick = clock.nsecsElapsed();
    double runSeconds = 0;
    const GFilesThread::Outcome outcome = runClient(&runSeconds);
    tick.stop();
    if (outcome == GFilesThread::Outcome::NotRun)
        return fail(qPrintable(u"the run did not start: "_qs + boxes.join(u"; ")));

    // The folder is now up to date: the same pick again is the window's check of every file.
    double checkSeconds = 0;
    const GFilesThread::Outcome checkOutcome =
        outcome == GFilesThread::Outcome::Completed ? runClient(&checkSeconds) : outcome;

    std::printf("longest_gap_ms %.1f ticks %lld gaps_over_50ms %lld run_s %.1f outcome %s\n",
                double(longestGap) / 1e6, ticks, longGaps, runSeconds, outcomeName(outcome));
    std::printf("window_check_s %.3f outcome %s\n", checkSeconds, outcomeName(checkOutcome));
    std::printf("longest gap while the status line read: %s\n", qPrintable(longestDuring));
    for (const QString &box : boxes)
        std::printf("box: %s\n", qPrintable(box));
    std::fflush(stdout);
    return outcome == GFilesThread::Outcome::Completed && checkOutcome == GFilesThread::Outcome::Completed ? 0 : 1;
}
