#include "ui/NewsPage.h"

#include "ui/ExternalLinks.h"

namespace {

// Stands in for a window the news page asks for: its first address goes to the player's browser.
class OutsideWindowPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        ExternalLinks::open(url);
        deleteLater();
        return false;
    }
};

} // namespace

NewsPage::NewsPage(QObject *parent) : QWebEnginePage(parent) {}

void NewsPage::openChosenPage(const QUrl &url)
{
    m_navigationCount = 0;
    load(url);
}

bool NewsPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    // Counted for frames and redirects alike: only the chosen page itself stays in the view.
    const bool inView = m_navigationCount == 0;
    ++m_navigationCount;
    if (!inView)
        ExternalLinks::open(url);
    return inView;
}

QWebEnginePage *NewsPage::createWindow(WebWindowType)
{
    ++m_navigationCount;
    return new OutsideWindowPage(profile(), this);
}
