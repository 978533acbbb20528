#pragma once
// A two-state slider switch drawn in the skin: checked is on, with its caption for each state.

#include <QAbstractButton>

class OnOffSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    OnOffSwitch(const QString &onCaption, const QString &offCaption, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_onCaption;
    QString m_offCaption;
};
