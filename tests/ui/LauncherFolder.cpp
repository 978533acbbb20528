#include "LauncherFolder.h"

#include "TestSupport.h"
#include "ui/ExternalLinks.h"

#include <QDir>

LauncherFolder::LauncherFolder(const QByteArray &settings, const QString &host)
    : m_previousFolder(QDir::currentPath())
{
    if (!m_dir.isValid())
        qFatal("no temporary folder");
    TestSupport::writeAll(settingsPath(), settings);
    // The launcher reads its settings from the current folder; its own update check moves it.
    QDir::setCurrent(m_dir.path());
    qputenv("KESTREL_PROJECT_WEB_HOST", host.toUtf8());
    qputenv("KESTREL_SERVICE_WEB_HOST", host.toUtf8());
    ExternalLinks::setTestRecorder(&m_openedLinks);
}

LauncherFolder::~LauncherFolder()
{
    ExternalLinks::setTestRecorder(nullptr);
    QDir::setCurrent(m_previousFolder);
}
