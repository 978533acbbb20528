/*
 * Builds the tray menu in the order N1, N5, N4, N3, N2 and gives the icon that menu. N1 and a
 * double click on the icon emit toggleWindowsRequested. N5 and N4 open the forum and the site
 * under ProjectWebHost through ExternalLinks. The hidden N3 emits settingsRequested, and N2 quits
 * the application. ShowBalloon reuses the same icon for its messages.
 */
#include "ui/LauncherTray.h"

#include "settings/Endpoints.h"
#include "ui/ExternalLinks.h"
#include "ui/Skin.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// Five seconds, passed to showMessage for every balloon that has text.
constexpr int BalloonTimeoutMs = 5000;

// Names each action so that it can be found later by object name.
QAction *addItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace

LauncherTray::LauncherTray(QWidget *menuOwner)
    : QObject(menuOwner), m_jvTrayIcon1(new QSystemTrayIcon(this)), m_popupMenu1(new QMenu(menuOwner))
{
    setObjectName(QStringLiteral("JvTrayIcon1"));
    m_popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(addItem(m_popupMenu1, "N1", QStringLiteral("Развернуть")), &QAction::triggered, this,
            &LauncherTray::toggleWindowsRequested);
    connect(addItem(m_popupMenu1, "N5", QStringLiteral("Перейти на форум")), &QAction::triggered, this,
            [] { ExternalLinks::open(QUrl(ProjectWebHost() + QStringLiteral("/forum/index.php?/"))); });
    connect(addItem(m_popupMenu1, "N4", QStringLiteral("Перейти на сайт")), &QAction::triggered, this,
            [] { ExternalLinks::open(QUrl(ProjectWebHost() + u'/')); });
    QAction *settings = addItem(m_popupMenu1, "N3", QStringLiteral("Настройки"));
    settings->setVisible(false);
    connect(settings, &QAction::triggered, this, &LauncherTray::settingsRequested);
    connect(addItem(m_popupMenu1, "N2", QStringLiteral("Выход")), &QAction::triggered, this,
            &QCoreApplication::quit);

    // The owner's pixel ratio is read once, here; moving later to a screen of another density
    // keeps this picture.
    m_jvTrayIcon1->setIcon(QIcon(Skin::Picture(QStringLiteral("kestrel"), menuOwner->devicePixelRatioF())));
    m_jvTrayIcon1->setToolTip(QStringLiteral("Aldoria"));
    m_jvTrayIcon1->setContextMenu(m_popupMenu1);
    connect(m_jvTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Single clicks and other activation reasons do nothing here.
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit toggleWindowsRequested();
            });
    // Without it the balloons of an update run could not be seen at all.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_jvTrayIcon1->show();
}

void LauncherTray::ShowBalloon(const QString &text)
{
    if (text.isEmpty())
        m_jvTrayIcon1->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
    else
        m_jvTrayIcon1->showMessage(QStringLiteral("Aldoria"), text, QSystemTrayIcon::NoIcon,
                                   BalloonTimeoutMs);
}
