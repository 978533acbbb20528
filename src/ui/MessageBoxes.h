#pragma once
// The launcher's message boxes, titled with the executable's name up to its first ".".
// Tests record the boxes instead of showing them.

#include <QString>
#include <QStringList>

class QWidget;

class MessageBoxes
{
public:
    static QString title();
    static void showError(QWidget *parent, const QString &text);
    static void showInformation(QWidget *parent, const QString &text);

    // While a recorder is set, boxes are appended to it instead of being shown.
    static void setTestRecorder(QStringList *recorder);

private:
    static bool record(const QString &text);
};
