#pragma once
// An indeterminate progress bar: a segment that keeps sweeping over a track.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace larkvale {

class LinearProgressBar : public QWidget {
    Q_OBJECT
public:
    LinearProgressBar(QColor bar, QColor track, QWidget *parent = nullptr);

    // 0..1 through one sweep (for tests and pictures).
    double phase() const { return m_phase; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_bar;
    QColor m_track;
    QVariantAnimation m_sweep;
    double m_phase = 0.25;
};

} // namespace larkvale
