#pragma once
// The "Help" page: the service's help articles, each title above its detail, or a status view while none show.

#include "app/api/http/model/help_item.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace larkvale {

class HelpCtrl;
class StatusStack;

class HelpPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *pageName = "helpPage";
    static constexpr const char *listName = "helpList";
    // Each article's parts are named helpTitle<i> and helpDetail<i>, counted from 0.
    static constexpr const char *titleName = "helpTitle";
    static constexpr const char *detailName = "helpDetail";

    // Null: the registered HelpCtrl.
    explicit HelpPage(HelpCtrl *ctrl, QWidget *parent = nullptr);

    // The widget the page shows now: the list or a status view.
    QWidget *current() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row {
        QLabel *title;
        QWidget *band;
        QLabel *detail;
    };

    void showState();
    void _buildUI(const QList<api::HelpItem> &items);
    void restyle();

    HelpCtrl *m_ctrl;
    QScrollArea *m_scroll;
    StatusStack *m_stack;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QList<Row> m_items;
};

} // namespace larkvale
