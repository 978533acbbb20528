// The main window without web pages: its controls where the layout puts them, the skin's colours,
// what creation takes from the settings, hints, tray menu, dialogs, chat panel and the launcher's
// own update check.

#include "LauncherFolder.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "settings/IniFile.h"
#include "ui/MessageBoxes.h"
#include "ui/TFReg.h"
#include "ui/TFSettings.h"
#include "ui/TFUpdater.h"
#include "update/SelfUpdateCheck.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

namespace {

// Used as the site address wherever the test wants every request to fail without reaching a real
// server; port 1 on the loopback address normally has no listener.
const QString NoHost = QStringLiteral("http://127.0.0.1:1");
// INI text with CRLF line ends. HelpHint=0 is the setting under which creationReadsSettings
// expects no tooltips. StatisticsRefreshRate and the Autologin section are absent, so their
// defaults apply.
const QByteArray PlainSettings = "[main]\r\nInstalled=1\r\nAtRevision=0\r\nCreateBackup=0\r\nHelpHint=0\r\n";

// Finds a control by object name anywhere below the window. qFatal stops the whole test run, so a
// wrong name fails at once rather than as a null dereference later.
QWidget *control(const TFUpdater &window, const char *name)
{
    auto *found = window.findChild<QWidget *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Pixels of a rendered control that are close to a colour.
int pixelsNear(QWidget *widget, const QColor &colour, int tolerance = 40)
{
    // Works on the widget as grab() renders it, so style sheet colours count and not only the
    // palette. The tolerance applies per channel: with 60, the pixel (0, 200, 40) counts as near
    // lime (0, 255, 0) because 55 and 40 are both within 60.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) <= tolerance &&
                qAbs(pixel.green() - colour.green()) <= tolerance &&
                qAbs(pixel.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace

// Builds the launcher window from a settings file in a temporary launcher folder. Message boxes
// are captured, and most links point at an address with no server behind it.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layoutTable_data();
    void layoutTable();
    void windowFrame();
    void colours();
    void captionsFitTheirText();
    void creationReadsSettings_data();
    void creationReadsSettings();
    void helpHints_data();
    void helpHints();
    void trayMenu();
    void dialogsAndSiteLink();
    void chatPanel();
    void selfUpdateCheck_data();
    void selfUpdateCheck();

private:
    // Holds the message boxes the window would have shown. They are recorded here instead of
    // opening, so no modal box blocks a test.
    QStringList m_boxes;
};

void MainWindowTest::init()
{
    m_boxes.clear();
    // Installed before each test function so that any window created in it records its boxes here.
    MessageBoxes::setTestRecorder(&m_boxes);
}

void MainWindowTest::cleanup()
{
    MessageBoxes::setTestRecorder(nullptr);
    // Any recorded box fails the test, because none of these scenarios expects a message.
    QVERIFY(m_boxes.isEmpty());
}

void MainWindowTest::layoutTable_data()
{
    // Each row's name is the control's object name; layoutTable looks the control up through
    // QTest::currentDataTag.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry"); // width -1: the control takes the size of its caption
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("caption");

    // By default a control is visible, enabled and has no caption. Widgets without a text property
    // compare against the empty caption.
    auto row = [](const char *name, const char *kind, QRect geometry, bool hidden = false,
                  bool enabled = true, const QString &caption = QString()) {
        QTest::newRow(name) << QString::fromLatin1(kind) << geometry << hidden << enabled << caption;
    };
    // Width and height of -1 mark a control whose size follows its font, so layoutTable checks
    // only its top-left corner.
    const auto at = [](int left, int top) { return QRect(left, top, -1, -1); };
    row("Image3", "QLabel", {0, 0, 950, 561});
    row("Image1", "QLabel", {0, 0, 950, 561});
    row("Image2", "QLabel", {22, 12, 74, 12});
    row("ImgBtn6", "TImgBtn", {22, 39, 118, 33}, true);
    row("ChatClose", "TImgBtn", {20, 39, 124, 40}, true);
    row("ImgBtn1", "TImgBtn", {22, 82, 117, 31});
    row("ImgBtn2", "TImgBtn", {22, 133, 117, 31});
    row("ImgBtn3", "TImgBtn", {22, 181, 117, 31});
    row("ImgBtn5", "TImgBtn", {22, 232, 117, 31});
    row("ImgBtn4", "TImgBtn", {20, 279, 117, 31});
    row("ImgBtn7", "TImgBtn", {79, 336, 24, 25});
    row("Label2", "QLabel", at(16, 367), false, true, QStringLiteral("Логин сервер:"));
    row("Label4", "QLabel", at(16, 386), false, true, QStringLiteral("Stonehold x7:"));
    row("Label5", "QLabel", at(16, 405), false, true, QStringLiteral("Stonehold PvP:"));
    row("Label1", "QLabel", at(16, 424));
    row("sLabel2", "QLabel", at(118, 367));
    row("sLabel3", "QLabel", at(118, 386));
    row("sLabel4", "QLabel", at(118, 405));
    row("sLabel5", "QLabel", at(118, 424));
    row("AdvGroupBox1", "QFrame", {162, 82, 619, 401}, true);
    row("WebBrowser1", "QWebEngineView", {-1, -2, 624, 405});
    row("AutoLoginSlider", "OnOffSwitch", {864, 69, 72, 16});
    row("CheckListBox1", "QListWidget", {791, 88, 151, 376});
    row("AcAdd", "QPushButton", {798, 470, 63, 17}, false, true, QStringLiteral("Добавить"));
    row("AcDel", "QPushButton", {873, 470, 63, 17}, false, true, QStringLiteral("Удалить"));
    row("Label3", "QLabel", {26, 501, 441, 13});
    row("sLabel1", "QLabel", at(505, 501), true, true, QStringLiteral("Размер обновления:"));
    row("UpdateSize", "QLabel", at(608, 501), true);
    row("Gauge1", "QProgressBar", {26, 520, 639, 12});
    row("Gauge2", "QProgressBar", {26, 536, 639, 12});
    // The update and play controls start disabled. selfUpdateCheck shows that Start and FullCheck
    // are enabled only once the launcher's own check finds no newer version.
    row("FullCheck", "QPushButton", {671, 510, 155, 20}, false, false, QStringLiteral("Обновить..."));
    row("sStop", "QPushButton", {671, 533, 129, 20}, false, false, QStringLiteral("Стоп"));
    row("spause", "QPushButton", {806, 533, 20, 20}, false, false);
    row("Start", "QPushButton", {832, 510, 110, 43}, false, false, QStringLiteral("Играть"));
    row("LanguageRussian", "QPushButton", {837, 12, 30, 20}, true);
    row("LanguageUkrainian", "QPushButton", {873, 12, 30, 20}, true);
    row("LanguageEnglish", "QPushButton", {912, 12, 30, 20}, true);
}

void MainWindowTest::layoutTable()
{
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(bool, hidden);
    QFETCH(bool, enabled);
    QFETCH(QString, caption);

    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    QVERIFY(window.creationSucceeded());
    QWidget *widget = control(window, QTest::currentDataTag());
    // inherits() also accepts subclasses of the named class. On failure, the message gives the
    // class the control really has.
    QVERIFY2(widget->inherits(qPrintable(kind)), widget->metaObject()->className());
    if (geometry.width() < 0)
        QCOMPARE(widget->pos(), geometry.topLeft());
    else
        QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->isHidden(), hidden);
    QCOMPARE(widget->isEnabled(), enabled);
    // A widget without a text property yields an invalid QVariant, which is compared as an empty
    // caption.
    const QVariant text = widget->property("text");
    QCOMPARE(text.isValid() ? text.toString() : QString(), caption);
    if (auto *gauge = qobject_cast<QProgressBar *>(widget))
        QVERIFY(!gauge->isTextVisible());
    // Only the two 950x561 backgrounds must carry a pixmap; the smaller picture label is not
    // checked.
    if (auto *picture = qobject_cast<QLabel *>(widget); picture && geometry.width() == 950)
        QVERIFY(!picture->pixmap().isNull());
}

// Checks the fixed window size, its frame buttons and its centring. It then checks the stacking of
// overlapping controls, the one-shot timer for the launcher's own update check, and the news panel
// after a failed first load.
void MainWindowTest::windowFrame()
{
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    // Equal minimum and maximum sizes fix the window at 950x561, the size of the backgrounds and
    // the frame every absolute position in the layout table is measured in.
    QCOMPARE(window.minimumSize(), QSize(950, 561));
    QCOMPARE(window.maximumSize(), QSize(950, 561));
    QVERIFY(window.windowTitle().isEmpty());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // A distance of one pixel is allowed because QRect::center rounds, so odd sizes cannot be
    // centred exactly.
    QVERIFY((window.geometry().center() - window.screen()->availableGeometry().center()).manhattanLength() <=
            1);

    // The wide background lies under the normal one, and the news view over the menu column it covers.
    const QObjectList stack = window.children();
    // children() lists sibling widgets from bottom to top, and raising a widget moves it to the
    // end, so a smaller index means lower in the stack.
    QVERIFY(stack.indexOf(control(window, "Image3")) < stack.indexOf(control(window, "Image1")));
    for (const char *covered : {"ImgBtn4", "ImgBtn5", "ImgBtn7"})
        QVERIFY2(stack.indexOf(control(window, covered)) < stack.indexOf(control(window, "AdvGroupBox1")),
                 covered);

    // The launcher's own update check is expected to run once, one second after the window is
    // created.
    auto *check = window.findChild<QTimer *>(QStringLiteral("CheckSelfUpdate"));
    QVERIFY(check);
    QVERIFY(check->isActive());
    QVERIFY(check->isSingleShot());
    QCOMPARE(check->interval(), 1000);

    // A first page that cannot be loaded completes its download too, and the news panel shows.
    QWidget *news = control(window, "AdvGroupBox1");
    QVERIFY(news->isHidden());
    // The first page is loaded from the address with no server, so loadFinished arrives with
    // false. The panel must still appear, and that one load counts as one navigation.
    QSignalSpy loaded(control(window, "WebBrowser1"), SIGNAL(loadFinished(bool)));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QCOMPARE(loaded.first().first().toBool(), false);
    QVERIFY(!news->isHidden());
    QCOMPARE(window.NavigationCount(), 1);
}

void MainWindowTest::colours()
{
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // These are the skin colours the text and gauges are compared with; back is the dark
    // background of the list and of the gauges.
    const QColor orange(242, 48, 5), silver(192, 192, 192), lime(0, 255, 0), red(255, 0, 0), back(21, 21, 21);
    const QList<std::pair<const char *, QColor>> textColours = {
        {"Label3", orange}, {"sLabel1", orange}, {"UpdateSize", orange}, {"Label1", silver},
        {"Label2", silver}, {"Label4", silver},  {"Label5", silver},     {"sLabel2", lime},
        {"sLabel3", lime},  {"sLabel5", lime},   {"sLabel4", red},       {"CheckListBox1", orange}};
    for (const auto &[name, colour] : textColours) {
        const QPalette palette = control(window, name)->palette();
        // Labels carry their colour in WindowText and the list in Text, so either role may match.
        // The failure message names the control and its Text colour.
        QVERIFY2(palette.color(QPalette::WindowText) == colour || palette.color(QPalette::Text) == colour,
                 qPrintable(QString::fromLatin1(name) + u' ' + palette.color(QPalette::Text).name()));
    }
    for (const char *bold :
         {"Start", "Label1", "Label2", "Label4", "Label5", "sLabel2", "sLabel3", "sLabel4", "sLabel5"})
        QVERIFY2(control(window, bold)->font().bold(), bold);

    // What is drawn, through the style sheet: status values, account entries, gauges.
    auto *online = qobject_cast<QLabel *>(control(window, "sLabel2"));
    // Palette checks alone would miss a style sheet that paints differently, so the rendered
    // pixels of the status values are counted as well.
    auto *offline = qobject_cast<QLabel *>(control(window, "sLabel4"));
    online->setText(QStringLiteral("Online"));
    offline->setText(QStringLiteral("Offline"));
    // Retried until the grab shows the new text; more than ten pixels near lime means the text
    // itself is drawn in that colour.
    QTRY_VERIFY(pixelsNear(online, lime, 60) > 10);
    QVERIFY(pixelsNear(offline, red, 60) > 10);
    auto *accounts = qobject_cast<QListWidget *>(control(window, "CheckListBox1"));
    accounts->addItem(QStringLiteral("player:****"));
    QVERIFY(pixelsNear(accounts, orange, 60) > 10);
    // With tolerance 2 around (21, 21, 21), more than half of the list's pixels must be that dark
    // background.
    QVERIFY(pixelsNear(accounts, back, 2) > accounts->width() * accounts->height() / 2);
    auto *gauge = qobject_cast<QProgressBar *>(control(window, "Gauge1"));
    gauge->setRange(0, 100);
    gauge->setValue(50);
    const QImage bar = gauge->grab().toImage();
    // At 50 of 0..100 the filled chunk covers the left half. A sample at a quarter of the width
    // lies inside it and must be orange; one at three quarters lies in the empty part and must be
    // the background.
    QCOMPARE(bar.pixelColor(bar.width() / 4, bar.height() / 2), orange);
    QCOMPARE(bar.pixelColor(bar.width() * 3 / 4, bar.height() / 2), back);
}

void MainWindowTest::captionsFitTheirText()
{
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // These captions must be sized to their text: the at() rows in the layout table give only
    // their positions.
    for (const char *name : {"Label2", "Label4", "Label5", "sLabel1"}) {
        auto *caption = qobject_cast<QLabel *>(control(window, name));
        QCOMPARE(caption->size(), caption->sizeHint());
    }
    auto *size = qobject_cast<QLabel *>(control(window, "UpdateSize"));
    size->show();
    size->setText(QStringLiteral("1234.56 MB"));
    // After new text, the size label must resize to its new size hint while keeping its top-left
    // at (608, 501). A width above 30 rules out a label left at the size of an empty text.
    QTRY_COMPARE(size->size(), size->sizeHint());
    QCOMPARE(size->pos(), QPoint(608, 501));
    QVERIFY(size->width() > 30);
}

// StatisticsRefreshRate is read in seconds and becomes milliseconds: 20 gives 20000, 19 gives
// 19000, and no entry gives 60000. Only the exact value ssOff turns the switch off, so SSOFF
// leaves it on. HelpHint=1 puts a one-space tooltip on the list and the refresh button.
void MainWindowTest::creationReadsSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("refreshMs");
    QTest::addColumn<bool>("autologin");
    QTest::addColumn<QString>("hint");

    QTest::newRow("defaults") << PlainSettings << 60000 << true << QString();
    QTest::newRow("twenty seconds, switch off, hints on")
        << QByteArray("[main]\r\nInstalled=1\r\nHelpHint=1\r\nStatisticsRefreshRate=20\r\n"
                      "[Autologin]\r\nAutoLoginSlider=ssOff\r\n")
        << 20000 << false << QStringLiteral(" ");
    QTest::newRow("below the threshold, switch in other case")
        << QByteArray("[main]\r\nInstalled=1\r\nStatisticsRefreshRate=19\r\n[Autologin]\r\nAutoLoginSlider="
                      "SSOFF\r\n")
        << 19000 << true << QString();
}

// Checks what the window takes from the settings when it is created, then that closing writes the
// switch back.
void MainWindowTest::creationReadsSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, refreshMs);
    QFETCH(bool, autologin);
    QFETCH(QString, hint);

    LauncherFolder folder(settings, NoHost);
    TFUpdater window(folder.settingsPath());
    // The status refresh timer must already be running after creation, with the interval taken
    // from the settings.
    QCOMPARE(window.ServiceStatusUpdate()->interval(), refreshMs);
    QVERIFY(window.ServiceStatusUpdate()->isActive());
    auto *slider = qobject_cast<QAbstractButton *>(control(window, "AutoLoginSlider"));
    QCOMPARE(slider->isChecked(), autologin);
    QCOMPARE(control(window, "CheckListBox1")->toolTip(), hint);
    QCOMPARE(control(window, "ImgBtn7")->toolTip(), hint);

    // The close request stores the switch as the player left it.
    window.show();
    // One click flips the switch. Closing writes the new state, so a switch that started on is
    // stored as ssOff and one that started off as ssOn.
    slider->click();
    QVERIFY(window.close());
    QCOMPARE(IniFile(folder.settingsPath())
                 .readString(QStringLiteral("Autologin"), QStringLiteral("AutoLoginSlider")),
             autologin ? QStringLiteral("ssOff") : QStringLiteral("ssOn"));
}

void MainWindowTest::helpHints_data()
{
    QTest::addColumn<QByteArray>("helpHint");
    QTest::newRow("on") << QByteArray("1");
    QTest::newRow("off") << QByteArray("0");
}

// Sends help events to the refresh button and to the account list, and checks the tooltip and the
// separate hint frame, which appear only with HelpHint=1.
void MainWindowTest::helpHints()
{
    QFETCH(QByteArray, helpHint);
    const bool on = helpHint == "1";
    LauncherFolder folder("[main]\r\nInstalled=1\r\nHelpHint=" + helpHint + "\r\n", NoHost);
    TFUpdater window(folder.settingsPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QWidget *refresh = control(window, "ImgBtn7");
    // The event is sent straight to the button, so the tooltip appears without the pointer moving.
    // With hints off, no tooltip shows and its text is empty.
    QHelpEvent overRefresh(QEvent::ToolTip, QPoint(5, 5), refresh->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(refresh, &overRefresh);
    QCOMPARE(QToolTip::isVisible(), on);
    QCOMPARE(QToolTip::text(), on ? QStringLiteral("<b>Обновить статистику</b>") : QString());
    // Hidden here so that the tooltip shown for the refresh button cannot affect the checks on the
    // account list.
    QToolTip::hideText();

    auto *accounts = qobject_cast<QListWidget *>(control(window, "CheckListBox1"));
    // A list widget receives its help events on its viewport, so the position is mapped from the
    // viewport and the event is sent there.
    QHelpEvent overList(QEvent::ToolTip, QPoint(20, 20), accounts->viewport()->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(accounts->viewport(), &overList);
    QWidget *hint = nullptr;
    // The hint is a top-level window named HintAccList rather than a child of the main window, so
    // it is searched for among all top-level widgets.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("HintAccList") && top->isVisible())
            hint = top;
    }
    QCOMPARE(hint != nullptr, on);
    if (!on)
        return;
    // The frame has a fixed size of 417x271 and two labels, one with the steps for adding an
    // account and one with the steps for deleting it.
    QCOMPARE(hint->size(), QSize(417, 271));
    QCOMPARE(hint->findChild<QLabel *>(QStringLiteral("AddText"))->text(),
             QStringLiteral("Добавить Аккаунт\n"
                            "1. Щелкните правой кнопкой мышки в окне Autologin\n"
                            "2. Выберите пункт \"Добавить\" \n"
                            "(или воспользуйтесь кнопкой \"добавить\" \n"
                            "внизу менеджера аккаунтов)"));
    QCOMPARE(hint->findChild<QLabel *>(QStringLiteral("DeleteText"))->text(),
             QStringLiteral("Удаление ненужного аккаунта.\n"
                            "1. Выберите из списка аккаунт (выбранный аккаунт помечается галочкой)\n"
                            "2. Щелкните правой кнопкой мышки в окне Autologin\n"
                            "3. Выберите пункт \"Удалить\"\n"
                            "(или воспользуйтесь кнопкой \"Удалить\"\n"
                            "внизу менеджера аккаунтов)"));
    // One hint frame at a time; leaving the list takes it away.
    QCoreApplication::sendEvent(accounts->viewport(), &overList);
    // A second help event over the list must not open a second frame: exactly one visible
    // HintAccList is allowed.
    int shown = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        shown += top->objectName() == QLatin1String("HintAccList") && top->isVisible();
    QCOMPARE(shown, 1);
    // A QPointer becomes null when its widget is deleted, so the check below waits for the frame's
    // deletion, not just for it to be hidden.
    QPointer<QWidget> frame = hint;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(accounts->viewport(), &leave);
    QTRY_VERIFY(!frame);
}

// Checks the tray menu's items in order, the links and the dialog they open, and that the restore
// item hides and brings back the launcher's windows as one group.
void MainWindowTest::trayMenu()
{
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    // The settings dialog is created by the test, and the N3 action is expected to show this very
    // instance.
    TFSettings settings;
    window.show();
    auto *menu = window.findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    QVERIFY(menu);
    QStringList items;
    // Each entry is written as objectName=text, with " (hidden)" after invisible actions, so the
    // comparison checks order, captions and visibility together.
    for (QAction *item : menu->actions())
        items << item->objectName() + u'=' + item->text() +
                     (item->isVisible() ? QString() : QStringLiteral(" (hidden)"));
    QCOMPARE(items, QStringList({QStringLiteral("N1=Развернуть"), QStringLiteral("N5=Перейти на форум"),
                                 QStringLiteral("N4=Перейти на сайт"),
                                 QStringLiteral("N3=Настройки (hidden)"), QStringLiteral("N2=Выход")}));
    const auto item = [menu](const char *name) {
        return menu->findChild<QAction *>(QString::fromLatin1(name));
    };

    // Links are not opened in a real browser; the folder records them. Both are built on the site
    // address from the settings: the forum path first, then the site root.
    item("N5")->trigger();
    item("N4")->trigger();
    QCOMPARE(folder.openedLinks(), QList<QUrl>({QUrl(NoHost + QStringLiteral("/forum/index.php?/")),
                                                QUrl(NoHost + QStringLiteral("/"))}));

    // The settings item is hidden in the menu, yet triggering it still opens the dialog and
    // disables the main window while the dialog is up.
    item("N3")->trigger();
    QVERIFY(settings.isVisible());
    QVERIFY(!window.isEnabled());

    // N1 hides every window of the launcher and brings the same ones back.
    item("N1")->trigger();
    QVERIFY(!window.isVisible());
    QVERIFY(!settings.isVisible());
    item("N1")->trigger();
    QVERIFY(window.isVisible());
    QVERIFY(settings.isVisible());
}

// Clicks the logo picture, the registration button and the settings button, and checks the link,
// the dialogs and how the main window is disabled and enabled around them.
void MainWindowTest::dialogsAndSiteLink()
{
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    TFSettings settings;
    TFReg registration;
    // Gives the registration dialog a definite size, so that its frame can be compared with the
    // main window's frame by centre.
    registration.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The logo picture opens the site root through the folder's link recorder.
    QTest::mouseClick(control(window, "Image2"), Qt::LeftButton);
    QCOMPARE(folder.openedLinks(), QList<QUrl>{QUrl(NoHost + QStringLiteral("/"))});

    QTest::mouseClick(control(window, "ImgBtn2"), Qt::LeftButton);
    QVERIFY(registration.isVisible());
    QVERIFY(!window.isEnabled());
    // Within the width of a window frame.
    QVERIFY((registration.frameGeometry().center() - window.frameGeometry().center()).manhattanLength() <= 8);
    registration.hide();
    // The dialog is only hidden here, so the test enables the window again itself before the next
    // click.
    window.setEnabled(true);

    QTest::mouseClick(control(window, "ImgBtn4"), Qt::LeftButton);
    QVERIFY(settings.isVisible());
    QVERIFY(!window.isEnabled());
    // Disabled with the window, the play button stays disabled when the dialog gives the window back.
    window.setEnabled(true);
    QVERIFY(!control(window, "Start")->isEnabled());
}

// Checks that a chat frame is taken in and placed by the window, that a second frame replaces the
// first, and what closing the chat restores.
void MainWindowTest::chatPanel()
{
    LauncherFolder folder(PlainSettings, NoHost);
    TFUpdater window(folder.settingsPath());
    window.show();

    // QPointer lets the test see when the window deletes a frame it replaced or closed.
    QPointer<QWidget> first = new QWidget;
    window.ShowChatFrame(first);
    QCOMPARE(first->parentWidget(), &window);
    // The window reparents the frame to itself and places it at (0, 43).
    QCOMPARE(first->pos(), QPoint(0, 43));
    QPointer<QWidget> second = new QWidget(&window);
    window.ShowChatFrame(second);
    // Waited for, because the replaced frame may be deleted later from the event loop rather than
    // at once.
    QTRY_VERIFY(!first);
    QCOMPARE(window.ChatFrame(), second.data());

    // Opened over the wide news view, closed again: the normal background returns, the view stays wide.
    QTest::mouseClick(control(window, "ImgBtn3"), Qt::LeftButton);
    control(window, "Image1")->hide();
    control(window, "AdvGroupBox1")->hide();
    QWidget *close = control(window, "ChatClose");
    close->show();
    // Closing must drop and delete the frame, hide the close button and bring back the background
    // and the panel. The panel stays at the wide view's x of 20, and the menu button the wide view
    // hid stays hidden.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!window.ChatFrame());
    QTRY_VERIFY(!second);
    QVERIFY(close->isHidden());
    QVERIFY(!control(window, "Image1")->isHidden());
    QVERIFY(!control(window, "AdvGroupBox1")->isHidden());
    QCOMPARE(control(window, "AdvGroupBox1")->x(), 20);
    QVERIFY(control(window, "ImgBtn1")->isHidden());
}

// The answer column is served at the path of the launcher's own update file, and statusCode is the
// final status the check must report.
void MainWindowTest::selfUpdateCheck_data()
{
    QTest::addColumn<QString>("answer"); // "down": no server at all
    QTest::addColumn<int>("statusCode");

    // A control file whose section is this platform's and whose version is the running build's
    // version, so the check finds nothing newer.
    const QString noNewerBuild = u'[' + SelfUpdateCheck::PlatformSection() + QStringLiteral("]\r\nVersion=") +
                                 SelfUpdateCheck::BuiltVersion() + QStringLiteral("\r\n");
    QTest::newRow("no newer build") << noNewerBuild << int(SelfUpdateCheck::NoNewVersion);
    QTest::newRow("host down") << QStringLiteral("down") << int(SelfUpdateCheck::ControlFileUnreachable);
    // An empty answer means the server is up but has no file at that path, which counts as
    // unreachable, like a host that is down.
    QTest::newRow("no control file") << QString() << int(SelfUpdateCheck::ControlFileUnreachable);
    // The server answers, but the text is not a control file, so the check reports it as invalid.
    QTest::newRow("error page") << QStringLiteral("<html><body>Service unavailable</body></html>")
                                << int(SelfUpdateCheck::ControlFileInvalid);
}

void MainWindowTest::selfUpdateCheck()
{
    QFETCH(QString, answer);
    QFETCH(int, statusCode);

    LocalHttpServer server;
    QVERIFY(server.listen());
    // Neither an empty answer nor "down" is served, so the path is left without an answer.
    if (!answer.isEmpty() && answer != QLatin1String("down"))
        server.setAnswer(QStringLiteral("/selfupdate/Kestrel.ini"), answer.toUtf8(), "text/plain");
    // For "down" the settings point at the address with no server instead of the local one.
    LauncherFolder folder(PlainSettings, answer == QLatin1String("down") ? NoHost : server.baseUrl());
    TFUpdater window(folder.settingsPath());
    auto *check = window.findChild<SelfUpdateCheck *>(QStringLiteral("WebUpdate1"));
    QVERIFY(check);
    QSignalSpy status(check, &SelfUpdateCheck::status);
    QWidget *start = control(window, "Start");
    QWidget *fullCheck = control(window, "FullCheck");
    auto *gauge = qobject_cast<QProgressBar *>(control(window, "Gauge1"));
    // The play button starts disabled and stays so until the check has finished.
    QVERIFY(!start->isEnabled());

    // The status signal carries the status code as its second argument. The wait ends at the first
    // status other than CheckingControlFile, or after 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        !status.isEmpty() && status.last().at(1).toInt() != SelfUpdateCheck::CheckingControlFile, 15000);
    QCOMPARE(status.last().at(1).toInt(), statusCode);
    const bool enabled = statusCode == SelfUpdateCheck::NoNewVersion;
    QCOMPARE(start->isEnabled(), enabled);
    QCOMPARE(fullCheck->isEnabled(), enabled);
    QCOMPARE(gauge->maximum(), 100);
    // After a finding of no newer version the gauge reads 0 of 100. After a failure it reads -1,
    // one below its minimum, which is the value QProgressBar::reset leaves.
    QCOMPARE(gauge->value(), enabled ? 0 : -1);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
