#pragma once
// The data-plan page: the plan's lines, each group set off by an empty band, with its status views.

#include "app/api/http/model/pair_value.h"

#include <QWidget>

class QScrollArea;
class QStackedLayout;

namespace larkvale {

class DataPlanCtrl;

class AccountPage : public QWidget {
    Q_OBJECT
public:
    // Null: the registered controller.
    explicit AccountPage(DataPlanCtrl *ctrl = nullptr, QWidget *parent = nullptr);

    // What the list shows, top to bottom: "band" for a group separator, else "title|value".
    QStringList shownRows() const;

private:
    void showState();
    QWidget *_buildUI(const QList<api::PairValue> &lines);
    QWidget *_buildRow(const QString &title, const QString &value);

    DataPlanCtrl *m_ctrl;
    QStackedLayout *m_stack;
    QWidget *m_current = nullptr;
};

} // namespace larkvale
