/*
 * Paints a full track circle and a 100-degree arc whose start angle a timer advances, the timer
 * running only between the show and hide events.
 */
#include "platform/ui/ring_spinner.h"

#include <QPainter>

namespace larkvale::ui {

RingSpinner::RingSpinner(QWidget *parent, QColor color) : QWidget(parent), m_color(color)
{
    m_track = m_color;
    m_track.setAlphaF(0.15);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 ticks of 12 degrees make a turn, about one second at 33 ms.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

// Also derives the track again at 15% opacity, so a custom setTrackColor must come after this
// call.
void RingSpinner::setColor(QColor color)
{
    m_color = color;
    m_track = color;
    m_track.setAlphaF(0.15);
    update();
}

void RingSpinner::setTrackColor(QColor color)
{
    m_track = color;
    update();
}

void RingSpinner::setStrokeWidth(double width)
{
    m_stroke = width;
    update();
}

void RingSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double stroke = m_stroke > 0 ? m_stroke : std::max(2.0, side / 10.0);
    // The pen straddles the outline, so the ring is inset by half a stroke: with side 36 the
    // default stroke is 3.6 and the ring is 32.4 across, starting 1.8 in.
    const QRectF ring(QPointF((width() - side) / 2 + stroke / 2, (height() - side) / 2 + stroke / 2),
                      QSizeF(side - stroke, side - stroke));
    p.setPen(QPen(m_track, stroke));
    p.drawEllipse(ring);
    QPen arc(m_color, stroke);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt angles are sixteenths of a degree, counter-clockwise; a negative span turns clockwise.
    p.drawArc(ring, -m_angle * 16, -100 * 16);
}

void RingSpinner::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void RingSpinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

} // namespace larkvale::ui
