/*
 * Sends each address to the test recorder when one is set, otherwise to the system's default
 * handler.
 */
#include "ui/ExternalLinks.h"

#include <QDesktopServices>

namespace {
QList<QUrl> *testRecorder = nullptr;
}

void ExternalLinks::setTestRecorder(QList<QUrl> *recorder)
{
    testRecorder = recorder;
}

void ExternalLinks::open(const QUrl &url)
{
    if (testRecorder)
        testRecorder->append(url);
    else
        QDesktopServices::openUrl(url);
}
