/*
 * Shows the data plan as a scrolling list of title and value rows, with bands between groups. The
 * controller's state drives it: showState() fills the rows on success and lets StatusStack choose
 * between the list and the status. Row widgets are pooled in m_lines and reused from one result to
 * the next, while m_shown holds how many of them belong to the current plan. restyle() applies the
 * sizes that depend on the scale.
 */
#include "app/ui/desktop/dataplan/account_page.h"

#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/desktop/widget/status_stack.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace larkvale {

// m_stack receives m_scroll and m_column is installed on m_content, so the class has to declare
// each pair in that order; initialisation follows the declarations, not this list.
AccountPage::AccountPage(DataPlanCtrl *ctrl, QWidget *parent)
    : QWidget(parent), m_ctrl(state::required(ctrl, "the data-plan page", "its controller")),
      m_scroll(new QScrollArea(this)),
      m_stack(new StatusStack(
          m_scroll, [this] { startBound(m_ctrl, m_ctrl->queryInfo(), on_failure::logOnly); }, this)),
      m_content(new QWidget), m_column(new QVBoxLayout(m_content))
{
    setObjectName(QStringLiteral("accountPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#accountPage { background: #FAFAFA; }"));
    m_scroll->setObjectName(QStringLiteral("planList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(QStringLiteral("planContent"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Keeps the rows at the top and stays last, because _buildLine inserts at count() - 1. With
    // just the stretch, count() is 1, so the first divider, band and row land at 0, 1 and 2.
    m_column->addStretch();
    m_scroll->setWidget(m_content);
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_stack);

    m_ctrl->state.watch(this, [this](const auto &) { showState(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { restyle(); });
    restyle();
    showState();
}

void AccountPage::showState()
{
    const auto &state = m_ctrl->state();
    // The rows are filled before the stack shows them. In other states they keep their old
    // content.
    if (state.isSuccess())
        _buildUI(state.value());
    m_stack->showStatus(state.status());
}

void AccountPage::_buildUI(const QList<api::PairValue> &lines)
{
    // Lines are kept and refilled; only a longer plan adds lines.
    const bool grew = m_lines.size() < lines.size();
    while (m_lines.size() < lines.size())
        m_lines << _buildLine();
    // New rows have no heights or margins yet; restyle() sets them.
    if (grew)
        restyle();
    // After a plan of 5 lines, one of 3 leaves m_lines at 5 and sets m_shown to 3; the loop then
    // hides the last two.
    m_shown = lines.size();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        const bool shown = i < lines.size();
        // A line titled "line" is a separator, drawn as an empty band. Testing `shown` first keeps
        // the index inside `lines`, and an absent title compares unequal.
        const bool band = shown && lines[i].title == QStringLiteral("line");
        // The first line has nothing above it to be divided from.
        line.divider->setVisible(shown && i > 0);
        line.band->setVisible(band);
        line.row->setVisible(shown && !band);
        if (!shown || band)
            continue;
        // An absent title or value shows as an empty text.
        line.title->setText(lines[i].title.value_or(QString()));
        line.value->setText(lines[i].value.value_or(QString()));
    }
}

AccountPage::Line AccountPage::_buildLine()
{
    // Creates all three widgets for a line, since a reused line may be a band in one plan and a
    // row in the next. The labels start as null because their parent is the row made here.
    Line line{new QFrame(m_content), new QWidget(m_content), new QWidget(m_content), nullptr, nullptr};
    line.divider->setObjectName(QStringLiteral("planDivider"));
    line.band->setObjectName(QStringLiteral("planBand"));
    line.row->setObjectName(QStringLiteral("planRow"));
    line.row->setAttribute(Qt::WA_StyledBackground);
    line.title = new QLabel(line.row);
    line.title->setObjectName(QStringLiteral("planTitle"));
    line.value = new QLabel(line.row);
    line.value->setObjectName(QStringLiteral("planValue"));
    for (QLabel *l : {line.title, line.value})
        l->setTextFormat(Qt::PlainText);
    line.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *layout = new QHBoxLayout(line.row);
    layout->addWidget(line.title);
    layout->addStretch();
    layout->addWidget(line.value);
    // Before the closing stretch.
    for (QWidget *w : {static_cast<QWidget *>(line.divider), line.band, line.row})
        m_column->insertWidget(m_column->count() - 1, w);
    return line;
}

void AccountPage::restyle()
{
    const auto &units = ui::DesignUnits::instance();
    for (const Line &line : m_lines) {
        // Half a unit, but at least one pixel: if hi(1) is 4 the divider is 2 high, and if it is 1
        // the divider stays at 1 instead of vanishing.
        line.divider->setFixedHeight(qMax(1, units.hi(1) / 2));
        line.band->setFixedHeight(units.hi(20));
        line.row->layout()->setContentsMargins(units.wi(16), units.hi(8), units.wi(16), units.hi(8));
    }
    const int text = qRound(ui::usp(15));
    // The one argument fills both %1 places. The rules match object names shared by all lines, so
    // a single sheet on the content widget covers them.
    m_content->setStyleSheet(QStringLiteral("#planContent { background: #FAFAFA; }"
                                            "#planDivider { background: rgba(0, 0, 0, 0.12); border: none; }"
                                            "#planRow { background: white; }"
                                            "#planTitle { color: #1F2430; font-size: %1px; }"
                                            "#planValue { color: #7A7A7A; font-size: %1px; }")
                                 .arg(text));
}

// Returns "title|value" or "band" for the lines of the current plan, and an empty list while the
// stack shows something other than the list.
QStringList AccountPage::shownRows() const
{
    QStringList rows;
    if (m_stack->currentWidget() != m_scroll)
        return rows;
    // Stops at m_shown because spare lines beyond it still hold text from a longer plan.
    for (qsizetype i = 0; i < m_shown; ++i) {
        const Line &line = m_lines[i];
        // isHidden() reflects the flag set by _buildUI even when the page itself is not on screen,
        // where isVisible() would be false for every line.
        if (!line.band->isHidden())
            rows << QStringLiteral("band");
        else
            rows << line.title->text() + u'|' + line.value->text();
    }
    return rows;
}

} // namespace larkvale
