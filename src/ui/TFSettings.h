#pragma once
// The game and launcher options dialog; created hidden at start and shown on demand.

#include <QWidget>

class TFSettings : public QWidget
{
    Q_OBJECT

public:
    explicit TFSettings(QWidget *parent = nullptr);
};
