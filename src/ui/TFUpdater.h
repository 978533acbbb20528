#pragma once
// The launcher's main window: its creation runs the start-up work after the settings defaults.

#include <QStringList>
#include <QWidget>

class TFUpdater : public QWidget
{
    Q_OBJECT

public:
    // settingsPath: "settings.dll" beside the executable as it was started.
    explicit TFUpdater(const QString &settingsPath, QWidget *parent = nullptr);

    // False when the settings could not be read: the program then ends without a message loop.
    bool creationSucceeded() const { return m_creationSucceeded; }

    bool LoadSettings();
    void UpdateRevision(const QString &rev);

    const QString &SettingsPath() const { return m_settingsPath; }
    const QStringList &SettingsList() const { return m_settingsList; }
    const QString &MachineKey() const { return m_machineKey; }

public slots:
    // Brings the window back when a second launcher start asks for it.
    void restoreAndRaise();

private:
    void FormCreate(const QString &settingsPath);

    QString m_settingsPath;
    QStringList m_settingsList;
    QString m_machineKey;
    bool m_creationSucceeded = false;
};
