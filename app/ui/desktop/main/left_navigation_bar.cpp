/*
 * Makes one button for each row of a fixed table and reports page changes through a callback. Each
 * button carries its page index and untranslated label key as properties, so restyle() can rebuild
 * texts and colours from the buttons and m_selected alone, after a click and on a change of
 * language or scale. Keyboard moves end in click(), so mouse and keys share one path. A button's
 * position in m_entries follows the screen, not the page index.
 */
#include "app/ui/desktop/main/left_navigation_bar.h"

#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/translator.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace larkvale {

namespace {

// Screen order; the page list is ordered differently.
const std::pair<int, QString> kEntries[] = {{0, ui::trKey("Link")},
                                            {2, ui::trKey("Data Plan")},
                                            {3, ui::trKey("Setting")},
                                            {1, ui::trKey("Help")},
                                            {4, ui::trKey("About")}};

} // namespace

// Entry 0 starts out selected without a call to the callback, so the owner must show page 0
// itself.
LeftNavigationBar::LeftNavigationBar(ChangePage changePage, QWidget *parent)
    : QWidget(parent), m_changePage(std::move(changePage))
{
    setObjectName(QStringLiteral("leftNavigationBar"));
    auto *column = new QVBoxLayout(this);
    const auto &units = ui::DesignUnits::instance();
    column->setContentsMargins(0, units.hi(10), 0, 0);
    column->setSpacing(units.hi(10));
    for (const auto &[index, key] : kEntries)
        column->addWidget(cellButton(index, key), 0, Qt::AlignHCenter);
    column->addStretch();
    restyle();
    ui::Translator::instance().localeChanged.watch(this, [this] { restyle(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { restyle(); });
}

QPushButton *LeftNavigationBar::cellButton(int index, const QString &labelKey)
{
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("navEntry%1").arg(index));
    button->setProperty("pageIndex", index);
    button->setProperty("labelKey", labelKey);
    button->setCursor(Qt::PointingHandCursor);
    button->installEventFilter(this);
    // The callback runs before the selection moves, and the selection moves even when no callback
    // is set.
    connect(button, &QPushButton::clicked, this, [this, index] {
        if (m_changePage)
            m_changePage(index);
        m_selected = index;
        restyle();
    });
    m_entries.append(button);
    return button;
}

// Searches by property because position differs from page index: page 1 sits at position 3. Gives
// null for an index no entry has.
QPushButton *LeftNavigationBar::entry(int index) const
{
    for (QPushButton *b : m_entries) {
        if (b->property("pageIndex").toInt() == index)
            return b;
    }
    return nullptr;
}

bool LeftNavigationBar::eventFilter(QObject *watched, QEvent *event)
{
    // An object that is no entry gives -1 and goes to the base class.
    const qsizetype at = m_entries.indexOf(qobject_cast<QPushButton *>(watched));
    if (at < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    qsizetype next = at;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Up:
        // Clamped at both ends, with no wrap-around.
        next = std::max<qsizetype>(at - 1, 0);
        break;
    case Qt::Key_Down:
        next = std::min<qsizetype>(at + 1, m_entries.size() - 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = m_entries.size() - 1;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    // At an end nothing is clicked, but the key still counts as handled, so the button's own
    // arrow-key focus handling does not run.
    if (next != at) {
        // Focus moves along with the selection, so the next arrow key starts from the entry
        // reached.
        m_entries[next]->setFocus(Qt::TabFocusReason);
        m_entries[next]->click();
    }
    return true;
}

void LeftNavigationBar::restyle()
{
    const auto &units = ui::DesignUnits::instance();
    for (QPushButton *b : m_entries) {
        const bool selected = b->property("pageIndex").toInt() == m_selected;
        b->setText(ui::tr(b->property("labelKey").toString()));
        b->setAccessibleName(b->text());
        b->setAccessibleDescription(selected ? ui::tr(QStringLiteral("Selected")) : QString());
        b->setMinimumSize(units.wi(170), units.hi(35));
        // The radius is capped at half the minimum height.
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; font-size: %2px;"
                                        " font-weight: 600; color: %3; background: %4; padding: 0 %5px; }"
                                        "QPushButton:hover { background: %6; }")
                             .arg(qMin(units.wi(20), units.hi(35) / 2))
                             .arg(qRound(ui::usp(20)))
                             .arg(selected ? QStringLiteral("white") : QStringLiteral("black"))
                             .arg(selected ? AppTheme::primary().name() : QStringLiteral("transparent"))
                             .arg(units.wi(12))
                             .arg(selected ? QStringLiteral("#4A6CC8") : QStringLiteral("rgba(80, 120, 219, 0.08)")));
    }
}

} // namespace larkvale
