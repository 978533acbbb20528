/*
 * Separate top-level window, looked up by its object name FSettings.
 */
#include "ui/TFSettings.h"

TFSettings::TFSettings(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FSettings"));
}
