#pragma once
// Drives the main window's account controls as the player would, and stores accounts the way
// an earlier run of the launcher left them.

#include "settings/Accounts.h"

#include <QList>
#include <QString>
#include <QWidget>

class QListWidget;

namespace WindowDriver {

// The window's control of that object name; the test ends when there is none.
template<class Control = QWidget> Control *control(const QWidget &window, const char *name);

// Clicks the tick box of a check list entry.
void clickTick(QListWidget *list, int row);
QStringList entries(const QListWidget *list);
QList<bool> ticks(const QListWidget *list);

// Rewrites section "Accounts" of the settings file sealed with this machine's key.
void storeAccounts(const QString &settingsPath, const QList<StoredAccount> &accounts);

// Each line of section "Accounts" as stored: the sealed key with its "=", and the tick digit.
QList<std::pair<QString, QString>> storedLines(const QString &settingsPath);

} // namespace WindowDriver

template<class Control> Control *WindowDriver::control(const QWidget &window, const char *name)
{
    auto *found = window.findChild<Control *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}
