#pragma once
// The launcher's notification-area icon with its menu PopupMenu1, and the balloons of an update
// run. The icon shows only where the desktop has a notification area.

#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QWidget;

class LauncherTray : public QObject
{
    Q_OBJECT

public:
    // menuOwner owns the menu (a widget, as menus must be).
    explicit LauncherTray(QWidget *menuOwner);

    QMenu *PopupMenu1() const { return m_popupMenu1; }

    // Title "Aldoria", no icon, 5000 ms, replacing a balloon still shown; empty text takes it away.
    void ShowBalloon(const QString &text);

signals:
    // N1 or a double click on the icon.
    void toggleWindowsRequested();
    // N3 (hidden in the menu).
    void settingsRequested();

private:
    QSystemTrayIcon *m_jvTrayIcon1;
    QMenu *m_popupMenu1;
};
