// Program entry: fixed executable name, settings defaults, one instance, the five windows.

#include "app/SingleInstance.h"
#include "chat/TSelectChar.h"
#include "chat/TSelectServer.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/MessageBoxes.h"
#include "ui/TFReg.h"
#include "ui/TFSettings.h"
#include "ui/TFUpdater.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The executable keeps its fixed name; a refused move changes nothing.
    const QFileInfo executable(Platform::executablePath());
    // The settings path comes from the executable's folder as it is found at start, while a
    // renamed executable is moved into the current folder.
    const QString settingsPath = executable.absolutePath() + u'/' + Settings::fileName();
    if (executable.fileName() != Platform::fixedExecutableName())
        Platform::moveExecutable(executable.absoluteFilePath(),
                                 QDir::current().absoluteFilePath(Platform::fixedExecutableName()));

    QString defaultsError;
    // Defaults are written only when no settings file exists yet, so an existing file is never
    // overwritten.
    const bool defaultsReady =
        QFileInfo::exists(settingsPath) || Settings::writeFirstStartDefaults(settingsPath, &defaultsError);

    // Must be set before the QApplication is constructed.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName(MessageBoxes::title());
    // Reported only once the application exists, because the message box needs it; the text also
    // goes to stderr.
    if (!defaultsReady) {
        std::fprintf(stderr, "%s\n", qPrintable(defaultsError));
        MessageBoxes::showError(nullptr, defaultsError);
        return 1;
    }

    SingleInstance instance(Platform::instanceChannelName());
    // When a running launcher answered, it has been asked to come forward, and this start ends
    // before any window is made.
    if (instance.activateRunning())
        return 0;
    // The result is ignored: without the channel this launcher still runs, it just cannot answer
    // later starts.
    instance.listen();

    TFUpdater FUpdater(settingsPath);
    TFSettings FSettings;
    TFReg FReg;
    TSelectChar SelectChar;
    TSelectServer SelectServer;
    if (!FUpdater.creationSucceeded())
        return 0;
    // A later start's request brings this window forward.
    QObject::connect(&instance, &SingleInstance::activationRequested, &FUpdater, &TFUpdater::restoreAndRaise);

    FUpdater.show();
    return app.exec();
}
