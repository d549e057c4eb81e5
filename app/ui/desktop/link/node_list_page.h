#pragma once
// The node list overlay of the link page: header row, the nodes with type and latency, and the choice of one.

#include <QWidget>

class QLabel;
class QListView;
class QToolButton;

namespace larkvale {

namespace api {
struct NodeLink;
}

class AppService;
class LinkCtrl;
class NodeListCtrl;
class NodeListModel;
class NodeRowDelegate;
class StatusStack;

class NodeListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *pageName = "nodeListPage";
    static constexpr const char *headerName = "nodeListHeader";
    static constexpr const char *backButtonName = "nodeListBack";
    static constexpr const char *refreshButtonName = "nodeListRefresh";
    static constexpr const char *nodeTitleName = "nodeListNodeTitle";
    static constexpr const char *speedTitleName = "nodeListSpeedTitle";
    static constexpr const char *listName = "nodeList";

    // `link` and `app` may be null: no check mark, and every user counts as a guest.
    NodeListPage(NodeListCtrl *nodes, LinkCtrl *link, AppService *app, QWidget *parent = nullptr);

    // The choice of the node of a row: the upgrade prompt for a VIP node and a user who is not VIP, otherwise it
    // becomes the current node and the overlay closes.
    void chooseItem(const api::NodeLink &node);

    QListView *listView() const { return m_list; }
    NodeListModel *model() const { return m_model; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildColumns();
    QListView *_buildList();
    void showState();
    void retranslate();
    void rescale();
    void chooseRow(int row);

    NodeListCtrl *m_nodes;
    LinkCtrl *m_link;
    AppService *m_app;
    NodeListModel *m_model;
    NodeRowDelegate *m_delegate;
    QWidget *m_content;
    StatusStack *m_stack;
    QWidget *m_header = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_refresh = nullptr;
    QLabel *m_nodeTitle = nullptr;
    QLabel *m_speedTitle = nullptr;
    QWidget *m_divider = nullptr;
    QListView *m_list = nullptr;
};

} // namespace larkvale
