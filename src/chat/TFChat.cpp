#include "chat/TFChat.h"

TFChat::TFChat(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FChat"));
    resize(950, 457);
    // The skin's window colour, so that nothing of the window shows through.
    setAutoFillBackground(true);
}
