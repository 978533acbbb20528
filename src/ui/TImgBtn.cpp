/*
 * Draws whichever picture is current and sizes the widget to it: the resting picture, the hover
 * picture or the pressed picture, picked from the hover and left-press flags that the event
 * handlers keep. Each handler calls the base class first, so pressing and clicking keep working.
 */
#include "ui/TImgBtn.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

TImgBtn::TImgBtn(QWidget *parent) : QAbstractButton(parent)
{
    // A picture takes no keyboard focus, as the player never tabs to it.
    setFocusPolicy(Qt::NoFocus);
}

void TImgBtn::setPic(const QPixmap &picture)
{
    m_pic = picture;
    showPicture(m_pic);
}

QSize TImgBtn::sizeHint() const
{
    // A pixmap of 200×100 pixels at ratio 2 gives 100×50.
    return m_shown.deviceIndependentSize().toSize();
}

void TImgBtn::showPicture(const QPixmap &picture)
{
    m_shown = picture;
    const QSize size = sizeHint();
    // A null picture leaves the size as it was.
    if (!size.isEmpty() && size != this->size())
        resize(size);
    update();
}

void TImgBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Drawn unscaled, so a picture larger than the widget is clipped.
    painter.drawPixmap(0, 0, m_shown);
}

void TImgBtn::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (!m_supported)
        return;
    FEntered = true;
    // Coming back while the left button is still held shows the pressed picture again.
    showPicture(FDown ? m_picDown : m_picUp);
    emit OnMouseEnter(event);
}

void TImgBtn::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (!m_supported)
        return;
    FEntered = false;
    // Goes back to the resting picture, also while the button is held.
    showPicture(m_pic);
    emit OnMouseLeave(event);
}

void TImgBtn::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    if (!m_supported || event->button() != Qt::LeftButton)
        return;
    FDown = true;
    if (FEntered)
        showPicture(m_picDown);
    emit OnMouseDown(event);
}

void TImgBtn::mouseReleaseEvent(QMouseEvent *event)
{
    // The ordinary release comes first: it fires the click when the release is over the button.
    QAbstractButton::mouseReleaseEvent(event);
    if (!m_supported || event->button() != Qt::LeftButton)
        return;
    FDown = false;
    if (FEntered)
        showPicture(m_picUp);
    emit OnMouseUp(event);
}
