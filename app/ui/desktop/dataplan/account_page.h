#pragma once
// The data-plan page: the plan's lines, each group set off by an empty band, with its status views.

#include "app/api/http/model/pair_value.h"

#include <QList>
#include <QWidget>

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace larkvale {

class DataPlanCtrl;
class StatusStack;

class AccountPage : public QWidget {
    Q_OBJECT
public:
    // Null: the registered controller.
    explicit AccountPage(DataPlanCtrl *ctrl, QWidget *parent = nullptr);

    // What the list shows, top to bottom: "band" for a group separator, else "title|value".
    QStringList shownRows() const;

private:
    // One line of the plan: a divider above it (not on the first), then a band or a title and value row.
    struct Line {
        QFrame *divider;
        QWidget *band;
        QWidget *row;
        QLabel *title;
        QLabel *value;
    };

    void showState();
    void _buildUI(const QList<api::PairValue> &lines);
    Line _buildLine();
    void restyle();

    DataPlanCtrl *m_ctrl;
    QScrollArea *m_scroll;
    StatusStack *m_stack;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QList<Line> m_lines;
    qsizetype m_shown = 0;
};

} // namespace larkvale
