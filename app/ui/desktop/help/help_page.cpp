/*
 * Builds the help list once and then redraws it from the controller's state. A change of state or
 * locale runs showState(), which on success fills the rows through _buildUI() and then passes the
 * status to the stack that wraps the scroll area. Rows are kept from one answer to the next.
 * restyle() writes sizes in pixels, so it has to run again when the scale changes and when rows
 * have been added.
 */
#include "app/ui/desktop/help/help_page.h"

#include "app/ui/controller/help_ctrl.h"
#include "app/ui/desktop/widget/status_stack.h"
#include "app/ui/themes/app_theme.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"
#include "platform/ui/translator.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace larkvale {

namespace {

} // namespace

HelpPage::HelpPage(HelpCtrl *ctrl, QWidget *parent)
    : QWidget(parent), m_ctrl(state::required(ctrl, "the help page", "its controller")),
      m_scroll(new QScrollArea(this)), m_stack(new StatusStack(
                                           m_scroll, [this] { m_ctrl->queryHelpList(true); }, this)),
      m_list(new QWidget), m_rows(new QVBoxLayout(m_list))
{
    setObjectName(QString::fromLatin1(pageName));
    m_scroll->setObjectName(QString::fromLatin1(listName));
    m_list->setObjectName(QStringLiteral("helpListContent"));
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the list leave their backgrounds unfilled, so the colour filled by
    // paintEvent() shows behind the rows.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The stretch stays the last item of the layout: it takes the spare height, so a few short
    // articles sit at the top, and _buildUI() inserts its rows just before it.
    m_rows->addStretch();
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_stack);

    m_ctrl->state.watch(this, [this](const auto &) { showState(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { showState(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { restyle(); });
    restyle();
    showState();
}

QWidget *HelpPage::current() const
{
    return m_stack->currentWidget();
}

void HelpPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppTheme::listBackground());
}

void HelpPage::showState()
{
    const auto &state = m_ctrl->state();
    // In a state other than success the rows keep their old texts, and the status alone tells the
    // stack what to show.
    if (state.isSuccess())
        _buildUI(state.value());
    m_stack->showStatus(state.status());
    // The list takes focus (so the keys scroll it): it needs a name to be read by.
    m_scroll->setAccessibleName(ui::tr(QStringLiteral("Help")));
    // The viewport reports the area's focus to screen readers as its own, so it carries the same name.
    m_scroll->viewport()->setAccessibleName(m_scroll->accessibleName());
}

void HelpPage::_buildUI(const QList<api::HelpItem> &items)
{
    // Rows are kept and their texts replaced; only a longer list adds rows.
    const bool grew = m_items.size() < items.size();
    // m_items never shrinks. With 5 rows held and 3 articles given, nothing is added and rows 3
    // and 4 are hidden below; with 7 given, rows 5 and 6 are created here.
    while (m_items.size() < items.size()) {
        const int i = int(m_items.size());
        Row row{new QLabel(m_list), new QWidget(m_list), nullptr};
        row.detail = new QLabel(row.band);
        row.title->setObjectName(QString::fromLatin1(titleName) + QString::number(i));
        row.detail->setObjectName(QString::fromLatin1(detailName) + QString::number(i));
        // The QLabel[role="title"] rule in restyle() matches this property to make titles bold.
        row.title->setProperty("role", QStringLiteral("title"));
        row.band->setObjectName(QStringLiteral("helpBand"));
        // Makes the plain widget draw the background that the #helpBand rule gives it.
        row.band->setAttribute(Qt::WA_StyledBackground);
        // Articles come from the service: shown as text, never as markup.
        for (QLabel *label : {row.title, row.detail}) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        auto *band = new QVBoxLayout(row.band);
        band->addWidget(row.detail);
        // count() - 1 is the index of the stretch. With one row held the layout has 3 items, so
        // the next title goes in at 2 and its band at 3, and the stretch stays last.
        m_rows->insertWidget(m_rows->count() - 1, row.title);
        m_rows->insertWidget(m_rows->count() - 1, row.band);
        m_items << row;
    }
    // New bands still have the layout's default margins until restyle() has gone over them.
    if (grew)
        restyle();
    for (int i = 0; i < m_items.size(); ++i) {
        const Row &row = m_items[i];
        const bool shown = i < items.size();
        row.title->setVisible(shown);
        row.band->setVisible(shown);
        if (!shown)
            continue;
        // A missing title or detail becomes empty text, which also clears what a reused row showed
        // before.
        row.title->setText(items[i].title.value_or(QString()));
        row.detail->setText(items[i].detail.value_or(QString()));
        row.title->setAccessibleName(row.title->text());
        row.detail->setAccessibleName(row.detail->text());
    }
}

void HelpPage::restyle()
{
    const auto &units = ui::DesignUnits::instance();
    const int sideMargin = units.wi(16);
    m_rows->setContentsMargins(0, units.hi(6), 0, units.hi(10));
    m_rows->setSpacing(0);
    // Hidden rows are covered too, so a row that is shown again later already fits the current
    // scale.
    for (const Row &row : m_items) {
        row.title->setContentsMargins(sideMargin, units.hi(8), sideMargin, units.hi(5));
        row.band->layout()->setContentsMargins(sideMargin, units.hi(7), sideMargin, units.hi(7));
    }
    const int text = qRound(ui::usp(15));
    setStyleSheet(QStringLiteral("#helpListContent { background: transparent; }"
                                 "#helpBand { background: rgba(0, 0, 0, 31); }"
                                 "#helpListContent QLabel { font-size: %1px; color: %2; background: transparent; }"
                                 "#helpListContent QLabel[role=\"title\"] { font-weight: 600; }")
                      .arg(text)
                      .arg(AppTheme::text().name()));
}

} // namespace larkvale
