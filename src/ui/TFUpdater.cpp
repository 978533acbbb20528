#include "ui/TFUpdater.h"

#include "lang/DefaultMessages.h"
#include "lang/TextMessages.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "ui/MessageBoxes.h"
#include "util/MachineId.h"

TFUpdater::TFUpdater(const QString &settingsPath, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FUpdater"));
    setFixedSize(950, 561);
    setWindowTitle(QString());
    FormCreate(settingsPath);
}

void TFUpdater::FormCreate(const QString &settingsPath)
{
    LoadDefaultMessages();
    m_machineKey = MachineId();

    if (!LoadSettings()) {
        MessageBoxes::showError(this, Msg(QStringLiteral("rsErrSettings")));
        return;
    }
    m_creationSucceeded = true;
    if (m_settingsList.at(Settings::Installed) == QLatin1String("0")) {
        IniFile working(m_settingsList.at(Settings::WorkingFolder) + Settings::fileName());
        if (!working.writeString(QStringLiteral("main"), QStringLiteral("Installed"), QStringLiteral("1"))) {
            MessageBoxes::showError(this, working.lastError());
            return;
        }
        const QString name = Msg(QStringLiteral("rsNameDesktopIcon"));
        // A failed shortcut is no reason to stop the launcher.
        if (!name.isEmpty())
            Platform::createDesktopShortcut(name, Platform::executablePath(),
                                            m_settingsList.at(Settings::WorkingFolder), name);
    }
    // The file beside the executable as it was started, whatever the current folder is.
    m_settingsPath = settingsPath;
}

bool TFUpdater::LoadSettings()
{
    return Settings::LoadSettings(&m_settingsList);
}

void TFUpdater::UpdateRevision(const QString &rev)
{
    QString error;
    if (!Settings::writeRevision(m_settingsList.value(Settings::WorkingFolder), rev, &error))
        MessageBoxes::showError(this, error);
}

void TFUpdater::restoreAndRaise()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}
