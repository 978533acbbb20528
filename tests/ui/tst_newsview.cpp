// The news view against pages of a local web server: only the launcher's own page stays in the
// view, everything the page does next opens in the player's browser; the home and wide views.

#include "LauncherFolder.h"
#include "LocalHttpServer.h"
#include "ui/MessageBoxes.h"
#include "ui/TFUpdater.h"

#include <QWebEngineView>
#include <QtTest>

namespace {

// The launcher's home news page and its wide news page, served at these paths under the site
// address from the settings.
const QString HomePath = QStringLiteral("/updater/web/index/index.html");
const QString WidePath = QStringLiteral("/updater/web/news/novosti.html");
const QByteArray PlainSettings = "[main]\r\nInstalled=1\r\nAtRevision=0\r\nCreateBackup=0\r\nHelpHint=0\r\n";

// Builds a minimal HTML page. The head argument goes after the title, where a meta refresh tag
// must sit.
QByteArray page(const QByteArray &title, const QByteArray &body, const QByteArray &head = {})
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>" + head +
           "</head><body>" + body + "</body></html>";
}

// A served site and the launcher window showing it.
class NewsSite
{
public:
    // The server must listen before baseUrl() is known, so the launcher folder is made only after
    // that. It is held through a pointer so that it can be built at that later point.
    explicit NewsSite(const QByteArray &home)
    {
        if (!m_server.listen())
            qFatal("cannot listen");
        m_server.setAnswer(HomePath, home, "text/html");
        // Each target path answers with a page titled Away, so a navigation that got into the view
        // would change its title from Home.
        m_server.setAnswer(WidePath, page("Wide", "<p>all news</p>"), "text/html");
        for (const char *path : {"/elsewhere.html", "/window.html", "/moved.html", "/later.html",
                                 "/refreshed.html", "/framed.html"})
            m_server.setAnswer(QString::fromLatin1(path), page("Away", "<p>away</p>"), "text/html");
        m_folder = std::make_unique<LauncherFolder>(PlainSettings, m_server.baseUrl());
    }

    LocalHttpServer &server() { return m_server; }
    const LauncherFolder &folder() const { return *m_folder; }
    QUrl url(const QString &path) const { return QUrl(m_server.baseUrl() + path); }
    // The server's count of requests for one path; 0 for a target proves the view never fetched
    // it.
    int requestsFor(const QString &path) const { return int(m_server.requestedPaths().count(path)); }

private:
    LocalHttpServer m_server;
    std::unique_ptr<LauncherFolder> m_folder;
};

QWebEngineView *newsView(const TFUpdater &window)
{
    return window.findChild<QWebEngineView *>(QStringLiteral("WebBrowser1"));
}

QWidget *control(const TFUpdater &window, const char *name)
{
    return window.findChild<QWidget *>(QString::fromLatin1(name));
}

// "+name" for controls that became visible, "-name" for those hidden, sorted.
QStringList visibilityChanges(const QHash<QString, bool> &before, const TFUpdater &window)
{
    QStringList changes;
    for (QWidget *child : window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only named direct children are compared. A name missing from the snapshot reads as not
        // hidden there, so a new control that is hidden now is listed as "-name".
        if (!child->objectName().isEmpty() && before.value(child->objectName()) != child->isHidden())
            changes << (child->isHidden() ? u'-' : u'+') + child->objectName();
    }
    changes.sort();
    return changes;
}

// Snapshot of the hidden state of each named direct child, used as the before state for
// visibilityChanges.
QHash<QString, bool> hiddenControls(const TFUpdater &window)
{
    QHash<QString, bool> hidden;
    for (QWidget *child : window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->objectName().isEmpty())
            hidden.insert(child->objectName(), child->isHidden());
    }
    return hidden;
}

} // namespace

class NewsViewTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void laterNavigationsOpenOutside_data();
    void laterNavigationsOpenOutside();
    void homeButtonLoadsTheHomePageAgain();
    void newsPanelAppearsWithTheFirstPage();
    void wideAndNormalViews();
    void rightClickShowsNoMenu();

private:
    QStringList m_boxes;
};

void NewsViewTest::init()
{
    m_boxes.clear();
    MessageBoxes::setTestRecorder(&m_boxes);
}

void NewsViewTest::cleanup()
{
    MessageBoxes::setTestRecorder(nullptr);
    QVERIFY(m_boxes.isEmpty());
}

// Each row is one way the home page can leave itself: a link, a link to a new window, a script
// redirect, a timed script redirect, a meta refresh or a frame. The target must open outside
// exactly once and never be fetched by the view.
void NewsViewTest::laterNavigationsOpenOutside_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("leavesTo");

    const QString clickLink = QStringLiteral("document.getElementById('go').click()");
    QTest::newRow("link") << QByteArray() << QByteArray("<a id=\"go\" href=\"/elsewhere.html\">on</a>")
                          << clickLink << "/elsewhere.html";
    QTest::newRow("link to a new window")
        << QByteArray() << QByteArray("<a id=\"go\" target=\"_blank\" href=\"/window.html\">on</a>")
        << clickLink << "/window.html";
    QTest::newRow("script redirect") << QByteArray()
                                     << QByteArray("<script>location.href = '/moved.html';</script>")
                                     << QString() << "/moved.html";
    QTest::newRow("timed script redirect")
        << QByteArray()
        << QByteArray("<script>setTimeout(function () { location.replace('/later.html'); }, 300);</script>")
        << QString() << "/later.html";
    QTest::newRow("refresh") << QByteArray("<meta http-equiv=\"refresh\" content=\"0; url=/refreshed.html\">")
                             << QByteArray("<p>soon elsewhere</p>") << QString() << "/refreshed.html";
    QTest::newRow("frame") << QByteArray() << QByteArray("<iframe src=\"/framed.html\"></iframe>")
                           << QString() << "/framed.html";
}

// Loads the row's home page, starts the row's navigation where a script is given, and checks that
// the target reached only the link recorder while the view stayed on the home page.
void NewsViewTest::laterNavigationsOpenOutside()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(QString, script);
    QFETCH(QString, leavesTo);

    NewsSite site(page("Home", body, head));
    TFUpdater window(site.folder().settingsPath());
    window.show();
    QWebEngineView *view = newsView(window);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    // A redirect cancelled while the page loads ends that load as stopped, with the page shown.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    // Only the link rows run a script, and only after the first load has finished; the other rows
    // navigate by themselves.
    if (!script.isEmpty())
        view->page()->runJavaScript(script);

    // openedLinks must equal exactly one URL, the row's target, so a second opening of the same
    // link also fails.
    QTRY_COMPARE_WITH_TIMEOUT(site.folder().openedLinks(), QList<QUrl>{site.url(leavesTo)}, 10000);
    // Time for a navigation that slipped through to show.
    QTest::qWait(500);
    QCOMPARE(view->url(), site.url(HomePath));
    QCOMPARE(view->title(), QStringLiteral("Home"));
    // The server never saw a request for the target, so the view did not load it even briefly.
    QCOMPARE(site.requestsFor(leavesTo), 0);
    // Two navigations are counted here, against one after a first page alone, so the navigation
    // sent outside counts as well.
    QCOMPARE(window.NavigationCount(), 2);
}

// Checks that the home button fetches the home page again after a link has gone outside, resets
// the navigation count to one, and that links on the reloaded page still go outside.
void NewsViewTest::homeButtonLoadsTheHomePageAgain()
{
    NewsSite site(page("Home", "<a id=\"go\" href=\"/elsewhere.html\">on</a>"));
    TFUpdater window(site.folder().settingsPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWebEngineView *view = newsView(window);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    const QString clickLink = QStringLiteral("document.getElementById('go').click()");
    view->page()->runJavaScript(clickLink);
    QTRY_COMPARE_WITH_TIMEOUT(site.folder().openedLinks().size(), 1, 10000);

    // Cleared so that only the load started by the home button is seen.
    loaded.clear();
    QTest::mouseClick(control(window, "ImgBtn1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    QVERIFY(loaded.first().first().toBool());
    // Two requests: the first load and the reload from the home button.
    QCOMPARE(site.requestsFor(HomePath), 2);
    QCOMPARE(view->url(), site.url(HomePath));
    QCOMPARE(window.NavigationCount(), 1);

    // The page chosen again keeps the rule: its links still open outside.
    view->page()->runJavaScript(clickLink);
    // A second recorded link, while the view keeps the home page, shows the rule still holds after
    // the reload.
    QTRY_COMPARE_WITH_TIMEOUT(site.folder().openedLinks().size(), 2, 10000);
    QCOMPARE(view->url(), site.url(HomePath));
}

// Checks that the news panel stays hidden while the first page is still arriving and is shown once
// its load has finished.
void NewsViewTest::newsPanelAppearsWithTheFirstPage()
{
    NewsSite site(page("Home", QByteArray(2000, 'x')));
    // The page arrives slowly enough to look at the window while it is on its way.
    site.server().setPacing(100, 60);
    TFUpdater window(site.folder().settingsPath());
    window.show();
    QWidget *panel = control(window, "AdvGroupBox1");
    QVERIFY(panel->isHidden());
    // The request has reached the server but the page is still on its way, so the panel must still
    // be hidden.
    QTRY_COMPARE_WITH_TIMEOUT(site.requestsFor(HomePath), 1, 20000);
    QVERIFY(panel->isHidden());
    QSignalSpy loaded(newsView(window), &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    QVERIFY(panel->isVisible());
}

// Switches to the wide view and back. Each switch must change exactly the listed controls, give
// the panel and view their geometry and load the matching page inside the view.
void NewsViewTest::wideAndNormalViews()
{
    NewsSite site(page("Home", "<p>news</p>"));
    TFUpdater window(site.folder().settingsPath());
    window.show();
    QWebEngineView *view = newsView(window);
    QWidget *panel = control(window, "AdvGroupBox1");
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 20000);

    // The controls the wide view hides and the normal view shows again. ImgBtn6 goes the other
    // way, shown in the wide view and hidden in the normal one.
    const char *const wideHides[] = {
        "Image1", "AcAdd",  "AcDel",  "CheckListBox1", "ImgBtn1", "ImgBtn2", "ImgBtn3", "AutoLoginSlider",
        "Label1", "Label2", "Label4", "Label5",        "sLabel2", "sLabel3", "sLabel4", "sLabel5"};
    QStringList wideChanges{QStringLiteral("+ImgBtn6")};
    QStringList normalChanges{QStringLiteral("-ImgBtn6")};
    for (const char *name : wideHides) {
        wideChanges << u'-' + QString::fromLatin1(name);
        normalChanges << u'+' + QString::fromLatin1(name);
    }
    wideChanges.sort();
    normalChanges.sort();

    QHash<QString, bool> before = hiddenControls(window);
    QTest::mouseClick(control(window, "ImgBtn3"), Qt::LeftButton);
    QCOMPARE(visibilityChanges(before, window), wideChanges);
    // In the wide view the panel moves to x 20 and widens to 910, and the view inside it is 918
    // wide.
    QCOMPARE(panel->geometry(), QRect(20, 82, 910, 401));
    QCOMPARE(view->geometry(), QRect(-2, -2, 918, 405));
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), site.url(WidePath), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("Wide"), 20000);
    // Loading the wide page counts as a single navigation.
    QCOMPARE(window.NavigationCount(), 1);

    before = hiddenControls(window);
    QTest::mouseClick(control(window, "ImgBtn6"), Qt::LeftButton);
    QCOMPARE(visibilityChanges(before, window), normalChanges);
    // Back in the normal view the panel returns to x 161 and width 620, and the view to a width of
    // 912.
    QCOMPARE(panel->geometry(), QRect(161, 82, 620, 401));
    QCOMPARE(view->geometry(), QRect(-2, -2, 912, 405));
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), site.url(HomePath), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("Home"), 20000);
    // Both pages loaded inside the view, so no link went to the outside browser.
    QCOMPARE(site.folder().openedLinks(), QList<QUrl>());
}

// Right-clicks the middle of the rendered page and checks that no popup menu appears.
void NewsViewTest::rightClickShowsNoMenu()
{
    NewsSite site(page("Home", "<p style=\"height: 2000px\">news</p>"));
    TFUpdater window(site.folder().settingsPath());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWebEngineView *view = newsView(window);
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 20000);
    // A QWebEngineView takes mouse input on its focus proxy, the render surface, which exists only
    // once the page is shown, so the test waits for it and sends its events there.
    QTRY_VERIFY(view->focusProxy());
    QWidget *surface = view->focusProxy();
    // The page takes a button only after the pointer has come over it.
    QTest::mouseMove(surface, surface->rect().center());
    // The pauses give the renderer time to register the pointer and the press before the next
    // event arrives.
    QTest::qWait(300);
    QTest::mousePress(surface, Qt::RightButton, {}, surface->rect().center());
    QTest::qWait(300);
    QTest::mouseRelease(surface, Qt::RightButton, {}, surface->rect().center());
    // A menu would come back from the page's renderer a moment later.
    QTest::qWait(1500);
    // The wait before this check is long enough for a menu from the renderer to have appeared, so
    // the absence of any active popup shows that none was opened.
    QVERIFY(!QApplication::activePopupWidget());
}

QTEST_MAIN(NewsViewTest)
#include "tst_newsview.moc"
