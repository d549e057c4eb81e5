/*
 * Paints each row of the node list by hand: icon, type badge, name, latency and a check on the
 * current node. paint gets the rectangles from layout and the node from the NodeListModel, so the
 * view needs no widget for a row. The badge width and the check picture are kept between paints
 * and dropped by invalidate when the language or scale changes. Icons come from the image cache; a
 * missing one is requested during painting and drawn at a later repaint.
 */
#include "app/ui/desktop/link/node_row_delegate.h"

#include "app/ui/desktop/link/node_list_model.h"
#include "app/ui/format/note_convert.h"
#include "app/ui/themes/app_icons.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/translator.h"

#include <QPainter>

#include <algorithm>

namespace larkvale {

namespace {

QFont sized(const QFont &base, double textUnits)
{
    QFont f = base;
    f.setPixelSize(qMax(1, qRound(ui::usp(textUnits))));
    return f;
}

QColor badgeColor(std::optional<qint64> type)
{
    if (type == 2)
        return QColor(0, 0, 0, 222);
    if (type == 1)
        return QColor(0x03, 0xA9, 0xF4);
    // Type 0, an unknown type and no type at all share this green.
    return QColor(0x4C, 0xAF, 0x50);
}

int padding()
{
    return ui::DesignUnits::instance().wi(12);
}

int gap()
{
    return ui::DesignUnits::instance().wi(10);
}

} // namespace

NodeRowDelegate::NodeRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    ui::Translator::instance().localeChanged.watch(this, [this] { invalidate(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { invalidate(); });
    // Remembered so that paint does not ask for the same broken icon at every repaint.
    ui::ImageCache::instance().failed.watch(this, [this](const QUrl &url) { m_failed.insert(url); });
}

int NodeRowDelegate::latencyColumnWidth()
{
    return ui::DesignUnits::instance().wi(60);
}

int NodeRowDelegate::checkColumnWidth()
{
    return ui::DesignUnits::instance().wi(30);
}

int NodeRowDelegate::rowHeight()
{
    // The content plus the 1-pixel divider under it.
    return ui::DesignUnits::instance().hi(30) + 1;
}

void NodeRowDelegate::invalidate()
{
    // -1 stands for not measured; painting fills both again on demand.
    m_badgeWidth = -1;
    m_check = QPixmap();
}

int NodeRowDelegate::badgeWidth(const QFont &base) const
{
    // The width is kept whatever base was passed first, so callers must use the one view font. If
    // the widest label is 45 pixels at scale 1, the badge gets max(30, 45 + 8) = 53; at 20 pixels
    // it stays 30.
    if (m_badgeWidth < 0) {
        // "Member" at 12 units is wider than the 30-unit badge in both languages; a clipped badge reads as a fault.
        const QFontMetrics fm(sized(base, 12));
        int widest = 0;
        for (const auto type : {0, 1, 2})
            widest = std::max(widest, fm.horizontalAdvance(NoteConvert::nodeTypeToString(std::optional<int>(type))));
        m_badgeWidth = std::max(ui::DesignUnits::instance().wi(30), widest + ui::DesignUnits::instance().wi(8));
    }
    return m_badgeWidth;
}

// Icon and badge are placed from the left, check and latency from the right, and the name takes
// what remains between them. At scale 1, a 400-pixel row at x = 0 with a 53-pixel badge puts the
// icon at 12, badge at 47, name at 110, latency at 310 and check at 370, so the name is 310 - 10 -
// 110 = 190 wide.
NodeRowDelegate::Parts NodeRowDelegate::layout(const QRect &row, const QFont &base) const
{
    const auto &units = ui::DesignUnits::instance();
    const QRect content(row.left(), row.top(), row.width(), row.height() - 1);
    const int cy = content.center().y();
    Parts parts;
    const int icon = units.wi(25);
    int x = content.left() + padding();
    parts.icon = QRect(x, cy - icon / 2, icon, icon);
    x += icon + gap();
    const int badgeHeight = QFontMetrics(sized(base, 12)).height() + units.hi(2);
    parts.badge = QRect(x, cy - badgeHeight / 2, badgeWidth(base), badgeHeight);
    x += parts.badge.width() + gap();
    // QRect::right() is the last pixel inside, one less than the left edge plus the width, hence
    // the + 1.
    parts.check = QRect(content.right() + 1 - checkColumnWidth(), content.top(), checkColumnWidth(), content.height());
    parts.latency =
        QRect(parts.check.left() - latencyColumnWidth(), content.top(), latencyColumnWidth(), content.height());
    parts.name = QRect(x, content.top(), std::max(0, parts.latency.left() - gap() - x), content.height());
    return parts;
}

QSize NodeRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight());
}

void NodeRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A proxy model between the view and the list would make this cast null and leave the rows
    // blank.
    const auto *model = qobject_cast<const NodeListModel *>(index.model());
    const api::NodeLink *node = model ? model->node(index.row()) : nullptr;
    if (!node)
        return;
    const QRect row = option.rect;
    const Parts parts = layout(row, option.font);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QColor background = Qt::white;
    if (option.state & QStyle::State_MouseOver)
        background = QColor(0xF2, 0xF5, 0xFC);
    painter->fillRect(row, background);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(AppTheme::lightBlue(), 1));
        // The bottom edge comes up one pixel more than the others, to stay clear of the divider.
        painter->drawRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -1.5));
    }

    // The icon, once fetched; the cache answers through a repaint of the list.
    const QUrl url(node->node_icon.value_or(QString()));
    const QImage image = ui::ImageCache::instance().cached(url);
    if (image.isNull()) {
        if (!m_failed.contains(url))
            ui::ImageCache::instance().request(url);
    } else {
        // Scaled to fit, then centred: a 100 x 40 picture in a 25-pixel box becomes 25 x 10.
        const QSize s = image.size().scaled(parts.icon.size(), Qt::KeepAspectRatio);
        painter->drawImage(QRect(parts.icon.center() - QPoint(s.width() / 2, s.height() / 2), s), image);
    }

    painter->fillRect(parts.badge, badgeColor(node->node_type));
    painter->setFont(sized(option.font, 12));
    painter->setPen(Qt::white);
    painter->drawText(parts.badge, Qt::AlignCenter, NoteConvert::nodeTypeToString(*node));

    const QFont text = sized(option.font, 14);
    painter->setFont(text);
    painter->setPen(AppTheme::text());
    const QString name = node->nodeName(model->language()).value_or(QString());
    painter->drawText(parts.name, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(text).elidedText(name, Qt::ElideRight, parts.name.width()));

    painter->setPen(NoteConvert::speedColor(*node));
    painter->drawText(parts.latency, Qt::AlignCenter, NoteConvert::speedToString(*node));

    if (model->isCurrent(index.row())) {
        const int size = ui::DesignUnits::instance().wi(20);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // One picture serves whichever row is current; it is made again when the window moves to a
        // screen with another pixel ratio.
        if (m_check.isNull() || !qFuzzyCompare(m_check.devicePixelRatio(), dpr))
            m_check = AppIcons::pixmap(AppIcons::CheckCircle, AppTheme::primary(), size, dpr);
        painter->drawPixmap(parts.check.center() - QPoint(size / 2, size / 2), m_check);
    }

    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), AppTheme::divider());
    painter->restore();
}

} // namespace larkvale
