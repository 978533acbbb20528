/*
 * Separate top-level window, looked up by its object name FReg.
 */
#include "ui/TFReg.h"

TFReg::TFReg(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FReg"));
}
