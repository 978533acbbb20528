/*
 * Creates the chat's character choice as an empty top-level window.
 */
#include "chat/TSelectChar.h"

TSelectChar::TSelectChar(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SelectChar"));
}
