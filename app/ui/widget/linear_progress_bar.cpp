#include "app/ui/widget/linear_progress_bar.h"

#include <QPainter>

namespace larkvale {

LinearProgressBar::LinearProgressBar(QColor bar, QColor track, QWidget *parent)
    : QWidget(parent), m_bar(bar), m_track(track)
{
    setObjectName(QStringLiteral("linearProgressBar"));
    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(1600);
    m_sweep.setLoopCount(-1);
    m_sweep.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
}

void LinearProgressBar::showEvent(QShowEvent *event)
{
    m_sweep.start();
    QWidget::showEvent(event);
}

void LinearProgressBar::hideEvent(QHideEvent *event)
{
    // No frames for a bar nobody sees.
    m_sweep.stop();
    QWidget::hideEvent(event);
}

void LinearProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF r = rect();
    painter.fillRect(r, m_track);
    // A segment of 40 % of the track enters on the left and leaves on the right.
    const double segment = r.width() * 0.4;
    const double left = -segment + m_phase * (r.width() + segment);
    painter.fillRect(QRectF(left, 0, segment, r.height()).intersected(r), m_bar);
}

} // namespace larkvale
