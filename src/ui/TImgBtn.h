#pragma once
// A picture that acts as a button: one picture while the mouse is outside, one while it is over
// the button, one while the left button is held down over it. It takes the size of its picture.

#include <QAbstractButton>
#include <QPixmap>

class QEnterEvent;
class QMouseEvent;

class TImgBtn : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QPixmap Pic READ Pic WRITE setPic)
    Q_PROPERTY(QPixmap PicUp READ PicUp WRITE setPicUp)
    Q_PROPERTY(QPixmap PicDown READ PicDown WRITE setPicDown)
    Q_PROPERTY(bool Supported READ Supported WRITE setSupported)

public:
    explicit TImgBtn(QWidget *parent = nullptr);

    const QPixmap &Pic() const { return m_pic; }
    // Also shows the picture.
    void setPic(const QPixmap &picture);
    const QPixmap &PicUp() const { return m_picUp; }
    void setPicUp(const QPixmap &picture) { m_picUp = picture; }
    const QPixmap &PicDown() const { return m_picDown; }
    void setPicDown(const QPixmap &picture) { m_picDown = picture; }
    // False: the pictures never change and the four mouse signals stay silent; clicks still work.
    bool Supported() const { return m_supported; }
    void setSupported(bool supported) { m_supported = supported; }

    const QPixmap &shownPicture() const { return m_shown; }
    QSize sizeHint() const override;

signals:
    void OnMouseEnter(QEnterEvent *event);
    void OnMouseLeave(QEvent *event);
    void OnMouseDown(QMouseEvent *event);
    void OnMouseUp(QMouseEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showPicture(const QPixmap &picture);

    QPixmap m_pic;
    QPixmap m_picUp;
    QPixmap m_picDown;
    QPixmap m_shown;
    bool m_supported = true;
    bool FEntered = false;
    bool FDown = false;
};
