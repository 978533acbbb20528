#pragma once
// The chat's server choice; created hidden at start and shown when the chat asks.

#include <QWidget>

class TSelectServer : public QWidget
{
    Q_OBJECT

public:
    explicit TSelectServer(QWidget *parent = nullptr);
};
