#pragma once
// Hands addresses to the player's own browser (the system's default handler). Tests record the
// addresses instead of starting a browser.

#include <QList>
#include <QUrl>

class ExternalLinks
{
public:
    static void open(const QUrl &url);

    // While a recorder is set, addresses are appended to it instead of being opened.
    static void setTestRecorder(QList<QUrl> *recorder);
};
