/*
 * Builds the launcher's fixed-size main window and hands its controls to helper objects for
 * accounts, game start, chat, server rows, update controls, the tray icon and the self-update
 * check. The constructor runs CreateControls, then FormCreate, then FitLabels: FormCreate fills
 * controls that must already exist, and labels are sized only after FormCreate has applied the
 * skin's style sheet. The picture buttons switch the news view between its normal and wide layout,
 * open the registration or settings window by object name, or close the chat panel. Events of the
 * logo, the account list and the refresh button come through eventFilter. Closing saves the
 * auto-login choice to the settings file.
 */
#include "ui/TFUpdater.h"

#include "lang/DefaultMessages.h"
#include "lang/TextMessages.h"
#include "platform/Platform.h"
#include "settings/Accounts.h"
#include "settings/Endpoints.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "ui/AccountsPanel.h"
#include "ui/ChatButton.h"
#include "ui/ExternalLinks.h"
#include "ui/GameLauncher.h"
#include "ui/LauncherTray.h"
#include "ui/MessageBoxes.h"
#include "ui/NewsPage.h"
#include "ui/OnOffSwitch.h"
#include "ui/ServerStatusRows.h"
#include "ui/Skin.h"
#include "ui/THintAccList.h"
#include "ui/TImgBtn.h"
#include "ui/UpdateControls.h"
#include "update/SelfUpdateCheck.h"
#include "util/MachineId.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWebEngineView>
#include <algorithm>
#include <limits>

namespace {

// Milliseconds that a tooltip shown by sAlphaHints1ShowHint stays up.
constexpr int HintTimeoutMs = 15000;
constexpr int NoNewVersionFound = SelfUpdateCheck::NoNewVersion;
// Text colours applied through SetFontColor; Orange has the same values as Skin::Accent.
const QColor Orange(242, 48, 5);
const QColor Silver(192, 192, 192);
const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);

// Sets the object name and returns the same pointer, so creating, naming and assigning fit in one
// expression.
template<class Control> Control *named(Control *control, const char *name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Renders the normal, -hover and -down states from the parent's current pixel ratio; nothing
// renders them again if the ratio changes later.
TImgBtn *imageButton(QWidget *parent, const char *name, const QString &picture, const QPoint &place)
{
    auto *button = named(new TImgBtn(parent), name);
    const qreal ratio = parent->devicePixelRatioF();
    button->setPicUp(Skin::Picture(picture + QStringLiteral("-hover"), ratio));
    button->setPicDown(Skin::Picture(picture + QStringLiteral("-down"), ratio));
    button->setPic(Skin::Picture(picture, ratio));
    button->move(place);
    return button;
}

// The label takes the pixmap's size hint, which is the picture's logical size, at the given place.
QLabel *picture(QWidget *parent, const char *name, const QString &picture, const QPoint &place)
{
    auto *label = named(new QLabel(parent), name);
    label->setPixmap(Skin::Picture(picture, parent->devicePixelRatioF()));
    label->setGeometry(QRect(place, label->sizeHint()));
    return label;
}

// Plain text, so a caption with < or & shows literally. The label is only moved here; FitLabels
// sizes it if it is in m_autoSizeLabels.
QLabel *label(QWidget *parent, const char *name, const QString &caption, const QPoint &place)
{
    auto *label = named(new QLabel(caption, parent), name);
    label->setTextFormat(Qt::PlainText);
    label->move(place);
    return label;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = named(new QPushButton(caption, parent), name);
    button->setGeometry(geometry);
    return button;
}

QProgressBar *gauge(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *gauge = named(new QProgressBar(parent), name);
    gauge->setGeometry(geometry);
    gauge->setTextVisible(false);
    return gauge;
}

// A 30x20 icon-only button at y 12, hidden at start; the 26x17 icon leaves 2 px on each side.
QPushButton *flagButton(QWidget *parent, const char *name, const QString &flag, int left)
{
    QPushButton *flagButton = button(parent, name, QString(), QRect(left, 12, 30, 20));
    flagButton->setIcon(QIcon(Skin::Picture(flag, parent->devicePixelRatioF())));
    flagButton->setIconSize(QSize(26, 17));
    flagButton->hide();
    return flagButton;
}

// First top-level widget with this object name, or null. This lets the window open the
// registration and settings windows without holding pointers to them.
QWidget *topLevelNamed(const QString &name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == name)
            return window;
    }
    return nullptr;
}

} // namespace

TFUpdater::TFUpdater(const QString &settingsPath, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FUpdater"));
    setFixedSize(950, 561);
    setWindowTitle(QString());
    // Centres the window on its screen's available area. For 950x561, rect().center() is
    // (474,280), so an available centre of (960,520) moves the window to (486,240). Skipped when
    // no screen is known.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // FormCreate uses the controls made here, and FitLabels must follow the style sheet that
    // FormCreate applies.
    CreateControls();
    FormCreate(settingsPath);
    FitLabels();
}

TFUpdater::~TFUpdater()
{
    // Its children, the controls among them, go only after this body.
    delete m_updateControls;
}

void TFUpdater::CreateControls()
{
    const qreal ratio = devicePixelRatioF();
    setWindowIcon(QIcon(Skin::Picture(QStringLiteral("kestrel"), ratio)));

    // Creation order sets the stacking: Image1 lies above Image3 and the logo above both, so
    // hiding Image1 for the wide news view uncovers the wide background.
    m_image3 = picture(this, "Image3", QStringLiteral("background-wide"), {0, 0});
    m_image1 = picture(this, "Image1", QStringLiteral("background"), {0, 0});
    m_image2 = picture(this, "Image2", QStringLiteral("logo"), {22, 12});
    m_image2->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so eventFilter catches the release and calls Image2Click.
    m_image2->installEventFilter(this);

    // Back and chat-close buttons start hidden; ImgBtn3Click shows the back button and
    // ChatCloseClick hides the close button again.
    m_imgBtn6 = imageButton(this, "ImgBtn6", QStringLiteral("btn-back"), {22, 39});
    m_imgBtn6->hide();
    m_chatClose = imageButton(this, "ChatClose", QStringLiteral("btn-chatclose"), {20, 39});
    m_chatClose->hide();
    m_imgBtn1 = imageButton(this, "ImgBtn1", QStringLiteral("btn-home"), {22, 82});
    m_imgBtn2 = imageButton(this, "ImgBtn2", QStringLiteral("btn-reg"), {22, 133});
    m_imgBtn3 = imageButton(this, "ImgBtn3", QStringLiteral("btn-news"), {22, 181});
    m_imgBtn5 = imageButton(this, "ImgBtn5", QStringLiteral("btn-chat"), {22, 232});
    m_imgBtn4 = imageButton(this, "ImgBtn4", QStringLiteral("btn-settings"), {20, 279});
    m_imgBtn7 = imageButton(this, "ImgBtn7", QStringLiteral("btn-refresh"), {79, 336});
    // Filtered so that its tooltip requests go to sAlphaHints1ShowHint.
    m_imgBtn7->installEventFilter(this);

    m_label2 = label(this, "Label2", QStringLiteral("Логин сервер:"), {16, 367});
    m_label4 = label(this, "Label4", QStringLiteral("Stonehold x7:"), {16, 386});
    m_label5 = label(this, "Label5", QStringLiteral("Stonehold PvP:"), {16, 405});
    m_label1 = label(this, "Label1", QString(), {16, 424});
    m_sLabel2 = label(this, "sLabel2", QString(), {118, 367});
    m_sLabel3 = label(this, "sLabel3", QString(), {118, 386});
    m_sLabel4 = label(this, "sLabel4", QString(), {118, 405});
    m_sLabel5 = label(this, "sLabel5", QString(), {118, 424});
    // Captions are Silver, status values Lime and sLabel4 Red, each set as its own style sheet.
    for (QLabel *caption : {m_label2, m_label4, m_label5, m_label1})
        SetFontColor(caption, Silver);
    for (QLabel *value : {m_sLabel2, m_sLabel3, m_sLabel5})
        SetFontColor(value, Lime);
    SetFontColor(m_sLabel4, Red);

    // Above the menu column, which the wide news view covers.
    m_advGroupBox1 = named(new QFrame(this), "AdvGroupBox1");
    m_advGroupBox1->setFrameShape(QFrame::NoFrame);
    m_advGroupBox1->setGeometry(162, 82, 619, 401);
    // The view lives inside this frame, so the frame shows and hides the news; it stays hidden
    // until the first page load finishes.
    m_advGroupBox1->hide();
    m_webBrowser1 = named(new QWebEngineView(m_advGroupBox1), "WebBrowser1");
    m_newsPage = new NewsPage(m_webBrowser1);
    m_newsPage->setBackgroundColor(QColor(0x12, 0x11, 0x10));
    m_webBrowser1->setPage(m_newsPage);
    m_webBrowser1->setGeometry(-1, -2, 624, 405);
    // The slot takes no ok flag, so it runs after every finished load, whether it succeeded or
    // failed.
    connect(m_webBrowser1, &QWebEngineView::loadFinished, this, &TFUpdater::WebBrowser1DownloadComplete);

    m_autoLoginSlider =
        named(new OnOffSwitch(QStringLiteral("On"), QStringLiteral("Off"), this), "AutoLoginSlider");
    m_autoLoginSlider->setGeometry(864, 69, 72, 16);
    m_checkListBox1 = named(new QListWidget(this), "CheckListBox1");
    m_checkListBox1->setGeometry(791, 88, 151, 376);
    m_checkListBox1->setFrameShape(QFrame::NoFrame);
    m_checkListBox1->installEventFilter(this);
    // Mouse and leave events reach the viewport, not the list, so both are filtered; eventFilter
    // maps the viewport back to the list.
    m_checkListBox1->viewport()->installEventFilter(this);
    m_popupMenu2 = named(new QMenu(this), "PopupMenu2");
    named(m_popupMenu2->addAction(QStringLiteral("Добавить")), "MenuItem1");
    named(m_popupMenu2->addAction(QStringLiteral("Удалить")), "MenuItem2");
    m_checkListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so it is mapped from the
    // viewport to the screen.
    connect(m_checkListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popupMenu2->popup(m_checkListBox1->viewport()->mapToGlobal(at)); });
    m_acAdd = button(this, "AcAdd", QStringLiteral("Добавить"), {798, 470, 63, 17});
    m_acDel = button(this, "AcDel", QStringLiteral("Удалить"), {873, 470, 63, 17});

    // The status line keeps a fixed 441 px width and is left out of m_autoSizeLabels.
    m_label3 = named(new QLabel(this), "Label3");
    m_label3->setTextFormat(Qt::PlainText);
    m_label3->setGeometry(26, 501, 441, 13);
    m_sLabel1 = label(this, "sLabel1", QStringLiteral("Размер обновления:"), {505, 501});
    m_sLabel1->hide();
    m_updateSize = label(this, "UpdateSize", QString(), {608, 501});
    m_updateSize->hide();
    for (QLabel *status : {m_label3, m_sLabel1, m_updateSize})
        SetFontColor(status, Orange);
    // Labels that FitLabels resizes to their text on each layout request.
    m_autoSizeLabels = {m_label2,  m_label4,  m_label5,  m_label1,  m_sLabel2,
                        m_sLabel3, m_sLabel4, m_sLabel5, m_sLabel1, m_updateSize};
    m_gauge1 = gauge(this, "Gauge1", {26, 520, 639, 12});
    m_gauge2 = gauge(this, "Gauge2", {26, 536, 639, 12});

    m_fullCheck = button(this, "FullCheck", QStringLiteral("Обновить..."), {671, 510, 155, 20});
    m_fullCheck->setEnabled(false);
    m_sStop = button(this, "sStop", QStringLiteral("Стоп"), {671, 533, 129, 20});
    m_sStop->setEnabled(false);
    // The pause button starts with the pause picture; ImageList1 gives others both pictures to
    // switch between.
    m_imageList1 = {QIcon(Skin::Picture(QStringLiteral("pause"), ratio)),
                    QIcon(Skin::Picture(QStringLiteral("resume"), ratio))};
    m_spause = button(this, "spause", QString(), {806, 533, 20, 20});
    m_spause->setIcon(m_imageList1.at(0));
    m_spause->setIconSize(QSize(16, 16));
    m_spause->setEnabled(false);
    m_start = button(this, "Start", QStringLiteral("Играть"), {832, 510, 110, 43});
    m_start->setEnabled(false);
    // Gets all update widgets at once; it is the one helper the destructor deletes by hand.
    m_updateControls = new UpdateControls(this, {m_start, m_fullCheck, m_sStop, m_spause, m_label3, m_sLabel1,
                                                 m_updateSize, m_gauge1, m_gauge2});

    m_languageRussian = flagButton(this, "LanguageRussian", QStringLiteral("flag-ru"), 837);
    m_languageUkrainian = flagButton(this, "LanguageUkrainian", QStringLiteral("flag-ua"), 873);
    m_languageEnglish = flagButton(this, "LanguageEnglish", QStringLiteral("flag-en"), 912);

    connect(m_imgBtn1, &QAbstractButton::clicked, this, &TFUpdater::ImgBtn1Click);
    connect(m_imgBtn2, &QAbstractButton::clicked, this, &TFUpdater::ImgBtn2Click);
    connect(m_imgBtn3, &QAbstractButton::clicked, this, &TFUpdater::ImgBtn3Click);
    connect(m_imgBtn4, &QAbstractButton::clicked, this, &TFUpdater::ImgBtn4Click);
    connect(m_imgBtn6, &QAbstractButton::clicked, this, &TFUpdater::ImgBtn6Click);
    connect(m_chatClose, &QAbstractButton::clicked, this, &TFUpdater::ChatCloseClick);

    // The parts of the window that show nothing themselves.
    m_checkSelfUpdate = named(new QTimer(this), "CheckSelfUpdate");
    // The check runs once, one second after creation. FormCreate stops this timer when the
    // settings fail, so no check runs then.
    m_checkSelfUpdate->setSingleShot(true);
    m_checkSelfUpdate->setInterval(1000);
    connect(m_checkSelfUpdate, &QTimer::timeout, this, &TFUpdater::CheckSelfUpdateTimer);
    m_checkSelfUpdate->start();
    m_serviceStatusUpdate = named(new QTimer(this), "ServiceStatusUpdate");
    // Starts at 60 s until FormCreate reads StatisticsRefreshRate; nothing here connects its
    // timeout, and the timer is handed to ServerStatusRows below.
    m_serviceStatusUpdate->setInterval(60000);
    m_serviceStatusUpdate->start();
    m_webUpdate1 =
        named(new SelfUpdateCheck(SelfUpdateCheck::DefaultControlUrl(), SelfUpdateCheck::BuiltVersion(),
                                  Platform::executablePath(), this),
              "WebUpdate1");
    connect(m_webUpdate1, &SelfUpdateCheck::status, this, &TFUpdater::WebUpdate1Status);
    connect(m_webUpdate1, &SelfUpdateCheck::fileProgress, this, &TFUpdater::WebUpdate1FileProgress);
    // close() runs closeEvent, so the auto-login choice is saved before the event loop is asked to
    // quit.
    connect(m_webUpdate1, &SelfUpdateCheck::restartRequested, this, [this] {
        close();
        QCoreApplication::quit();
    });
    // Tray actions come back through ToggleWindows and ShowSettingsDialog.
    m_tray = new LauncherTray(this);
    connect(m_tray, &LauncherTray::toggleWindowsRequested, this, &TFUpdater::ToggleWindows);
    connect(m_tray, &LauncherTray::settingsRequested, this, &TFUpdater::ShowSettingsDialog);

    // Each helper gets the controls it drives; GameLauncher and ServerStatusRows are not kept in
    // fields.
    m_accountsPanel = new AccountsPanel(this, m_checkListBox1, m_acAdd, m_acDel, m_popupMenu2);
    new GameLauncher(this, m_start, m_autoLoginSlider, m_accountsPanel);
    m_chatButton = new ChatButton(this, m_imgBtn5, m_chatClose, m_autoLoginSlider, m_accountsPanel);
    new ServerStatusRows(m_serviceStatusUpdate, m_imgBtn7, {m_sLabel4, m_sLabel3, m_sLabel2}, this);
}

void TFUpdater::FormCreate(const QString &settingsPath)
{
    // Loaded first because the Msg calls below read these texts.
    LoadDefaultMessages();
    // Qt paints every window double-buffered; the news view gets no context menu.
    m_webBrowser1->setContextMenuPolicy(Qt::NoContextMenu);
    m_machineKey = MachineId();
    // Runs after the controls exist; their pictures are already drawn, because Skin::Picture loads
    // the resources itself.
    Skin::Select();

    // On failure m_creationSucceeded stays false, the self-update timer is stopped and
    // m_settingsPath stays empty, so FormCloseQuery later writes nothing.
    if (!LoadSettings()) {
        m_checkSelfUpdate->stop();
        MessageBoxes::showError(this, Msg(QStringLiteral("rsErrSettings")));
        return;
    }
    // Set before the first-run branch, so a failed Installed write below still counts as success
    // but skips the rest of this set-up.
    m_creationSucceeded = true;
    // First run: writes Installed=1 to the settings file in the working folder, then offers a
    // desktop shortcut named by rsNameDesktopIcon when that text is not empty.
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
    // Only with HelpHint 1 do these two controls get a non-empty tooltip, and sAlphaHints1ShowHint
    // shows nothing without one.
    if (m_settingsList.at(Settings::HelpHint) == QLatin1String("1")) {
        // A hint exists; what it shows comes from sAlphaHints1ShowHint.
        m_checkListBox1->setToolTip(QStringLiteral(" "));
        m_imgBtn7->setToolTip(QStringLiteral(" "));
    }
    // The file beside the executable as it was started, whatever the current folder is.
    m_settingsPath = settingsPath;
    // When the file is missing, the 60 s period stays and auto-login and accounts are left as they
    // are.
    if (QFileInfo::exists(m_settingsPath)) {
        const IniFile settings(m_settingsPath);
        // Periods up to 19 s stop the refresh at its first tick, so a floor of 1 s changes nothing.
        const qint64 period = qint64(settings.readInteger(QStringLiteral("main"),
                                                          QStringLiteral("StatisticsRefreshRate"), 60)) *
                              1000;
        // The rate is in seconds and multiplied in qint64, so it cannot overflow before the clamp.
        // 60 gives 60000 ms, 0 or a negative rate gives 1000 ms, and anything above 2147483 s is
        // capped at the int maximum.
        m_serviceStatusUpdate->setInterval(
            int(std::clamp<qint64>(period, 1000, std::numeric_limits<int>::max())));
        m_autoLoginSlider->setChecked(Accounts::ReadAutoLogin(settings));
        m_accountsPanel->LoadAccounts();
    }
    SetFontColor(m_checkListBox1, Orange);
    // Internet Explorer's control needs a registry switch for its newest mode; Chromium always has it.
    m_newsPage->openChosenPage(QUrl(HomePage()));
}

bool TFUpdater::LoadSettings()
{
    return Settings::LoadSettings(&m_settingsList);
}

// value() gives an empty folder instead of failing when the list is short; on a failed write the
// error is shown here.
bool TFUpdater::UpdateRevision(const QString &rev)
{
    QString error;
    if (Settings::writeRevision(m_settingsList.value(Settings::WorkingFolder), rev, &error))
        return true;
    MessageBoxes::showError(this, error);
    return false;
}

int TFUpdater::NavigationCount() const
{
    return m_newsPage->NavigationCount();
}

// colour.name() gives #rrggbb, so Orange becomes "color: #f23005;". This replaces any style sheet
// already on the control.
void TFUpdater::SetFontColor(QWidget *control, const QColor &colour)
{
    // A palette set here would be lost whenever the skin polishes the control again.
    control->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

bool TFUpdater::event(QEvent *event)
{
    // A caption that changed its text asks its parent for a new layout.
    if (event->type() == QEvent::LayoutRequest)
        FitLabels();
    return QWidget::event(event);
}

void TFUpdater::FitLabels()
{
    // ensurePolished makes the style sheet's font count in sizeHint. Only the size changes, so a
    // longer text extends to the right from the same place.
    for (QLabel *label : std::as_const(m_autoSizeLabels)) {
        label->ensurePolished();
        label->resize(label->sizeHint());
    }
}

void TFUpdater::closeEvent(QCloseEvent *event)
{
    // Always accepted: a failed save shows its error but does not keep the window open.
    FormCloseQuery();
    event->accept();
}

void TFUpdater::FormCloseQuery()
{
    // An empty or missing path, as after failed settings, skips the write.
    if (!QFileInfo::exists(m_settingsPath))
        return;
    IniFile settings(m_settingsPath);
    if (!Accounts::WriteAutoLogin(settings, m_autoLoginSlider->isChecked()))
        MessageBoxes::showError(this, settings.lastError());
}

bool TFUpdater::eventFilter(QObject *watched, QEvent *event)
{
    // Events of the list's viewport count as the list's own; any other object is cast to a widget,
    // or becomes null.
    QWidget *control =
        watched == m_checkListBox1->viewport() ? m_checkListBox1 : qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    // Tooltip requests of the account list and refresh button are answered here; returning true
    // keeps Qt from showing its own tooltip.
    case QEvent::ToolTip:
        if (control == m_checkListBox1 || control == m_imgBtn7)
            return sAlphaHints1ShowHint(control, static_cast<QHelpEvent *>(event));
        break;
    // Leaving the list or pressing a button on it closes the account hint if one exists; the
    // QPointer turns null once the hint is deleted.
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
        if (control == m_checkListBox1 && m_hintFrame)
            m_hintFrame->close();
        break;
    case QEvent::MouseButtonRelease:
        // A logo click needs a left-button release inside the logo, so a press dragged off the
        // logo opens nothing.
        if (watched == m_image2) {
            const auto *release = static_cast<QMouseEvent *>(event);
            if (release->button() == Qt::LeftButton &&
                m_image2->rect().contains(release->position().toPoint()))
                Image2Click();
        }
        break;
    default:
        break;
    }
    // Everything else goes on to the watched object.
    return QWidget::eventFilter(watched, event);
}

bool TFUpdater::sAlphaHints1ShowHint(QWidget *control, QHelpEvent *event)
{
    // An empty hint text means no hint at all.
    if (control->toolTip().isEmpty())
        return false;
    // With help hints on, the account list opens its hint window only while none exists and
    // swallows every further tooltip event. The refresh button first gets its rich-text hint, then
    // the normal tooltip.
    if (m_settingsList.value(Settings::HelpHint) == QLatin1String("1")) {
        if (control == m_checkListBox1) {
            if (!m_hintFrame) {
                m_hintFrame = new THintAccList(this);
                m_hintFrame->popUp(event->globalPos());
            }
            return true;
        }
        m_imgBtn7->setToolTip(QStringLiteral("<b>Обновить статистику</b>"));
    }
    // Shown for HintTimeoutMs; true stops further tooltip handling.
    QToolTip::showText(event->globalPos(), control->toolTip(), control, QRect(), HintTimeoutMs);
    return true;
}

QString TFUpdater::HomePage() const
{
    return ProjectWebHost() + QStringLiteral("/updater/web/index/index.html");
}

void TFUpdater::Image2Click()
{
    ExternalLinks::open(QUrl(ProjectWebHost() + u'/'));
}

void TFUpdater::ImgBtn1Click()
{
    m_newsPage->openChosenPage(QUrl(HomePage()));
}

void TFUpdater::ImgBtn2Click()
{
    QWidget *registration = topLevelNamed(QStringLiteral("FReg"));
    if (!registration)
        return;
    // Centres registration on this window. With this centre at (500,300) and a registration at
    // (0,0) centred at (100,80), it moves to (400,220).
    registration->move(frameGeometry().center() - registration->frameGeometry().center() +
                       registration->pos());
    // The main window stays disabled while registration is shown.
    setEnabled(false);
    registration->show();
}

void TFUpdater::ImgBtn4Click()
{
    ShowSettingsDialog();
}

void TFUpdater::ShowSettingsDialog()
{
    QWidget *settings = topLevelNamed(QStringLiteral("FSettings"));
    // With no FSettings window nothing happens; otherwise the main window is disabled and settings
    // are shown without centring.
    if (!settings)
        return;
    setEnabled(false);
    settings->show();
}

QList<QWidget *> TFUpdater::WideNewsHidden() const
{
    // Includes Image1, whose hiding uncovers the wide background behind it.
    return {m_image1, m_acAdd,  m_acDel,  m_checkListBox1, m_imgBtn1, m_imgBtn2, m_imgBtn3, m_autoLoginSlider,
            m_label1, m_label2, m_label4, m_label5,        m_sLabel2, m_sLabel3, m_sLabel4, m_sLabel5};
}

void TFUpdater::ImgBtn3Click()
{
    m_newsPage->openChosenPage(QUrl(ProjectWebHost() + QStringLiteral("/updater/web/news/novosti.html")));
    m_imgBtn6->show();
    for (QWidget *control : WideNewsHidden())
        control->hide();
    // Widens the frame to start at x 20 and span 910 px, keeping its top and height, and widens
    // the view inside it to 918 px.
    m_advGroupBox1->setGeometry(20, m_advGroupBox1->y(), 910, m_advGroupBox1->height());
    m_webBrowser1->setGeometry(-2, -2, 918, m_webBrowser1->height());
}

void TFUpdater::ImgBtn6Click()
{
    m_newsPage->openChosenPage(QUrl(HomePage()));
    for (QWidget *control : WideNewsHidden())
        control->show();
    m_imgBtn6->hide();
    // Puts the frame's left edge back at 161 with a width of 620, again keeping its top and
    // height.
    m_advGroupBox1->setGeometry(161, m_advGroupBox1->y(), 620, m_advGroupBox1->height());
    m_webBrowser1->setGeometry(-2, -2, 912, m_webBrowser1->height());
}

void TFUpdater::WebBrowser1DownloadComplete()
{
    m_advGroupBox1->show();
}

void TFUpdater::ShowChatFrame(QWidget *panel)
{
    // The same panel again is kept. A different earlier one is deleted later, so a handler of that
    // panel can still return.
    if (m_chatFrame && m_chatFrame != panel) {
        m_chatFrame->hide();
        m_chatFrame->deleteLater();
    }
    // Reparented only when the panel belongs elsewhere.
    if (panel->parentWidget() != this)
        panel->setParent(this);
    panel->move(0, 43);
    m_chatFrame = panel;
    // Raised so that the close button stays above the new panel.
    m_chatClose->raise();
}

void TFUpdater::ChatCloseClick()
{
    if (m_chatFrame) {
        m_chatFrame->hide();
        // Deleted later for the same reason as in ShowChatFrame; the field is cleared at once so
        // ChatFrame returns null.
        m_chatFrame->deleteLater();
        m_chatFrame = nullptr;
    }
    m_chatClose->hide();
    m_image1->show();
    m_advGroupBox1->show();
}

QString TFUpdater::ChatAccount() const
{
    return m_chatButton->ChatAccount();
}

QString TFUpdater::ChatPassword() const
{
    return m_chatButton->ChatPassword();
}

void TFUpdater::ShowBalloon(const QString &text)
{
    m_tray->ShowBalloon(text);
}

void TFUpdater::CheckSelfUpdateTimer()
{
    // Stopping the already finished single-shot timer is harmless; the check starts once from
    // here.
    m_checkSelfUpdate->stop();
    m_webUpdate1->start();
}

void TFUpdater::WebUpdate1Status(const QString &, int statusCode, int)
{
    // Only the no-new-version status enables Play and Update and resets the first gauge to 0..100;
    // any other status changes nothing here.
    if (statusCode != NoNewVersionFound)
        return;
    m_start->setEnabled(true);
    m_fullCheck->setEnabled(true);
    m_gauge1->setRange(0, 100);
    m_gauge1->setValue(0);
}

void TFUpdater::WebUpdate1FileProgress(const QString &, qint64 done, qint64 size)
{
    // Both values are clamped into int. A negative size gives a 0..0 range, a size of 5000000000
    // gives a maximum of 2147483647, and done always stays within 0..maximum.
    const int maximum = int(std::clamp<qint64>(size, 0, std::numeric_limits<int>::max()));
    m_gauge1->setRange(0, maximum);
    m_gauge1->setValue(int(std::clamp<qint64>(done, 0, maximum)));
}

void TFUpdater::ToggleWindows()
{
    // When visible, hides and records every visible top-level window except popups and tooltips,
    // this one included. Otherwise shows the recorded windows that still exist, then this window.
    if (isVisible()) {
        // Cleared so that this hide records only the windows visible now.
        m_hiddenWindows.clear();
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->isVisible() && window->windowType() != Qt::Popup &&
                window->windowType() != Qt::ToolTip) {
                m_hiddenWindows.append(window);
                window->hide();
            }
        }
        return;
    }
    for (const QPointer<QWidget> &window : std::as_const(m_hiddenWindows)) {
        if (window)
            window->show();
    }
    m_hiddenWindows.clear();
    show();
}

void TFUpdater::restoreAndRaise()
{
    // Clears only the minimized bit, so a maximized window comes back maximized, then raises and
    // activates it.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}
