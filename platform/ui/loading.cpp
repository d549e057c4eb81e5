/*
 * Keeps one panel over the main window that shows either running work or a short notification.
 * Busy flows sit in a list in the scope's shared state, each known by the id its handle carries,
 * and a notification is a single slot beside them. Callers change that state first, and redraw()
 * then derives the panel from it. When the panel's timer runs out, the notification is cleared and
 * the newest busy flow still running comes back into view.
 */
#include "platform/ui/loading.h"

#include "platform/state/scope.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/ring_spinner.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace larkvale::ui {

namespace {

const QColor kBox(24, 28, 38, 225);

// One panel for all kinds: a dark rounded box with the ring or an icon above the text.
class LoadingPanel : public OverlayLayer {
public:
    LoadingPanel(QWidget *window, std::function<void()> notificationEnded)
        : OverlayLayer(window), m_spinner(new RingSpinner(this, Qt::white))
    {
        setObjectName(QStringLiteral("loadingOverlay"));
        m_spinner->setObjectName(QStringLiteral("loadingSpinner"));
        m_spinner->setTrackColor(QColor(255, 255, 255, 45));
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, std::move(notificationEnded));
    }

    Loading::Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

    void setKind(Loading::Kind kind, const QString &text, int notificationMs)
    {
        m_kind = kind;
        m_text = text;
        // A time-out left from an earlier notification must not end what is shown now; the busy
        // state starts no timer and stays until it is replaced.
        m_timer.stop();
        if (kind == Loading::Kind::None) {
            hide();
            return;
        }
        // Only the busy state holds the window; a notification lets clicks through.
        setAttribute(Qt::WA_TransparentForMouseEvents, kind != Loading::Kind::Busy);
        m_spinner->setVisible(kind == Loading::Kind::Busy);
        if (kind != Loading::Kind::Busy)
            m_timer.start(notificationMs);
        layoutBox();
        show();
        raise();
        // Taking the focus brings key presses to this panel instead of the page; a notification
        // leaves the focus where it is.
        if (kind == Loading::Kind::Busy)
            setFocus();
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutBox(); }
    // Accepting the event keeps Qt from passing it on to the parent widget.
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
        // Text wider than 260 px is wrapped. The box adds 40 to the measured width and textRect()
        // takes off only 32, so the painted text has room to break as it was measured.
        const int textWidth = std::min(fm.horizontalAdvance(m_text), 260);
        const QRect textBounds =
            fm.boundingRect(QRect(0, 0, textWidth + 1, 1000), Qt::AlignHCenter | Qt::TextWordWrap, m_text);
        const double w = std::max(120, textBounds.width() + 40);
        // Padding, icon, gap with text, padding: without text the height is 20 + 36 + 20 = 76.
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
        // The inset keeps the 3 px stroke inside the 36 px icon, leaving a circle 32 across; the
        // marks below are fractions of that.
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
        // Info is drawn here, as a stem with a dot above it. Busy is kept out by paintEvent, and
        // None hides the panel.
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

// The overlay of the current scope: the busy flows, newest last, and the notification on top of them.
struct State {
    QPointer<LoadingPanel> panel;
    std::vector<std::pair<int, QString>> busy;
    int nextId = 0;
    int durationMs = 2000;
    Loading::Kind notification = Loading::Kind::None;
    QString notificationText;

    // The panel is parented to a window that may outlive the scope. Left alive, its timer would
    // later act on the state of another scope.
    ~State() { delete panel.data(); }
};

State &state()
{
    return state::Scope::get<State>();
}

void redraw();

LoadingPanel *panelIn(QWidget *window)
{
    // Deleting the panel also nulls the QPointer, so a change of main window falls through to
    // making a new one below.
    State &s = state();
    if (s.panel && s.panel->parentWidget() != window)
        delete s.panel.data();
    if (!s.panel)
        s.panel = new LoadingPanel(window, [] {
            state().notification = Loading::Kind::None;
            redraw();
        });
    return s.panel;
}

// Shows what the state says: a notification first, then the newest busy flow, else nothing.
void redraw()
{
    State &s = state();
    if (s.notification == Loading::Kind::None && s.busy.empty()) {
        if (s.panel)
            s.panel->setKind(Loading::Kind::None, {}, s.durationMs);
        return;
    }
    QWidget *window = OverlayHost::window();
    // With no window the state is kept but nothing is drawn and no timer starts; a later redraw
    // shows it.
    if (!window)
        return;
    if (s.notification != Loading::Kind::None)
        panelIn(window)->setKind(s.notification, s.notificationText, s.durationMs);
    else
        panelIn(window)->setKind(Loading::Kind::Busy, s.busy.back().second, s.durationMs);
}

void notify(Loading::Kind kind, const QString &text)
{
    State &s = state();
    s.notification = kind;
    s.notificationText = text;
    redraw();
}

} // namespace

Loading::Busy &Loading::Busy::operator=(Busy &&other) noexcept
{
    if (this != &other) {
        // The flow held so far has to end first, or its entry would stay in the list with no
        // handle left to remove it.
        release();
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

// Flows may end in any order, so the entry is found by id. With flows 1 and 2 running, ending 1
// leaves the text of 2 on screen, while ending 2 brings back that of 1. A second call does
// nothing, as the id is already 0.
void Loading::Busy::release()
{
    if (!m_id)
        return;
    State &s = state();
    const int id = m_id;
    m_id = 0;
    std::erase_if(s.busy, [id](const auto &b) { return b.first == id; });
    // A notification on screen keeps its time; only the ring under it goes.
    if (s.notification == Loading::Kind::None)
        redraw();
}

Loading::Busy Loading::show(const QString &text)
{
    State &s = state();
    // The first id is 1, because release() takes 0 for a handle that holds nothing.
    const int id = ++s.nextId;
    s.busy.emplace_back(id, text);
    // A new busy flow ends a notification still on screen, as it did when one overlay was replaced by the next.
    s.notification = Kind::None;
    redraw();
    return Busy(id);
}

void Loading::showSuccess(const QString &text)
{
    notify(Kind::Success, text);
}

void Loading::showInfo(const QString &text)
{
    notify(Kind::Info, text);
}

void Loading::showError(const QString &text)
{
    notify(Kind::Error, text);
}

// Goes through the same path as a new notification, so a busy flow underneath shows again at once.
void Loading::dismissNotification()
{
    notify(Kind::None, {});
}

// Answers from what the panel was last told to show, not from the state: a flow started before
// there is a window counts in busyCount() while this still gives None.
Loading::Kind Loading::kind()
{
    const State &s = state();
    return s.panel ? s.panel->kind() : Kind::None;
}

QString Loading::text()
{
    const State &s = state();
    return s.panel ? s.panel->text() : QString();
}

int Loading::busyCount()
{
    return int(state().busy.size());
}

// A timer already running keeps its old length; the new one applies the next time a notification
// is drawn.
void Loading::setNotificationDuration(int ms)
{
    state().durationMs = ms;
}

} // namespace larkvale::ui
