#pragma once
// The node list as rows of a list model, bound to the node list controller: a latency result changes one row.

#include "app/api/http/model/node_link.h"

#include <QAbstractListModel>
#include <QList>

namespace larkvale {

class AppService;
class LinkCtrl;
class NodeListCtrl;

class NodeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        LatencyTextRole = Qt::UserRole + 1,
        LatencyColorRole,
        TypeTextRole,
        IconUrlRole,
        // True on the row of the link controller's current node.
        CurrentRole,
    };

    // `link` and `app` may be null: then no row is current and names are English.
    NodeListModel(NodeListCtrl *nodes, LinkCtrl *link, AppService *app, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The node of a row; null outside the list. Valid until the list changes.
    const api::NodeLink *node(int row) const;
    bool isCurrent(int row) const;
    QString language() const;

private:
    void onStateChanged();
    void onCurrentChanged();
    void touchAll();

    NodeListCtrl *m_nodes;
    LinkCtrl *m_link;
    AppService *m_app;
    // Ids of the rows shown, to tell a new list from the same list told again.
    QList<std::optional<qint64>> m_ids;
    std::optional<qint64> m_currentId;
};

} // namespace larkvale
