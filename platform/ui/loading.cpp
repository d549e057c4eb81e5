#include "platform/ui/loading.h"

#include "platform/ui/overlay_host.h"
#include "platform/ui/ring_spinner.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace larkvale::ui {

namespace {

int g_duration = 2000;

const QColor kBox(24, 28, 38, 225);

// One panel for all kinds: a dark rounded box with the ring or an icon above the text.
class LoadingPanel : public OverlayLayer {
public:
    explicit LoadingPanel(QWidget *window) : OverlayLayer(window), m_spinner(new RingSpinner(this, Qt::white))
    {
        setObjectName(QStringLiteral("loadingOverlay"));
        m_spinner->setObjectName(QStringLiteral("loadingSpinner"));
        m_spinner->setTrackColor(QColor(255, 255, 255, 45));
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { setKind(Loading::Kind::None, {}); });
    }

    Loading::Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

    void setKind(Loading::Kind kind, const QString &text)
    {
        m_kind = kind;
        m_text = text;
        m_timer.stop();
        if (kind == Loading::Kind::None) {
            hide();
            return;
        }
        // Only the busy state holds the window; a notification lets clicks through.
        setAttribute(Qt::WA_TransparentForMouseEvents, kind != Loading::Kind::Busy);
        m_spinner->setVisible(kind == Loading::Kind::Busy);
        if (kind != Loading::Kind::Busy)
            m_timer.start(g_duration);
        layoutBox();
        show();
        raise();
        if (kind == Loading::Kind::Busy)
            setFocus();
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutBox(); }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_kind == Loading::Kind::Busy)
            p.fillRect(rect(), QColor(0, 0, 0, 40));
        QPainterPath box;
        box.addRoundedRect(m_box, 10, 10);
        p.fillPath(box, kBox);
        if (m_kind != Loading::Kind::Busy)
            paintIcon(p, iconRect());
        p.setPen(Qt::white);
        p.setFont(textFont());
        p.drawText(textRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }

private:
    QFont textFont() const
    {
        QFont f = font();
        f.setPixelSize(14);
        return f;
    }
    QRectF iconRect() const { return QRectF(m_box.center().x() - 18, m_box.top() + 20, 36, 36); }
    QRectF textRect() const
    {
        return QRectF(m_box.left() + 16, m_box.top() + 20 + 36 + (m_text.isEmpty() ? 0 : 14), m_box.width() - 32,
                      m_box.height());
    }

    void layoutBox()
    {
        const QFontMetrics fm(textFont());
        const int textWidth = std::min(fm.horizontalAdvance(m_text), 260);
        const QRect textBounds =
            fm.boundingRect(QRect(0, 0, textWidth + 1, 1000), Qt::AlignHCenter | Qt::TextWordWrap, m_text);
        const double w = std::max(120, textBounds.width() + 40);
        const double h = 20 + 36 + (m_text.isEmpty() ? 0 : 14 + textBounds.height()) + 20;
        m_box = QRectF((width() - w) / 2, (height() - h) / 2, w, h);
        m_spinner->setGeometry(iconRect().toRect());
    }

    void paintIcon(QPainter &p, const QRectF &r) const
    {
        QPen pen(Qt::white, 3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF c = r.adjusted(2, 2, -2, -2);
        p.drawEllipse(c);
        const double x = c.left();
        const double y = c.top();
        const double s = c.width();
        switch (m_kind) {
        case Loading::Kind::Success:
            p.drawPolyline(QPolygonF{QPointF(x + s * 0.28, y + s * 0.52), QPointF(x + s * 0.44, y + s * 0.68),
                                     QPointF(x + s * 0.73, y + s * 0.36)});
            break;
        case Loading::Kind::Error:
            p.drawLine(QPointF(x + s * 0.34, y + s * 0.34), QPointF(x + s * 0.66, y + s * 0.66));
            p.drawLine(QPointF(x + s * 0.66, y + s * 0.34), QPointF(x + s * 0.34, y + s * 0.66));
            break;
        default:
            p.drawLine(QPointF(x + s * 0.5, y + s * 0.45), QPointF(x + s * 0.5, y + s * 0.72));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(x + s * 0.5, y + s * 0.29), 1.2, 1.2);
            break;
        }
    }

    RingSpinner *m_spinner;
    QTimer m_timer;
    Loading::Kind m_kind = Loading::Kind::None;
    QString m_text;
    QRectF m_box;
};

QPointer<LoadingPanel> &panel()
{
    static QPointer<LoadingPanel> p;
    return p;
}

void present(Loading::Kind kind, const QString &text)
{
    QWidget *window = OverlayHost::window();
    if (!window)
        return;
    if (panel() && panel()->parentWidget() != window)
        delete panel().data();
    if (!panel())
        panel() = new LoadingPanel(window);
    panel()->setKind(kind, text);
}

} // namespace

void Loading::show(const QString &text)
{
    present(Kind::Busy, text);
}

void Loading::dismiss()
{
    if (panel())
        panel()->setKind(Kind::None, {});
}

void Loading::showSuccess(const QString &text)
{
    present(Kind::Success, text);
}

void Loading::showInfo(const QString &text)
{
    present(Kind::Info, text);
}

void Loading::showError(const QString &text)
{
    present(Kind::Error, text);
}

Loading::Kind Loading::kind()
{
    return panel() ? panel()->kind() : Kind::None;
}

QString Loading::text()
{
    return panel() ? panel()->text() : QString();
}

void Loading::setNotificationDuration(int ms)
{
    g_duration = ms;
}

} // namespace larkvale::ui
