/*
 * Stores a value, a bar colour, a caption and an optional value text, and paints them in
 * paintEvent. Each setter returns early when nothing changes, so repeated live values cause no
 * repaint.
 */
#include "ui/Gauge.h"

#include <QPainter>

#include <algorithm>

#include <QFontMetrics>

Gauge::Gauge(Qt::Orientation orientation, int minimum, int maximum, const QString &caption, QWidget *parent)
    : QWidget(parent), orientation_(orientation), min_(minimum), max_(maximum), value_(minimum), caption_(caption)
{
    // A vertical gauge keeps a fixed width and grows in height, while a horizontal one grows in
    // width and keeps a fixed height.
    setSizePolicy(orientation == Qt::Vertical ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  orientation == Qt::Vertical ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

void Gauge::setValue(int value)
{
    if (value == value_)
        return;
    value_ = value;
    update();
}

void Gauge::setValueText(const QString &text)
{
    if (text == valueText_)
        return;
    valueText_ = text;
    update();
}

void Gauge::setBarColour(const QColor &colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

QSize Gauge::sizeHint() const
{
    return orientation_ == Qt::Vertical ? QSize(46, 200) : QSize(260, 26);
}

QSize Gauge::minimumSizeHint() const
{
    return orientation_ == Qt::Vertical ? QSize(40, 110) : QSize(120, 22);
}

void Gauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(frame, QColor(250, 250, 250));
    // A span of at least 1 guards against division by zero when minimum equals maximum.
    const double span = std::max(1, max_ - min_);
    // The share is clamped, so out-of-range values draw an empty or full bar. For example, 3500 on
    // a 0..7000 gauge gives 0.5, a half-height bar.
    const double share = std::clamp((value_ - min_) / span, 0.0, 1.0);
    QRect bar = frame.adjusted(2, 2, -1, -1);
    if (orientation_ == Qt::Vertical)
        bar.setTop(bar.bottom() - int(bar.height() * share));
    else
        bar.setWidth(int(bar.width() * share));
    // A value no longer live keeps its place, in grey.
    p.fillRect(bar, isEnabled() ? colour_ : QColor(190, 190, 190));
    p.setPen(QColor(90, 90, 90));
    p.drawRect(frame);
    if (!caption_.isEmpty()) {
        p.setPen(Qt::black);
        const Qt::Alignment align = orientation_ == Qt::Vertical ? Qt::AlignHCenter | Qt::AlignTop
                                                                 : Qt::AlignLeft | Qt::AlignVCenter;
        const QRect text = frame.adjusted(4, 2, -2, -2);
        // A heading longer than the gauge is wide (another language) gets a
        // smaller font rather than losing its ends.
        QFont font = p.font();
        // The font shrinks in 0.5-point steps until the caption fits, stopping at 6 points even if
        // it still does not fit.
        while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(caption_) > text.width())
            font.setPointSizeF(font.pointSizeF() - 0.5);
        p.setFont(font);
        p.drawText(text, int(align), caption_);
    }
    if (!valueText_.isEmpty()) {
        p.setPen(isEnabled() ? QColor(Qt::black) : QColor(120, 120, 120));
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        // The value text goes at the opposite end to the caption: at the bottom for vertical
        // gauges and on the right for horizontal ones.
        const Qt::Alignment align = orientation_ == Qt::Vertical ? Qt::AlignHCenter | Qt::AlignBottom
                                                                 : Qt::AlignRight | Qt::AlignVCenter;
        p.drawText(frame.adjusted(4, 2, -4, -2), int(align), valueText_);
    }
}
