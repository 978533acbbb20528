/*
 * Paints the switch itself: a rounded track in the accent colour when checked or dark when not, a
 * knob covering one half, and the current state's caption centred on the other half. Clicks toggle
 * the checked state through QAbstractButton.
 */
#include "ui/OnOffSwitch.h"

#include "ui/Skin.h"

#include <QPainter>
#include <QPainterPath>

OnOffSwitch::OnOffSwitch(const QString &onCaption, const QString &offCaption, QWidget *parent)
    : QAbstractButton(parent), m_onCaption(onCaption), m_offCaption(offCaption)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Hover makes Qt repaint on enter and leave, so the knob's lighter top follows the mouse.
    setAttribute(Qt::WA_Hover);
}

QSize OnOffSwitch::sizeHint() const
{
    return {72, 16};
}

void OnOffSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // Half a pixel of inset puts the 1-pixel outline on whole pixels. At the 72x16 hint the track
    // is 71 by 15 with radius 7.5, and the knob spans 36 to 71.5 when on and 0.5 to 36 when off.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;

    painter.setPen(QPen(on ? Skin::Accent.lighter(125) : QColor(0x4a, 0x41, 0x3c), 1));
    painter.setBrush(on ? Skin::Accent : QColor(0x15, 0x15, 0x15));
    painter.drawRoundedRect(track, radius, radius);

    // The knob covers the half of the other state; the caption of this state fills the rest.
    const qreal knobWidth = track.width() / 2;
    const QRectF knob(on ? track.right() - knobWidth : track.left(), track.top(), knobWidth, track.height());
    QLinearGradient shine(knob.topLeft(), knob.bottomLeft());
    shine.setColorAt(0, underMouse() ? QColor(0xff, 0xff, 0xff) : QColor(0xe8, 0xe2, 0xdc));
    shine.setColorAt(1, QColor(0xa8, 0x9f, 0x98));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawRoundedRect(knob.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);

    QFont font = this->font();
    font.setBold(true);
    // Caption size follows the widget: a height of 16 pixels gives 10-pixel text, never below 8.
    font.setPixelSize(qMax(8, height() - 6));
    painter.setFont(font);
    painter.setPen(on ? QColor(Qt::white) : QColor(0x8f, 0x87, 0x80));
    const QRectF captionArea(on ? track.left() : knob.right(), track.top(), track.width() - knobWidth,
                             track.height());
    painter.drawText(captionArea, Qt::AlignCenter, on ? m_onCaption : m_offCaption);
}
