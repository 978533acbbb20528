#include "ui/MessageBoxes.h"

#include "platform/Platform.h"

#include <QMessageBox>

namespace {
QStringList *testRecorder = nullptr;
}

QString MessageBoxes::title()
{
    return Platform::fixedExecutableName().section(u'.', 0, 0);
}

void MessageBoxes::setTestRecorder(QStringList *recorder)
{
    testRecorder = recorder;
}

bool MessageBoxes::record(const QString &text)
{
    if (!testRecorder)
        return false;
    testRecorder->append(text);
    return true;
}

void MessageBoxes::showError(QWidget *parent, const QString &text)
{
    if (!record(text))
        QMessageBox::critical(parent, title(), text);
}

void MessageBoxes::showInformation(QWidget *parent, const QString &text)
{
    if (!record(text))
        QMessageBox::information(parent, title(), text);
}
