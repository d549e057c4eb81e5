/*
 * Offers the modes of the current node as cards and writes the chosen one back to the link
 * controller. The constructor and each change of currentNode build the cards anew, after which
 * retranslate() and rescale() have to run, because fresh cards have neither texts nor the dialog's
 * width. A change of currentMode only moves the mark. A card's chosen signal leads to choose(),
 * which sets currentMode and closes the dialog.
 */
#include "app/ui/desktop/link/link_mode_dialog.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/desktop/link/link_mode_row.h"
#include "app/ui/themes/app_theme.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translator.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace larkvale {

QCoro::Task<void> LinkModeDialog::show(LinkCtrl *ctrl, AppService *app)
{
    co_await ui::Dialogs::show(new LinkModeDialog(ctrl, app));
}

LinkModeDialog::LinkModeDialog(LinkCtrl *ctrl, AppService *app, QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl), m_app(state::required(app, "the mode dialog", "the settings store")),
      m_title(new QLabel(this)), m_list(new QVBoxLayout)
{
    setObjectName(QString::fromLatin1(dialogName));
    m_title->setObjectName(QString::fromLatin1(titleName));
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_title);
    column->addLayout(m_list);
    // The dialog grows with its list: no scrolling.
    column->setSizeConstraint(QLayout::SetFixedSize);

    _buildAclGroup();
    retranslate();
    rescale();
    m_ctrl->currentNode.watch(this, [this](const auto &) {
        _buildAclGroup();
        retranslate();
        rescale();
    });
    m_ctrl->currentMode.watch(this, [this](const auto &) { markSelected(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { retranslate(); });
    // Without a settings store there is no language to watch, and retranslate() falls back to
    // "en".
    if (m_app)
        m_app->language.watch(this, [this](const auto &) { retranslate(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rescale(); });
}

void LinkModeDialog::_buildAclGroup()
{
    // The cards leave the layout now but are deleted later, so a rebuild that runs during a card's
    // own signal does not destroy that card under it.
    for (LinkModeRow *row : std::as_const(m_rows)) {
        m_list->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    const auto &group = m_ctrl->currentNode().acl_group;
    // A node without a group, or a group without a list, gives an empty list and so no cards.
    m_configs = group ? group->acl_config.value_or(QList<api::AclConfig>()) : QList<api::AclConfig>();
    const auto &selected = m_ctrl->currentMode().mode;
    QWidget *previous = nullptr;
    for (int i = 0; i < m_configs.size(); ++i) {
        const auto &mode = m_configs[i].mode;
        // The test of mode->id matters: if neither side had an id, the comparison alone would hold
        // and mark the card.
        const bool isSelected = mode && mode->id && selected && selected->id == mode->id;
        LinkModeRow *row = _buildRow(m_configs[i], isSelected, i);
        m_list->addWidget(row);
        m_rows.append(row);
        // Chains the cards pair by pair, 0 to 1, then 1 to 2, so Tab follows the order of the
        // list.
        if (previous)
            setTabOrder(previous, row);
        previous = row;
    }
}

LinkModeRow *LinkModeDialog::_buildRow(const api::AclConfig &config, bool selected, int index)
{
    auto *row = new LinkModeRow(config, selected, this);
    row->setObjectName(QString::fromLatin1(rowNamePrefix) + QString::number(index));
    // The handler keeps its own copy of config, so it does not depend on m_configs, which a
    // rebuild replaces.
    connect(row, &LinkModeRow::chosen, this, [this, config] { choose(config); });
    return row;
}

void LinkModeDialog::markSelected()
{
    const auto &selected = m_ctrl->currentMode().mode;
    // Goes over all cards, not just the new choice, so the mark also leaves the old one.
    for (LinkModeRow *row : std::as_const(m_rows)) {
        const auto &mode = row->config().mode;
        row->setSelected(mode && mode->id && selected && selected->id == mode->id);
    }
}

void LinkModeDialog::choose(const api::AclConfig &config)
{
    // Setting currentMode can run other code through its watchers. If that destroys the dialog,
    // the guarded pointer turns null and the close is skipped.
    QPointer<LinkModeDialog> self(this);
    m_ctrl->currentMode = config;
    if (self)
        ui::Dialogs::close(this);
}

void LinkModeDialog::retranslate()
{
    m_title->setText(ui::tr(QStringLiteral("Connection Mode")));
    const QString language = m_app ? m_app->language() : QStringLiteral("en");
    for (LinkModeRow *row : std::as_const(m_rows))
        row->setLanguage(language);
}

void LinkModeDialog::rescale()
{
    const auto &units = ui::DesignUnits::instance();
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: bold;")
                               .arg(AppTheme::primary().name())
                               .arg(qRound(ui::usp(20))));
    layout()->setContentsMargins(units.wi(20), units.hi(14), units.wi(20), units.hi(16));
    layout()->setSpacing(units.hi(10));
    m_list->setSpacing(units.hi(8));
    // Cards and title share one fixed width, and the column's size constraint makes the dialog
    // follow it: 20 + 360 + 20 gives 400 design units across, margins included.
    const int width = units.wi(360);
    for (LinkModeRow *row : std::as_const(m_rows)) {
        row->rescale();
        row->setFixedWidth(width);
    }
    m_title->setFixedWidth(width);
}

} // namespace larkvale
