#pragma once
// Paints one row of the node list: icon, type badge, name, latency and the check mark of the current node.

#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUrl>

namespace larkvale {

class NodeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NodeRowDelegate(QObject *parent = nullptr);

    // Column widths the header row shares with the rows, in pixels.
    static int latencyColumnWidth();
    static int checkColumnWidth();
    static int rowHeight();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The widest badge text of the current language fits, so names start at one x in every row.
    int badgeWidth(const QFont &base) const;
    // The rectangle of each part of a row (the `_buildRow` layout), shared by painting and tests.
    struct Parts {
        QRect icon, badge, name, latency, check;
    };
    Parts layout(const QRect &row, const QFont &base) const;

private:
    void invalidate();

    mutable int m_badgeWidth = -1;
    mutable QPixmap m_check;
    // Icons whose fetch failed are not asked for again on every repaint.
    QSet<QUrl> m_failed;
};

} // namespace larkvale
