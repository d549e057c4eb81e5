/*
 * Builds the overlay from a header row and a list view, both inside a StatusStack that follows the
 * node controller's state. A click, Enter or Space leads through chooseRow to chooseItem, which
 * either starts the upgrade prompt or sets the link controller's current node and drops
 * listVisible. The page does not close itself: Back and a choice just clear that flag. The header
 * is a separate widget from the rows, so rescale takes its column widths from NodeRowDelegate to
 * keep the two lined up.
 */
#include "app/ui/desktop/link/node_list_page.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/desktop/account/upgrade_vip.h"
#include "app/ui/desktop/link/node_list_model.h"
#include "app/ui/desktop/link/node_row_delegate.h"
#include "app/ui/desktop/widget/status_stack.h"
#include "app/ui/themes/app_icons.h"
#include "app/ui/themes/app_theme.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/translator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace larkvale {

// The stack is built around m_content while that is still empty; header and list are added in the
// body. They must exist before setFocusProxy, retranslate and rescale, which use m_list and the
// header's widgets without a null check.
NodeListPage::NodeListPage(NodeListCtrl *nodes, LinkCtrl *link, AppService *app, QWidget *parent)
    : QWidget(parent), m_nodes(state::required(nodes, "the node list", "its controller")), m_link(link), m_app(app),
      m_model(new NodeListModel(nodes, link, app, this)), m_delegate(new NodeRowDelegate(this)),
      m_content(new QWidget(this)),
      m_stack(new StatusStack(
          m_content, [this] { startBound(m_nodes, m_nodes->queryNodeList(true, true), on_failure::logOnly); }, this))
{
    setObjectName(QString::fromLatin1(pageName));
    // A QWidget subclass does not paint its style sheet background without this attribute. The
    // selector below must match pageName.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#nodeListPage { background: white; }"));

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildColumns());
    m_divider = new QWidget(m_content);
    m_divider->setObjectName(QStringLiteral("nodeListDivider"));
    m_divider->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(m_divider);
    column->addWidget(_buildList(), 1);
    // Focus given to the page lands on the rows, so the arrow keys and Enter work at once.
    setFocusProxy(m_list);
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_stack);

    retranslate();
    rescale();
    ui::Translator::instance().localeChanged.watch(this, [this] { retranslate(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rescale(); });
    m_nodes->state.watch(this, [this](const auto &) { showState(); });
    showState();
}

QWidget *NodeListPage::_buildColumns()
{
    m_header = new QWidget(m_content);
    m_header->setObjectName(QString::fromLatin1(headerName));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_back = new QToolButton(m_header);
    m_back->setObjectName(QString::fromLatin1(backButtonName));
    m_refresh = new QToolButton(m_header);
    m_refresh->setObjectName(QString::fromLatin1(refreshButtonName));
    for (QToolButton *b : {m_back, m_refresh}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    m_nodeTitle = new QLabel(m_header);
    m_nodeTitle->setObjectName(QString::fromLatin1(nodeTitleName));
    m_nodeTitle->setAlignment(Qt::AlignCenter);
    m_speedTitle = new QLabel(m_header);
    m_speedTitle->setObjectName(QString::fromLatin1(speedTitleName));
    m_speedTitle->setAlignment(Qt::AlignCenter);

    auto *row = new QHBoxLayout(m_header);
    row->setSpacing(0);
    row->addWidget(m_back);
    row->addWidget(m_nodeTitle, 1);
    row->addWidget(m_speedTitle);
    row->addWidget(m_refresh);

    connect(m_back, &QToolButton::clicked, this, [this] { m_nodes->listVisible = false; });
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { startBound(m_nodes, m_nodes->queryNodeList(true, true), on_failure::logOnly); });
    return m_header;
}

QListView *NodeListPage::_buildList()
{
    m_list = new QListView(m_content);
    m_list->setObjectName(QString::fromLatin1(listName));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Every row is as high as the others: the view never measures the whole list.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // A bar that came and went would change the width of the rows, and their right-hand columns
    // would no longer sit under the header, which reserves the bar's width at all times.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The chosen node is marked by the delegate's check, not by the view's selection; the current
    // index still moves for the keyboard.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    // On the list itself, not its viewport: key presses go to the widget with the focus.
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    // A fetched icon may belong to any row on screen.
    ui::ImageCache::instance().loaded.watch(m_list, [this](const QUrl &) { m_list->viewport()->update(); });
    return m_list;
}

bool NodeListPage::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Space choose the focused row, as a click does.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            m_list->currentIndex().isValid()) {
            chooseRow(m_list->currentIndex().row());
            // Consumed, so the view does not handle the key as well. Other keys, and these three
            // with no current row, go on to the list.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NodeListPage::chooseRow(int row)
{
    // A copy, since the model's pointer lasts only until the list changes and chooseItem sets
    // values that others watch. A row outside the list does nothing.
    if (const api::NodeLink *node = m_model->node(row))
        chooseItem(api::NodeLink(*node));
}

void NodeListPage::chooseItem(const api::NodeLink &node)
{
    const api::UserType userType = m_app ? m_app->session().userType() : api::UserType::Guest;
    // Type 2 is the one held back, and without an AppService the user counts as a guest, so it is
    // refused there too. The return leaves the list open and the current node as it was.
    if (node.node_type == 2 && userType != api::UserType::Vip) {
        startBound(this, UpgradeVip::showTipsDialog(ui::tr(QStringLiteral("upgrade_vip_for_node_tips"))),
                   on_failure::logOnly);
        return;
    }
    // Without a link controller nothing is chosen, yet listVisible still drops.
    if (m_link)
        m_link->currentNode = node;
    // Last: the link page may close this overlay as soon as the flag drops.
    m_nodes->listVisible = false;
}

void NodeListPage::showState()
{
    // The controller's error message is "error", not for the user: the view's own text shows.
    m_stack->showStatus(m_nodes->state().status());
}

void NodeListPage::retranslate()
{
    m_nodeTitle->setText(ui::tr(QStringLiteral("Node")));
    m_speedTitle->setText(ui::tr(QStringLiteral("Speed")));
    // The buttons show just an icon, so a screen reader needs these names.
    m_back->setAccessibleName(ui::tr(QStringLiteral("Back")));
    m_refresh->setAccessibleName(ui::tr(QStringLiteral("Refresh")));
    m_list->setAccessibleName(ui::tr(QStringLiteral("Node")));
}

void NodeListPage::rescale()
{
    const auto &units = ui::DesignUnits::instance();
    const int icon = units.wi(20);
    m_back->setIcon(AppIcons::icon(AppIcons::ArrowBack, AppTheme::primary(), icon));
    m_refresh->setIcon(AppIcons::icon(AppIcons::Refresh, AppTheme::primary(), icon));
    for (QToolButton *b : {m_back, m_refresh}) {
        b->setIconSize(QSize(icon, icon));
        b->setFixedSize(NodeRowDelegate::checkColumnWidth(), units.hi(30));
    }
    m_speedTitle->setFixedWidth(NodeRowDelegate::latencyColumnWidth());
    m_divider->setFixedHeight(units.hi(2));
    // A slim bar whose thumb always shows; the header keeps its width free so the columns line up.
    const int scrollBar = std::max(6, units.wi(8));
    // The floor of 6 keeps the radius (scrollBar - 4) / 2 at 1 or more. A bar of 8 leaves a
    // 4-pixel thumb between its 2-pixel margins and rounds it by 2, half its width.
    m_list->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 80); border-radius: %2px;"
                       " min-height: %3px; margin: 2px; }"
                       "QScrollBar::handle:vertical:hover { background: rgba(0, 0, 0, 130); }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(scrollBar)
            .arg((scrollBar - 4) / 2)
            .arg(units.hi(20)));
    // Reads m_back's width, so the fixed size must be set first. At scale 1 the left margin is 12
    // - (30 - 20) / 2 = 7; the icon sits 5 further in, at 12, right above the row icons. On the
    // right come 8 for the bar, 30 for refresh and 60 for speed, matching the check and latency
    // columns.
    m_header->layout()->setContentsMargins(units.wi(12) - (m_back->width() - icon) / 2, 0, scrollBar, 0);
    m_header->setStyleSheet(
        QStringLiteral("#nodeListHeader { background: #D6D6D6; }"
                       "#nodeListHeader QLabel { color: %1; font-size: %2px; }"
                       "#nodeListHeader QToolButton { border: none; background: transparent; }"
                       "#nodeListHeader QToolButton:hover { background: rgba(80, 120, 219, 30); border-radius: 4px; }"
                       "#nodeListHeader QToolButton:focus { border: 1px solid %3; border-radius: 4px; }")
            .arg(AppTheme::text().name())
            .arg(qRound(ui::usp(14)))
            .arg(AppTheme::lightBlue().name()));
    // The name with alpha: the plain #RRGGBB form would draw a translucent divider as opaque.
    m_divider->setStyleSheet(
        QStringLiteral("#nodeListDivider { background: %1; }").arg(AppTheme::divider().name(QColor::HexArgb)));
    // The view keeps the row positions it worked out, so a new row height needs a new layout.
    m_list->doItemsLayout();
}

} // namespace larkvale
