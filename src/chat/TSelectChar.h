#pragma once
// The chat's character choice; created hidden at start and shown when the chat asks.

#include <QWidget>

class TSelectChar : public QWidget
{
    Q_OBJECT

public:
    explicit TSelectChar(QWidget *parent = nullptr);
};
