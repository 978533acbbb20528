#pragma once
// A client folder with a settings file, made the current folder while it lives, so that the
// main window can be created as at a real start; the launcher's links are recorded, not opened.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

class LauncherFolder
{
public:
    // Points the project's and service's web hosts at host ("http://127.0.0.1:1" answers nothing).
    LauncherFolder(const QByteArray &settings, const QString &host);
    ~LauncherFolder();

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.dll")); }
    // Addresses the window handed to the player's browser.
    const QList<QUrl> &openedLinks() const { return m_openedLinks; }

private:
    QTemporaryDir m_dir;
    QString m_previousFolder;
    QList<QUrl> m_openedLinks;
};
