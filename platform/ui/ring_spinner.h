#pragma once
// An indeterminate circular progress indicator: a rotating arc over a faint track.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace larkvale::ui {

class RingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit RingSpinner(QWidget *parent = nullptr, QColor color = QColor(0x50, 0x78, 0xDB));

    void setColor(QColor color);
    void setTrackColor(QColor color);
    void setStrokeWidth(double width);
    QSize sizeHint() const override { return {36, 36}; }
    bool spinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    QColor m_track;
    double m_stroke = 0; // 0: a tenth of the diameter
    int m_angle = 90;
    QTimer m_timer;
};

} // namespace larkvale::ui
