#pragma once
// The account registration dialog; created hidden at start and shown on demand.

#include <QWidget>

class TFReg : public QWidget
{
    Q_OBJECT

public:
    explicit TFReg(QWidget *parent = nullptr);
};
