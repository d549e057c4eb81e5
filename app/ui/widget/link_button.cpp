/*
 * Shows a link status as a round button: a ring painted here, with either a font glyph or a child
 * spinner in the middle. The content is derived from the status each time it is needed, so a
 * status change only has to refresh the accessible texts, the spinner's visibility and the
 * painting. The button does not change its own status when pressed; the owner sets it through
 * setStatus. Language changes renew the texts and scale changes renew the size.
 */
#include "app/ui/widget/link_button.h"

#include "app/ui/controller/link_ctrl.h"

#include "app/ui/themes/app_icons.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/ring_spinner.h"
#include "platform/ui/translator.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace larkvale {

LinkButton::LinkButton(double sizeUnits, QWidget *parent)
    : QAbstractButton(parent), m_sizeUnits(sizeUnits), m_spinner(new ui::RingSpinner(this, AppTheme::primary()))
{
    setObjectName(QStringLiteral("linkButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_spinner->hide();
    // Both calls are needed here, because setStatus returns early for the initial Closed and would
    // leave the size and the accessible texts unset.
    rescale();
    rename();
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rescale(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { rename(); });
}

LinkButton::Content LinkButton::contentFor(LinkStatus status)
{
    switch (status) {
    case LinkStatus::Closed:
        return Content::Power;
    case LinkStatus::Opened:
        return Content::Pause;
    case LinkStatus::Opening:
    case LinkStatus::Closing:
        return Content::Spinner;
    case LinkStatus::Other:
        break;
    }
    // Other ends up here and shows Play, although its action text is "Connect", the same as for
    // Closed.
    return Content::Play;
}

QString LinkButton::actionText(LinkStatus status)
{
    switch (status) {
    case LinkStatus::Opened:
        return ui::tr(QStringLiteral("Disconnect"));
    case LinkStatus::Opening:
        return ui::tr(QStringLiteral("Connecting…"));
    case LinkStatus::Closing:
        return ui::tr(QStringLiteral("Disconnecting…"));
    case LinkStatus::Closed:
    case LinkStatus::Other:
        break;
    }
    return ui::tr(QStringLiteral("Connect"));
}

void LinkButton::rename()
{
    setAccessibleName(actionText(m_status));
    // The state itself ("Connected"): Qt tells assistive technology of each change, so it is heard without a search.
    const LinkStatus shown = m_status == LinkStatus::Other ? LinkStatus::Closed : m_status;
    // A text given through setStateText wins over the status's own name. Other is described as
    // Closed.
    setAccessibleDescription(m_stateText.isEmpty() ? ui::tr(linkStatusName(shown)) : m_stateText);
}

QString LinkButton::healingText(LinkHealth health, int attempt)
{
    if (health == LinkHealth::NoTraffic)
        return ui::tr(QStringLiteral("Connected, but no traffic passes"));
    if (health == LinkHealth::Reconnecting)
        return ui::tr(QStringLiteral("Reconnecting (attempt %1)…")).arg(attempt);
    return QString();
}

void LinkButton::setStateText(const QString &text)
{
    if (text == m_stateText)
        return;
    m_stateText = text;
    rename();
}

void LinkButton::setStatus(LinkStatus status)
{
    // An unchanged status stops here, so repeated reports cause no new accessible texts and no
    // repaint.
    if (status == m_status)
        return;
    m_status = status;
    rename();
    m_spinner->setVisible(content() == Content::Spinner);
    update();
}

QSize LinkButton::sizeHint() const
{
    const int side = ui::DesignUnits::instance().wi(m_sizeUnits);
    return {side, side};
}

void LinkButton::rescale()
{
    setFixedSize(sizeHint());
    m_spinner->setVisible(content() == Content::Spinner);
    update();
}

void LinkButton::resizeEvent(QResizeEvent *)
{
    // The spinner sits inside the ring, a third of the button across.
    const int side = qRound(width() * 0.36);
    // At a width of 200 the side is 72, placed at 64, with a stroke of 7.2. At a width of 50 the
    // side is 18, and the stroke is held at 2.0 instead of 1.8.
    m_spinner->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    m_spinner->setStrokeWidth(qMax(2.0, side / 10.0));
}

void LinkButton::focusInEvent(QFocusEvent *event)
{
    // Focus gained by a click, or by the window becoming active again, clears the flag, so the
    // dotted ring stays hidden.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void LinkButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

bool LinkButton::hitButton(const QPoint &pos) const
{
    // Only the circle answers, not the corners of its square.
    const QPointF centre = QRectF(rect()).center();
    const double radius = width() / 2.0;
    // In a button 100 wide the radius is 50, and a corner lies about 70.7 from the centre, so a
    // press there is ignored.
    return QLineF(centre, pos).length() <= radius;
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double ring = ui::uw(8);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A pen is centred on its path, so the path moves in by half the ring's width. With a ring of
    // 8 the path lies 4 inside the white circle, and the stroke covers 0 to 8 from its edge.
    const QRectF inner = outer.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(outer);
    QPen pen(isDown() ? AppTheme::primary() : AppTheme::lightBlue(), ring);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(inner);
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(AppTheme::primary(), 1, Qt::DotLine));
        // One more ring width inwards: with a ring of 8 the dots lie 12 from the edge, clear of
        // the stroke that ends at 8.
        p.drawEllipse(inner.adjusted(ring, ring, -ring, -ring));
    }

    AppIcons::Glyph glyph = AppIcons::Power;
    int iconSize = qRound(width() * 0.4);
    switch (content()) {
    case Content::Power:
        break;
    case Content::Pause:
        glyph = AppIcons::Pause;
        break;
    case Content::Play:
        glyph = AppIcons::Play;
        // Play is sized in design units, so unlike Power and Pause it does not follow the button's
        // width.
        iconSize = ui::DesignUnits::instance().wi(50);
        break;
    case Content::Spinner:
        // The spinner is a child widget that paints itself, so no glyph may be drawn under it.
        return;
    }
    p.setFont(AppIcons::font(iconSize));
    p.setPen(AppTheme::primary());
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(glyph)));
}

} // namespace larkvale
