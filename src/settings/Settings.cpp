/*
 * Settings live in section "main" of the file in the current directory; LoadSettings puts the
 * folder first and then four keys in SettingsIndex order, each missing one read as "0", while both
 * writers report the IniFile's lastError.
 */
#include "settings/Settings.h"

#include "settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace Settings {

namespace {
const QString Main = QStringLiteral("main");
}

QString fileName()
{
    return QStringLiteral("settings.dll");
}

QString workingFolder()
{
    return QDir::currentPath() + u'/';
}

bool writeFirstStartDefaults(const QString &settingsPath, QString *error)
{
    IniFile file(settingsPath);
    // The && chain stops at the first refused write, leaving later keys unwritten and lastError
    // from that write.
    const bool written = file.writeString(Main, QStringLiteral("Installed"), QStringLiteral("0")) &&
                         file.writeString(Main, QStringLiteral("AtRevision"), QStringLiteral("0")) &&
                         file.writeString(Main, QStringLiteral("CreateBackup"), QStringLiteral("0")) &&
                         file.writeString(Main, QStringLiteral("LinkName"), QStringLiteral("Play Aldoria"));
    if (!written && error)
        *error = file.lastError();
    return written;
}

bool LoadSettings(QStringList *settingsList)
{
    settingsList->clear();
    const QString folder = workingFolder();
    settingsList->append(folder);
    const QString path = folder + fileName();
    // A missing file, or a folder of that name, returns false with only the working folder in the
    // list.
    if (!QFileInfo(path).isFile())
        return false;
    const IniFile file(path);
    for (const char *key : {"Installed", "CreateBackup", "AtRevision", "HelpHint"})
        settingsList->append(file.readString(Main, QString::fromLatin1(key), QStringLiteral("0")));
    return true;
}

bool writeRevision(const QString &folder, const QString &rev, QString *error)
{
    IniFile file(folder + fileName());
    if (file.writeString(Main, QStringLiteral("AtRevision"), rev))
        return true;
    if (error)
        *error = file.lastError();
    return false;
}

} // namespace Settings
