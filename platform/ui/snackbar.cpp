/*
 * Shows one card at a time per scope over the window that OverlayHost names. Snackbar::show takes
 * down the previous card, creates a new one as a child of that window and announces it to
 * assistive technology. The card then ends by its timer, a click, dismiss() or the end of the
 * scope. The scope holds it through a QPointer, so a card destroyed along with its window leaves
 * null rather than a dangling pointer.
 */
#include "platform/ui/snackbar.h"

#include "platform/state/scope.h"
#include "platform/ui/overlay_host.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace larkvale::ui {

namespace {

// A card placed at the top centre of the window; only its own area takes clicks.
class SnackbarCard : public QWidget {
public:
    SnackbarCard(QWidget *window, QString title, QString message, int durationMs)
        : QWidget(window), m_title(std::move(title)), m_message(std::move(message))
    {
        setObjectName(QStringLiteral("snackbar"));
        setCursor(Qt::PointingHandCursor);
        window->installEventFilter(this);
        place();
        // With the card as context object, the timer does nothing if the card is destroyed first.
        QTimer::singleShot(durationMs, this, [this] { deleteLater(); });
    }
    const QString &title() const { return m_title; }
    const QString &message() const { return m_message; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        hide();
        deleteLater();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The margins are the shadow's room: its widest layer (i = 4) reaches 4 left and right, 2
        // up and 6 down, exactly to the widget's edge.
        const QRectF card = QRectF(rect()).adjusted(4, 2, -4, -6);
        for (int i = 1; i <= 4; ++i) {
            QPainterPath shadow;
            shadow.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
            p.fillPath(shadow, QColor(10, 20, 50, 12));
        }
        QPainterPath path;
        path.addRoundedRect(card, 10, 10);
        p.fillPath(path, QColor(0x2B, 0x31, 0x40));
        p.setClipPath(path);
        p.fillRect(QRectF(card.left(), card.top(), 5, card.height()), QColor(0x56, 0x99, 0xFB));
        p.setClipping(false);
        const QRectF text = card.adjusted(20, 10, -16, -10);
        p.setPen(Qt::white);
        p.setFont(titleFont());
        const int titleHeight = QFontMetrics(titleFont()).height();
        p.drawText(QRectF(text.left(), text.top(), text.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   m_title);
        p.setPen(QColor(225, 231, 245));
        p.setFont(messageFont());
        p.drawText(QRectF(text.left(), text.top() + titleHeight + 2, text.width(), text.height() - titleHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_message);
    }

private:
    QFont titleFont() const
    {
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QFont messageFont() const
    {
        QFont f = font();
        f.setPixelSize(13);
        return f;
    }
    // A 1000-wide window gives a 440-wide card at x = 280; a 400-wide one gives 376 at x = 12.
    void place()
    {
        QWidget *w = parentWidget();
        const int width = std::min(w->width() - 24, 440);
        // 44 is what paintEvent takes off the width: 4 + 4 around the card and 20 + 16 around the
        // text. Change them together, or the measured wrapping no longer matches the drawn one.
        const QRect msg = QFontMetrics(messageFont())
                              .boundingRect(QRect(0, 0, width - 44, 1000), Qt::TextWordWrap, m_message);
        // Text margins of 10 above and below, a gap of 2 under the title, and 8 for the card's 2 +
        // 6 outer margins.
        const int height = 10 + QFontMetrics(titleFont()).height() + 2 + msg.height() + 10 + 8;
        setGeometry((w->width() - width) / 2, 12, width, height);
        raise();
    }

    QString m_title;
    QString m_message;
};

// The card on screen in the current scope; the scope's end takes it down.
struct Shown {
    QPointer<SnackbarCard> card;
    ~Shown() { delete card.data(); }
};

QPointer<SnackbarCard> &current()
{
    return state::Scope::get<Shown>().card;
}

} // namespace

void Snackbar::show(const QString &title, const QString &message, int durationMs)
{
    // Runs before the window check, so without a window the old card still goes and nothing
    // replaces it.
    dismiss();
    QWidget *window = OverlayHost::window();
    if (!window)
        return;
    current() = new SnackbarCard(window, title, message, durationMs);
    current()->setAccessibleName(title);
    current()->setAccessibleDescription(message);
    current()->show();
    // Read out at once, as a sighted user sees it appear.
    QAccessibleEvent alert(current().data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void Snackbar::dismiss()
{
    if (current()) {
        // Hidden at once because deleteLater waits for the event loop; the pointer is cleared by
        // hand because until then it would still reach the old card.
        current()->hide();
        current()->deleteLater();
        current() = nullptr;
    }
}

bool Snackbar::isShowing()
{
    // A clicked card stays in the pointer, hidden, until its deferred deletion, so visibility is
    // checked too.
    return current() && current()->isVisible();
}

QString Snackbar::title()
{
    return current() ? current()->title() : QString();
}

QString Snackbar::message()
{
    return current() ? current()->message() : QString();
}

} // namespace larkvale::ui
