#pragma once
// The page of the news view. Only the page the launcher chooses itself opens inside the view;
// every later navigation (a followed link, a script or refresh that moves on, a frame of the
// page, a new window) goes to the player's own browser while the view keeps its page.

#include <QWebEnginePage>

class NewsPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit NewsPage(QObject *parent = nullptr);

    // Navigations since the launcher last chose a page.
    int NavigationCount() const { return m_navigationCount; }

    // Opens a page of the launcher's choosing inside the view.
    void openChosenPage(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    int m_navigationCount = 0;
};
