/*
 * Creates the chat's server choice as an empty top-level window.
 */
#include "chat/TSelectServer.h"

TSelectServer::TSelectServer(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SelectServer"));
}
