/*
 * Draws the pill by hand: border, title, optional subtitle and chevron come from paintEvent, while
 * the icon is a child widget placed in resizeEvent. The text setters ask for a new layout as well
 * as a repaint, since the text changes the width that sizeHint reports. sizeHint and paintEvent
 * add up the same horizontal parts, so a part changed in one must change in the other, or the
 * title no longer fits at the hinted width.
 */
#include "app/ui/desktop/link/navigation_button.h"

#include "app/ui/themes/app_icons.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/network_image.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace larkvale {

namespace {

// Horizontal parts of the pill, in design units.
constexpr double kPadding = 12;
constexpr double kIcon = 20;
constexpr double kGap = 8;
constexpr double kChevron = 16;

} // namespace

NavigationButton::NavigationButton(QWidget *parent) : QAbstractButton(parent), m_icon(new ui::NetworkImage({}, this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Presses on the icon reach the button, which handles the click.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] {
        updateGeometry();
        update();
    });
}

void NavigationButton::setIconUrl(const QUrl &url)
{
    m_icon->setUrl(url);
}

void NavigationButton::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    updateGeometry();
    update();
}

void NavigationButton::setSubtitle(std::optional<QString> subtitle, QColor color)
{
    // The colour counts too: the same text in a new colour must still repaint.
    if (subtitle == m_subtitle && color == m_subtitleColor)
        return;
    m_subtitle = std::move(subtitle);
    m_subtitleColor = color;
    updateGeometry();
    update();
}

QFont NavigationButton::titleFont() const
{
    QFont f = font();
    f.setPixelSize(qRound(ui::usp(15)));
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont NavigationButton::subtitleFont() const
{
    QFont f = font();
    f.setPixelSize(qRound(ui::usp(14)));
    return f;
}

QSize NavigationButton::sizeHint() const
{
    // Two paddings, the icon, the chevron and two gaps: 24 + 20 + 8 + 16 + 8 = 76 units before any
    // text.
    int width = qRound(ui::uw(kPadding * 2 + kIcon + kGap + kChevron + kGap));
    width += QFontMetrics(titleFont()).horizontalAdvance(m_title);
    if (m_subtitle)
        width += qRound(ui::uw(kGap)) + QFontMetrics(subtitleFont()).horizontalAdvance(*m_subtitle);
    return {width, qRound(ui::uh(24))};
}

void NavigationButton::resizeEvent(QResizeEvent *)
{
    const int side = qRound(ui::uw(kIcon));
    m_icon->setGeometry(qRound(ui::uw(kPadding)), (height() - side) / 2, side, side);
}

void NavigationButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that a 1-pixel pen centred on the path stays inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    const double radius = ui::uw(10);
    path.addRoundedRect(pill, radius, radius);
    p.fillPath(path, isDown() ? QColor(0xEE, 0xF2, 0xFC) : QColor(Qt::white));
    p.setPen(QPen(AppTheme::primary(), qMax(1.0, ui::uw(1)) * (hasFocus() ? 2 : 1)));
    p.drawPath(path);

    // Title, then the subtitle, then the chevron at the right end; a title too long for the pill is elided.
    const double chevron = ui::uw(kChevron);
    const double right = width() - ui::uw(kPadding) - chevron;
    double x = ui::uw(kPadding + kIcon + kGap);
    int subtitleWidth = 0;
    if (m_subtitle)
        subtitleWidth = QFontMetrics(subtitleFont()).horizontalAdvance(*m_subtitle) + qRound(ui::uw(kGap));
    // The subtitle keeps its full width and the title gives way. At scale 1, a 200-pixel pill with
    // a 50-pixel subtitle has right = 172 and x = 40, so the title gets 172 - 8 - 40 - 58 = 66
    // pixels.
    const int titleRoom = qMax(0, int(right - ui::uw(kGap) - x) - subtitleWidth);
    const QFontMetrics titleMetrics(titleFont());
    const QString title = titleMetrics.elidedText(m_title, Qt::ElideRight, titleRoom);
    p.setFont(titleFont());
    p.setPen(AppTheme::primary());
    p.drawText(QRectF(x, 0, titleRoom, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    // Advance by the elided text, so the subtitle follows what was really drawn.
    x += titleMetrics.horizontalAdvance(title);
    if (m_subtitle) {
        x += ui::uw(kGap);
        p.setFont(subtitleFont());
        // The default colour argument is invalid and falls back to the theme's secondary colour.
        p.setPen(m_subtitleColor.isValid() ? m_subtitleColor : AppTheme::secondary());
        p.drawText(QRectF(x, 0, subtitleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, *m_subtitle);
    }
    p.setFont(AppIcons::font(qRound(chevron)));
    p.setPen(AppTheme::primary());
    p.drawText(QRectF(right, 0, chevron, height()), Qt::AlignCenter, QString(QChar(AppIcons::ChevronRight)));
}

} // namespace larkvale
