/*
 * Presents the controller's node list to views without copying it: rowCount, node and data read
 * the controller's state at each call. What it does keep is the ids of the rows and the id of the
 * current node, to compare with the new ones when a watched value changes. From that it picks the
 * smallest signal that fits: single rows, all rows in place, or a full reset.
 */
#include "app/ui/desktop/link/node_list_model.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/format/note_convert.h"
#include "platform/ui/translator.h"

namespace larkvale {

namespace {

// Empty unless the state is a success, so going from loading to a list with nodes counts as a new
// list. A node without an id still takes its place as an empty entry.
QList<std::optional<qint64>> idsOf(const NodeListCtrl &nodes)
{
    QList<std::optional<qint64>> ids;
    const auto &state = nodes.state();
    if (state.isSuccess()) {
        ids.reserve(state.value().size());
        for (const auto &n : state.value())
            ids.append(n.node_id);
    }
    return ids;
}

} // namespace

NodeListModel::NodeListModel(NodeListCtrl *nodes, LinkCtrl *link, AppService *app, QObject *parent)
    : QAbstractListModel(parent), m_nodes(nodes), m_link(link), m_app(app), m_ids(idsOf(*nodes))
{
    if (m_link)
        m_currentId = m_link->currentNode().node_id;
    m_nodes->state.watch(this, [this](const auto &) { onStateChanged(); });
    // A latency result: that row alone.
    m_nodes->rowChanged.watch(this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row), index(row));
    });
    if (m_link)
        m_link->currentNode.watch(this, [this](const auto &) { onCurrentChanged(); });
    if (m_app)
        m_app->language.watch(this, [this](const auto &) { touchAll(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { touchAll(); });
}

int NodeListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const auto &state = m_nodes->state();
    return state.isSuccess() ? int(state.value().size()) : 0;
}

const api::NodeLink *NodeListModel::node(int row) const
{
    const auto &state = m_nodes->state();
    if (!state.isSuccess() || row < 0 || row >= state.value().size())
        return nullptr;
    return &state.value()[row];
}

bool NodeListModel::isCurrent(int row) const
{
    const api::NodeLink *n = node(row);
    // The test of m_currentId matters: two empty ids compare equal, so without it nodes lacking an
    // id would show as current when none is chosen.
    return n && m_currentId && n->node_id == m_currentId;
}

QString NodeListModel::language() const
{
    return m_app ? m_app->language() : QStringLiteral("en");
}

QVariant NodeListModel::data(const QModelIndex &index, int role) const
{
    const api::NodeLink *n = index.isValid() ? node(index.row()) : nullptr;
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->nodeName(language()).value_or(QString());
    case Qt::AccessibleTextRole:
        return n->nodeName(language()).value_or(QString()) + QStringLiteral(", ") + NoteConvert::nodeTypeToString(*n) +
               QStringLiteral(", ") + NoteConvert::speedToString(*n);
    case LatencyTextRole:
        return NoteConvert::speedToString(*n);
    case LatencyColorRole:
        return NoteConvert::speedColor(*n);
    case TypeTextRole:
        return NoteConvert::nodeTypeToString(*n);
    case IconUrlRole:
        return n->node_icon.value_or(QString());
    case CurrentRole:
        return isCurrent(index.row());
    default:
        return {};
    }
}

void NodeListModel::onStateChanged()
{
    QList<std::optional<qint64>> ids = idsOf(*m_nodes);
    // Order counts: ids 1, 2, 3 turning into 2, 1, 3 go on to the reset, while the same ids with
    // new names or latencies do not.
    if (ids == m_ids) {
        // The same nodes told again (a pass starting): redraw in place, keeping the scroll position.
        touchAll();
        return;
    }
    beginResetModel();
    m_ids = std::move(ids);
    endResetModel();
}

void NodeListModel::onCurrentChanged()
{
    const std::optional<qint64> before = m_currentId;
    // Stored before the signals go out, because isCurrent reads it when views repaint.
    m_currentId = m_link->currentNode().node_id;
    if (before == m_currentId)
        return;
    for (int row = 0; row < m_ids.size(); ++row) {
        // Going from 7 to 9 repaints the rows of 7 and 9. The first test keeps out rows without an
        // id when either side is empty.
        if (m_ids[row] && (m_ids[row] == before || m_ids[row] == m_currentId))
            emit dataChanged(index(row), index(row));
    }
}

void NodeListModel::touchAll()
{
    // An empty list has no last row to name, so nothing is emitted.
    if (const int n = rowCount(); n > 0)
        emit dataChanged(index(0), index(n - 1));
}

} // namespace larkvale
