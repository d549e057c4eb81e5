#include "platform/ui/dialogs.h"

#include "platform/state/scope.h"
#include "platform/ui/overlay_host.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>

namespace larkvale::ui {

namespace {

struct Outcome {
    std::optional<int> result;
    std::coroutine_handle<> waiter;
};

// Holds a plain pointer (the awaiting frame keeps the outcome alive): g++ 12 may destroy a co_await operand
// twice, which a shared_ptr member would not survive.
struct OutcomeAwaiter {
    Outcome *outcome;
    bool await_ready() const noexcept { return outcome->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
    int await_resume() const noexcept { return *outcome->result; }
};

class DialogOverlay : public OverlayLayer {
public:
    DialogOverlay(QWidget *window, QWidget *content, bool dismissible, std::shared_ptr<Outcome> outcome)
        : OverlayLayer(window), m_content(content), m_dismissible(dismissible), m_outcome(std::move(outcome))
    {
        setObjectName(QStringLiteral("dialogOverlay"));
        setFocusPolicy(Qt::StrongFocus);
        content->setParent(this);
        content->adjustSize();
        placeContent();
        m_open->push_back(this);
    }
    ~DialogOverlay() override
    {
        std::erase(*m_open, this);
        // The window went away under an open dialog: the awaiting coroutine still gets its answer.
        complete(Dialogs::Dismissed);
    }

    // The open dialogs of the current scope; its end closes them as dismissed.
    struct Open {
        std::vector<DialogOverlay *> list;
        ~Open()
        {
            while (!list.empty())
                delete list.back();
        }
    };
    static std::vector<DialogOverlay *> &overlays() { return state::Scope::get<Open>().list; }

private:
    // The list this dialog is in: the scope's, even while that scope is closing.
    std::vector<DialogOverlay *> *m_open = &overlays();

public:
    QWidget *content() const { return m_content; }

    void finish(int result)
    {
        if (!complete(result))
            return;
        hide();
        deleteLater();
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeContent(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(16, 22, 40, 115));
        if (!m_content)
            return;
        const QRectF card = QRectF(m_content->geometry());
        // A soft shadow: a few widening translucent outlines under the card.
        for (int i = 1; i <= 8; ++i) {
            QPainterPath shadow;
            shadow.addRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), 12 + i, 12 + i);
            p.fillPath(shadow, QColor(10, 20, 50, 10));
        }
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p.fillPath(path, Qt::white);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (m_dismissible && m_content && !m_content->geometry().contains(event->position().toPoint()))
            finish(Dialogs::Dismissed);
        event->accept();
    }

    // Tab and Shift+Tab go round the dialog's own controls: the page under the scrim is out of reach, as it is
    // for the mouse.
    bool focusNextPrevChild(bool next) override
    {
        QList<QWidget *> stops;
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                stops.append(w);
        }
        if (stops.isEmpty())
            return true;
        const qsizetype at = stops.indexOf(QApplication::focusWidget());
        const qsizetype count = stops.size();
        const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
        stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && m_dismissible)
            finish(Dialogs::Dismissed);
        event->accept();
    }

private:
    bool complete(int result)
    {
        if (m_outcome->result)
            return false;
        m_outcome->result = result;
        if (m_outcome->waiter) {
            const auto handle = m_outcome->waiter;
            QMetaObject::invokeMethod(qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
        return true;
    }

    void placeContent()
    {
        if (!m_content)
            return;
        const QSize room = size() - QSize(32, 32);
        QSize s = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(room);
        if (s.isEmpty())
            s = m_content->size().boundedTo(room);
        m_content->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }

    QPointer<QWidget> m_content;
    bool m_dismissible;
    std::shared_ptr<Outcome> m_outcome;
};

// A screen reader meets the overlay as a dialog named by its title: the content's own name, else the label named
// as a title, else its first text.
class OverlayAccessible : public QAccessibleWidget {
public:
    explicit OverlayAccessible(DialogOverlay *overlay) : QAccessibleWidget(overlay, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override
    {
        const QWidget *content = static_cast<DialogOverlay *>(widget())->content();
        if (t != QAccessible::Name || !content)
            return QAccessibleWidget::text(t);
        if (!content->accessibleName().isEmpty())
            return content->accessibleName();
        QString first;
        for (const QLabel *label : content->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            if (label->objectName().endsWith(QLatin1String("Title"), Qt::CaseInsensitive))
                return label->text();
            if (first.isEmpty())
                first = label->text();
        }
        return first;
    }
};

QAccessibleInterface *overlayAccessible(const QString &, QObject *object)
{
    auto *overlay = dynamic_cast<DialogOverlay *>(object);
    return overlay ? new OverlayAccessible(overlay) : nullptr;
}

DialogOverlay *overlayOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        for (DialogOverlay *o : DialogOverlay::overlays()) {
            if (o->content() == w)
                return o;
        }
    }
    return nullptr;
}

} // namespace

QCoro::Task<int> Dialogs::show(QWidget *content, bool dismissOnOutsideClick)
{
    QWidget *window = OverlayHost::window();
    if (!window || !content) {
        delete content;
        co_return Dismissed;
    }
    static const bool exposed = [] {
        QAccessible::installFactory(overlayAccessible);
        return true;
    }();
    Q_UNUSED(exposed);
    auto outcome = std::make_shared<Outcome>();
    auto *overlay = new DialogOverlay(window, content, dismissOnOutsideClick, outcome);
    // The keyboard goes back where it was once the dialog is answered.
    const QPointer<QWidget> before = QApplication::focusWidget();
    overlay->show();
    overlay->raise();
    content->setFocus();
    const int result = co_await OutcomeAwaiter{outcome.get()};
    if (before && before->isVisible())
        before->setFocus(Qt::OtherFocusReason);
    co_return result;
}

bool Dialogs::close(QWidget *content, int result)
{
    DialogOverlay *overlay = overlayOf(content);
    if (!overlay)
        return false;
    overlay->finish(result);
    return true;
}

int Dialogs::openCount()
{
    int n = 0;
    for (DialogOverlay *o : DialogOverlay::overlays())
        n += o->isVisible() ? 1 : 0;
    return n;
}

QWidget *Dialogs::topContent()
{
    const auto &list = DialogOverlay::overlays();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->isVisible())
            return (*it)->content();
    }
    return nullptr;
}

} // namespace larkvale::ui
