/*
 * Shows a borderless, always-on-top modal dialog with a red-ringed circle and a countdown number,
 * and runs that countdown. countDown sets the counter and label, centres the dialog over its
 * parent, starts the timer and blocks in exec(). Each timeout runs tick, which lowers the counter
 * and shows it. When the counter reaches zero, tick stops the timer and accepts the dialog, which
 * ends exec() and lets countDown return.
 */
#include "ui/CalibrationOverlay.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

CalibrationOverlay::CalibrationOverlay(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("CalibrationOverlayForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Only the circle and the number show; the rest of the window is see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(110, 110);
    setModal(true);

    QPixmap circle(100, 100);
    circle.fill(Qt::transparent);
    {
        QPainter p(&circle);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(233, 22, 22), 6));
        p.setBrush(QColor(255, 255, 255, 230));
        // The 6-pixel pen reaches 3 pixels beyond the ellipse's edge, and the 4-pixel inset leaves
        // room for it inside the 100x100 picture.
        p.drawEllipse(QRectF(4, 4, 92, 92));
    }
    ImageCircle = new QLabel(this);
    ImageCircle->setObjectName(QStringLiteral("ImageCircle"));
    ImageCircle->setPixmap(circle);
    ImageCircle->setGeometry(5, 5, 100, 100);

    // Made after ImageCircle, so it lies on top; it covers the whole 110x110 dialog and centres
    // the number over the circle.
    LabelTimer = new QLabel(QStringLiteral("15"), this);
    LabelTimer->setObjectName(QStringLiteral("LabelTimer"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(27);
    font.setBold(true);
    LabelTimer->setFont(font);
    LabelTimer->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); background: transparent;"));
    LabelTimer->setAlignment(Qt::AlignCenter);
    LabelTimer->setGeometry(0, 0, 110, 110);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &CalibrationOverlay::tick);
}

void CalibrationOverlay::countDown(int seconds, int tickMs)
{
    counter_ = seconds;
    LabelTimer->setText(QString::number(seconds));
    if (QWidget *owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    Timer1->setInterval(tickMs);
    Timer1->start();
    // exec() runs a local event loop, and that loop delivers the timer's ticks until tick accepts.
    exec();
}

void CalibrationOverlay::tick()
{
    --counter_;
    // With countDown(3) the label shows 3, 2, 1 and the dialog closes on the third tick; a start
    // of 0 or less closes on the first tick.
    if (counter_ <= 0) {
        Timer1->stop();
        accept();
        return;
    }
    LabelTimer->setText(QString::number(counter_));
}
