#pragma once
// The launcher's settings file "settings.dll": first-start defaults, the start-up values
// (SettingsList) and the revision writer.

#include <QString>
#include <QStringList>

namespace Settings {

// Entries of SettingsList, in the order LoadSettings fills it.
enum SettingsIndex
{
    WorkingFolder = 0,
    Installed = 1,
    CreateBackup = 2,
    AtRevision = 3,
    HelpHint = 4
};

QString fileName(); // "settings.dll"

// The current directory followed by a separator: where LoadSettings and UpdateRevision look.
QString workingFolder();

// Creates the file with section "main": Installed, AtRevision, CreateBackup, LinkName.
// Only called when no file exists; false and *error on a refused write.
bool writeFirstStartDefaults(const QString &settingsPath, QString *error);

// Fills settingsList anew; false (with entry 0 only) when the working folder holds no settings file.
bool LoadSettings(QStringList *settingsList);

// "AtRevision" = rev in the settings file of `folder` (SettingsList entry 0); false and *error
// on a refused write.
bool writeRevision(const QString &folder, const QString &rev, QString *error);

} // namespace Settings
