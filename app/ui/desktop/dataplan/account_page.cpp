#include "app/ui/desktop/dataplan/account_page.h"

#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/desktop/widget/empty_widget.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/desktop/widget/loading_widget.h"
#include "platform/ui/design_units.h"
#include "platform/state/service_registry.h"
#include "platform/ui/translator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

namespace larkvale {

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("planDivider"));
    line->setFixedHeight(qMax(1, ui::DesignUnits::instance().hi(1) / 2));
    return line;
}

} // namespace

AccountPage::AccountPage(DataPlanCtrl *ctrl, QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl ? ctrl : state::ServiceRegistry::find<DataPlanCtrl>()),
      m_stack(new QStackedLayout(this))
{
    if (!m_ctrl)
        throw std::logic_error("the data-plan page needs its controller");
    setObjectName(QStringLiteral("accountPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#accountPage { background: #FAFAFA; }"));
    m_ctrl->state.watch(this, [this](const auto &) { showState(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { showState(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { showState(); });
    showState();
}

void AccountPage::showState()
{
    const auto &state = m_ctrl->state();
    QWidget *next = nullptr;
    switch (state.status()) {
    case state::LoadStatus::Loading:
        next = new CustomLoadingWidget(this);
        break;
    case state::LoadStatus::Empty:
        next = new CustomEmptyWidget(this);
        break;
    case state::LoadStatus::Error:
        next = new CustomErrorWidget(
            std::nullopt, [this] { startBound(m_ctrl, m_ctrl->queryInfo(), on_failure::logOnly); }, this);
        break;
    case state::LoadStatus::Success:
        next = _buildUI(state.value());
        break;
    }
    if (m_current) {
        m_stack->removeWidget(m_current);
        m_current->deleteLater();
    }
    m_current = next;
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
}

QWidget *AccountPage::_buildUI(const QList<api::PairValue> &lines)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("planList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("planContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            column->addWidget(divider(content));
        const api::PairValue &pair = lines[i];
        if (pair.title == QStringLiteral("line")) {
            auto *band = new QWidget(content);
            band->setObjectName(QStringLiteral("planBand"));
            band->setFixedHeight(ui::DesignUnits::instance().hi(20));
            column->addWidget(band);
        } else {
            // An absent title or value shows as an empty text.
            column->addWidget(_buildRow(pair.title.value_or(QString()), pair.value.value_or(QString())));
        }
    }
    column->addStretch();
    scroll->setWidget(content);
    const int text = qRound(ui::usp(15));
    content->setStyleSheet(QStringLiteral("#planContent { background: #FAFAFA; }"
                                          "#planDivider { background: rgba(0, 0, 0, 0.12); border: none; }"
                                          "#planRow { background: white; }"
                                          "#planTitle { color: #1F2430; font-size: %1px; }"
                                          "#planValue { color: #7A7A7A; font-size: %1px; }")
                               .arg(text));
    return scroll;
}

QWidget *AccountPage::_buildRow(const QString &title, const QString &value)
{
    const auto &units = ui::DesignUnits::instance();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("planRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    auto *left = new QLabel(title, row);
    left->setObjectName(QStringLiteral("planTitle"));
    auto *right = new QLabel(value, row);
    right->setObjectName(QStringLiteral("planValue"));
    for (QLabel *l : {left, right})
        l->setTextFormat(Qt::PlainText);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(units.wi(16), units.hi(8), units.wi(16), units.hi(8));
    layout->addWidget(left);
    layout->addStretch();
    layout->addWidget(right);
    return row;
}

QStringList AccountPage::shownRows() const
{
    QStringList rows;
    const QWidget *content = m_current ? m_current->findChild<QWidget *>(QStringLiteral("planContent")) : nullptr;
    if (!content)
        return rows;
    const auto *column = content->layout();
    for (int i = 0; i < column->count(); ++i) {
        const QWidget *w = column->itemAt(i)->widget();
        if (!w)
            continue;
        if (w->objectName() == QLatin1String("planBand"))
            rows << QStringLiteral("band");
        else if (w->objectName() == QLatin1String("planRow"))
            rows << w->findChild<QLabel *>(QStringLiteral("planTitle"))->text() + u'|' +
                        w->findChild<QLabel *>(QStringLiteral("planValue"))->text();
    }
    return rows;
}

} // namespace larkvale
