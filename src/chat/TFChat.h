#pragma once
// The chat panel that lies over the main window below its title row while a chat is open.

#include <QWidget>

class TFChat : public QWidget
{
    Q_OBJECT

public:
    explicit TFChat(QWidget *owner);
};
