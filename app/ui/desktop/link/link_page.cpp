/*
 * Ties the link and node-list controllers to the page's widgets: watchers on the controllers'
 * values call the methods that read them, and clicks go back to the controllers. updateStatus()
 * passes a change of status on to _buildInfoArea(), which picks a status view, the settings or the
 * traffic panel. The node list is an overlay that buildNoteList() makes and drops as listVisible
 * changes. The main parts are placed by hand in relayout(), which has to run again after a change
 * that alters their sizes.
 */
#include "app/ui/desktop/link/link_page.h"

#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/desktop/link/navigation_button.h"
#include "app/ui/desktop/link/traffic_stat_chart.h"
#include "app/ui/desktop/widget/status_stack.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/format/note_convert.h"
#include "app/ui/themes/app_theme.h"
#include "app/ui/widget/link_button.h"
#include "app/utils/asset_utils.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"
#include "platform/ui/picture_preload.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"

#include <QApplication>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <stdexcept>

namespace larkvale {

namespace {

QString mapFile()
{
    return AssetUtils::path(QStringLiteral("images/map.png"));
}

// The presence of an id decides, not its value.
bool hasNode(const api::NodeLink &node)
{
    return node.node_id.has_value();
}

// "Node: Tokyo, 42 ms": what the button chooses, then its title and subtitle.
QString spokenChoice(const QString &what, const NavigationButton &button)
{
    QString text = what + QStringLiteral(": ") + button.title();
    // With a missing or empty subtitle the comma goes too, leaving "Node: Tokyo".
    if (button.subtitle() && !button.subtitle()->isEmpty())
        text += QStringLiteral(", ") + *button.subtitle();
    return text;
}

} // namespace

// The constructor takes the picture under the same path, so both go through mapFile().
void LinkPage::preloadMap()
{
    ui::PicturePreload::start(mapFile());
}

LinkPage::LinkPage(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)),
      m_link(state::required(m_options.linkCtrl, "the link page", "its link controller")),
      m_nodes(state::required(m_options.nodeListCtrl, "the link page", "its node-list controller")),
      m_map(ui::PicturePreload::take(mapFile())), m_tips(new QLabel(this)), m_area(new QWidget(this)),
      m_button(new LinkButton(120, m_area)), m_info(new StatusStack(
                                                 nullptr, [this] { m_link->getDefaultNode(); }, m_area)),
      m_settings(new QWidget(m_area)), m_nodeButton(new NavigationButton(m_settings)),
      m_modeButton(new NavigationButton(m_settings)), m_modeDesc(new QLabel(m_settings)),
      m_panel(new TrafficStatChart(m_area)), m_scopeNote(new QLabel(this))
{
    setObjectName(QStringLiteral("linkPage"));
    m_tips->setObjectName(QStringLiteral("linkTips"));
    m_tips->setAlignment(Qt::AlignCenter);
    m_tips->setTextFormat(Qt::PlainText);
    m_nodeButton->setObjectName(QStringLiteral("linkNodeButton"));
    m_modeButton->setObjectName(QStringLiteral("linkModeButton"));
    m_modeDesc->setObjectName(QStringLiteral("linkModeDesc"));
    m_modeDesc->setAlignment(Qt::AlignCenter);
    m_modeDesc->setTextFormat(Qt::PlainText);
    m_scopeNote->setObjectName(QStringLiteral("linkScopeNote"));
    m_scopeNote->setAlignment(Qt::AlignCenter);
    m_scopeNote->setTextFormat(Qt::PlainText);
    m_scopeNote->setWordWrap(true);
    m_scopeNote->hide();

    auto *settings = new QVBoxLayout(m_settings);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(ui::DesignUnits::instance().hi(4));
    settings->addWidget(m_nodeButton, 0, Qt::AlignHCenter);
    settings->addWidget(m_modeButton, 0, Qt::AlignHCenter);
    settings->addWidget(m_modeDesc);

    auto *area = new QVBoxLayout(m_area);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(ui::DesignUnits::instance().hi(12));
    area->addWidget(m_button, 0, Qt::AlignHCenter);
    area->addWidget(m_info);
    // Both pages are added up front; _buildInfoArea() only switches between them and the status
    // views.
    m_info->addWidget(m_settings);
    m_info->addWidget(m_panel);

    connect(m_button, &QAbstractButton::clicked, this, &LinkPage::onLinkClick);
    connect(m_nodeButton, &QAbstractButton::clicked, this, [this] {
        // Flipping the value is all that opens or closes the list: its watcher runs
        // buildNoteList().
        m_nodes->listVisible = !m_nodes->listVisible();
        startBound(this, m_nodes->queryNodeList(), on_failure::logOnly);
    });
    connect(m_modeButton, &QAbstractButton::clicked, this, [this] {
        if (m_options.openModeDialog)
            m_options.openModeDialog();
    });

    // Each layer redraws on its own when a value it reads changes.
    m_link->freeTime.watch(this, [this](const QString &) { buildTopTips(); });
    m_link->linkStatus.watch(this, [this](const LinkStatus &) { updateStatus(); });
    m_link->health.watch(this, [this](const LinkHealth &) { updateStatus(); });
    m_link->reconnectAttempt.watch(this, [this](int) { updateStatus(); });
    m_link->defaultNodeState.watch(this, [this](const auto &) { _buildInfoArea(); });
    // The node appears on its button and in the traffic panel, so both are redrawn;
    // buildLinkInfo() returns at once while the panel is not due.
    m_link->currentNode.watch(this, [this](const auto &) {
        buildLinkSetting();
        buildLinkInfo();
    });
    m_link->currentMode.watch(this, [this](const auto &) {
        buildLinkSetting();
        buildLinkInfo();
    });
    m_link->internetAdapter.watch(this, [this](const auto &) { buildLinkInfo(); });
    m_link->statistics.watch(this, [this](const auto &) { buildLinkInfo(); });
    m_link->proxyOnly.watch(this, [this](bool) { updateScopeNote(); });
    m_nodes->listVisible.watch(this, [this](bool) { buildNoteList(); });
    // updateStatus() also renews the health text, the panel and the scope note, which all hold
    // translated words.
    ui::Translator::instance().localeChanged.watch(this, [this] {
        buildTopTips();
        buildLinkSetting();
        updateStatus();
    });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] {
        // Styles go first: the font sizes set there decide the size hints and the wrapped height
        // that relayout() reads.
        restyle();
        relayout();
    });

    m_button->setStatus(m_link->shownStatus());
    restyle();
    buildTopTips();
    buildLinkSetting();
    _buildInfoArea();
    // Opens the list straight away if listVisible is already true when the page is made.
    buildNoteList();
}

// A clock given in the options replaces the system's; both count in milliseconds, the system's
// from the epoch.
qint64 LinkPage::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentMSecsSinceEpoch();
}

bool LinkPage::needsNodeChoice() const
{
    // Both conditions must hold. Without a node but in a state other than Closed, a click still
    // reaches touchVpn().
    return !hasNode(m_link->currentNode()) && m_link->linkStatus() == LinkStatus::Closed;
}

void LinkPage::onLinkClick()
{
    if (needsNodeChoice()) {
        ui::Snackbar::show(ui::tr(QStringLiteral("Tips")), ui::tr(QStringLiteral("Please choice node")));
        // Set to true rather than flipped, so a list that is already open stays open.
        m_nodes->listVisible = true;
        startBound(this, m_nodes->queryNodeList(), on_failure::logOnly);
        return;
    }
    m_link->touchVpn();
}

void LinkPage::buildTopTips()
{
    const QString free = m_link->freeTime();
    if (free.isEmpty()) {
        m_tips->setText(ui::tr(QStringLiteral("Welcome to use")));
        return;
    }
    // The expired marker is compared as the controller gives it and translated only for display;
    // other values are shown unchanged.
    const QString shown = free == QLatin1String(LinkCtrl::expiredText) ? ui::tr(QStringLiteral("Expired")) : free;
    m_tips->setText(ui::tr(QStringLiteral("Your free time Today")) + QStringLiteral("：") + shown);
}

void LinkPage::_buildInfoArea()
{
    const auto &state = m_link->defaultNodeState();
    // The loading state comes first: until the default node has loaded, its status view shows even
    // if the tunnel is up.
    if (!state.isSuccess()) {
        m_info->showStatus(state.status());
    } else if (panelShown()) {
        // Filled before it is brought to the front, so the panel does not appear with old figures.
        buildLinkInfo();
        m_info->showContent(m_panel);
    } else {
        m_info->showContent(m_settings);
    }
    relayout();
}

void LinkPage::buildLinkSetting()
{
    const QString language = LocaleString::currentLanguage();
    const api::NodeLink &node = m_link->currentNode();
    if (hasNode(node)) {
        m_nodeButton->setIconUrl(QUrl(node.node_icon.value_or(QString())));
        m_nodeButton->setTitle(node.nodeName(language).value_or(QString()));
        m_nodeButton->setSubtitle(NoteConvert::speedToString(node), NoteConvert::speedColor(node));
    } else {
        m_nodeButton->setIconUrl(QUrl());
        m_nodeButton->setTitle(ui::tr(QStringLiteral("Server Empty")));
        m_nodeButton->setSubtitle(QString(), NoteConvert::speedColor(node));
    }
    // A missing mode becomes a default one, so the lines below need no test of their own.
    const api::LinkMode mode = m_link->currentMode().mode.value_or(api::LinkMode());
    m_modeButton->setIconUrl(QUrl(mode.icon.value_or(QString())));
    m_modeButton->setTitle(mode.name(language).value_or(QString()));
    m_modeButton->setSubtitle(std::nullopt);
    m_modeDesc->setText(hasNode(node) ? mode.desc(language).value_or(QString()) : QString());
    // A screen reader says what each button chooses and what is chosen now.
    m_nodeButton->setAccessibleName(spokenChoice(ui::tr(QStringLiteral("Node")), *m_nodeButton));
    // The spoken names come last because spokenChoice() reads the titles and subtitles back from
    // the buttons.
    m_modeButton->setAccessibleName(spokenChoice(ui::tr(QStringLiteral("Connection Mode")), *m_modeButton));
    // New texts can change the buttons' size hints, from which relayout() works out their widths.
    relayout();
}

void LinkPage::buildLinkInfo()
{
    // Built only while the tunnel is up; refreshed with every statistics report, no timer of its own.
    if (!panelShown())
        return;
    m_panel->show(m_link->currentMode(), m_link->internetAdapter(), m_link->currentNode(), m_link->statistics(), now());
}

bool LinkPage::panelShown() const
{
    // Also while healing: the user sees the tunnel they asked for and what is being done about it.
    return m_link->linkStatus() == LinkStatus::Opened || m_link->shownStatus() == LinkStatus::Opened;
}

QString LinkPage::healthText() const
{
    // Checking has its own wording only while the tunnel is open; otherwise the button's text for
    // the health and attempt number is used.
    if (m_link->health() == LinkHealth::Checking && m_link->linkStatus() == LinkStatus::Opened)
        return ui::tr(QStringLiteral("Checking the connection…"));
    return LinkButton::healingText(m_link->health(), m_link->reconnectAttempt());
}

void LinkPage::updateStatus()
{
    // One text serves both the button and the panel's note, so the two cannot disagree.
    const QString health = healthText();
    m_button->setStatus(m_link->shownStatus());
    m_button->setStateText(health);
    // The note takes the chart's tx colour while there is no traffic, and the primary colour in
    // the other health states.
    const QColor colour =
        m_link->health() == LinkHealth::NoTraffic ? QColor::fromRgba(TrafficStatChart::txColor) : AppTheme::primary();
    m_panel->setNote(health, colour);
    // A new status can change which view is due, so the choice is made again here.
    _buildInfoArea();
    updateScopeNote();
}

void LinkPage::updateScopeNote()
{
    // Never more protection than the host vouches for: said plainly while only SOCKS users are protected.
    const bool shown = m_link->linkStatus() == LinkStatus::Opened && m_link->proxyOnly();
    m_scopeNote->setText(shown
                             ? ui::tr(QStringLiteral("Proxy only: programs that use 127.0.0.1:1080 are protected")) +
                                   QLatin1Char('\n') +
                                   ui::tr(QStringLiteral("To protect the whole machine, run Larkvale as administrator"))
                             : QString());
    // The text is set even while the list covers the page, so setCovered(false) can bring the note
    // back complete.
    m_scopeNote->setVisible(shown && !m_covered);
    // The note wraps, so its height depends on the text just set.
    relayout();
}

void LinkPage::setCovered(bool covered)
{
    // The controls under the list go while it covers them, so Tab and screen readers do not reach them.
    if (m_covered == covered)
        return;
    m_covered = covered;
    m_tips->setVisible(!covered);
    m_area->setVisible(!covered);
    // The note has a condition of its own besides the cover, so it is not simply switched like the
    // two widgets above.
    updateScopeNote();
}

void LinkPage::buildNoteList()
{
    if (!m_nodes->listVisible()) {
        // Closed at once: no fade-out. Deleted later, not now: the list's own click may be what closed it.
        delete m_fade;
        // With the animation gone, its finished handler can no longer run and hide the controls
        // after the list has closed.
        m_fade = nullptr;
        // Asked before the list is hidden, since hiding a widget moves the focus out of it.
        const bool hadFocus = m_nodeList && m_nodeList->isAncestorOf(QApplication::focusWidget());
        // Shows the controls again before the focus goes back to the node button, which is one of
        // them.
        setCovered(false);
        if (m_nodeList) {
            m_nodeList->hide();
            m_nodeList->deleteLater();
        }
        // Cleared now, although the deletion comes later, so that opening again in the meantime
        // makes a new list.
        m_nodeList = nullptr;
        // Keyboard users go on from where they opened the list.
        if (hadFocus)
            m_nodeButton->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A list that is already open is kept as it is, and without a factory there is nothing to
    // open.
    if (m_nodeList || !m_options.makeNodeList)
        return;
    m_nodeList = m_options.makeNodeList(this);
    if (!m_nodeList)
        return;
    m_nodeList->setGeometry(rect());
    auto *opacity = new QGraphicsOpacityEffect(m_nodeList);
    opacity->setOpacity(0);
    m_nodeList->setGraphicsEffect(opacity);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(fadeInMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // The effect is the context object, so the connection ends when the effect is destroyed.
    connect(m_fade, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant &v) { opacity->setOpacity(v.toDouble()); });
    connect(m_fade, &QVariantAnimation::finished, m_nodeList, [this, list = m_nodeList] {
        // Fully shown: drop the effect, so the list draws directly again.
        list->setGraphicsEffect(nullptr);
        // Hidden only now, because the controls show through the list until the fade has ended.
        setCovered(true);
    });
    m_nodeList->show();
    m_nodeList->raise();
    m_nodeList->setFocus(Qt::OtherFocusReason);
    m_fade->start();
}

// isVisible() is also false while the page itself is hidden, so the result is empty then too.
QString LinkPage::scopeNote() const
{
    return m_scopeNote->isVisible() ? m_scopeNote->text() : QString();
}

// Null while a status view or the settings take the panel's place.
TrafficStatChart *LinkPage::trafficPanel() const
{
    return m_info->currentWidget() == m_panel ? m_panel : nullptr;
}

QWidget *LinkPage::infoArea() const
{
    return m_info->currentWidget();
}

QString LinkPage::tipsText() const
{
    return m_tips->text();
}

QString LinkPage::modeDescription() const
{
    return m_modeDesc->text();
}

void LinkPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_map.isNull())
        return;
    // Scaled to cover the page, centred; what does not fit is cut off.
    const QSize scaled = m_map.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // The origin is zero or negative on the side that overflows. A 200 by 100 map on a 300 by 300
    // page is scaled to 600 by 300, so x is -150 and 150 pixels are cut off at each side.
    const QPoint origin((width() - scaled.width()) / 2, (height() - scaled.height()) / 2);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(origin, scaled), m_map);
}

void LinkPage::resizeEvent(QResizeEvent *)
{
    relayout();
}

void LinkPage::relayout()
{
    const auto &units = ui::DesignUnits::instance();
    m_tips->setGeometry(0, 0, width(), units.hi(20));
    const int infoHeight = units.hi(80);
    m_info->setFixedHeight(infoHeight);
    // The 12 units match the spacing the area's layout puts between the button and the info stack.
    const int areaHeight = m_button->height() + units.hi(12) + infoHeight;
    const int areaWidth = qMin(width(), units.wi(520));
    // Centred both ways: on a page 800 pixels wide, an area of 520 starts at x = 140. On a page
    // narrower than the limit the area takes the full width.
    m_area->setGeometry((width() - areaWidth) / 2, (height() - areaHeight) / 2, areaWidth, areaHeight);
    m_scopeNote->setGeometry(m_area->x(), m_area->geometry().bottom() + units.hi(10), areaWidth,
                             m_scopeNote->heightForWidth(areaWidth));
    // At least 220 units wide, yet never wider than the area: with one pixel per unit and an area
    // of 520, a hint of 180 gives 220 and a hint of 600 gives 520.
    for (NavigationButton *b : {m_nodeButton, m_modeButton})
        b->setFixedSize(qMin(areaWidth, qMax(b->sizeHint().width(), units.wi(220))), b->sizeHint().height());
    if (m_nodeList)
        m_nodeList->setGeometry(rect());
    // The order of raising matters: the tips go above their siblings, then an open list goes above
    // the tips.
    m_tips->raise();
    if (m_nodeList)
        m_nodeList->raise();
}

void LinkPage::restyle()
{
    m_tips->setStyleSheet(
        AppTheme::sheet(QStringLiteral("#linkTips { color: @primary; background: rgba(80, 120, 219, 0.10);"
                                       " font-size: %1px; }"))
            .arg(qRound(ui::usp(12))));
    m_modeDesc->setStyleSheet(QStringLiteral("color: #7A7A7A; font-size: %1px;").arg(qRound(ui::usp(12))));
    // name() gives the colour as #rrggbb, so the alpha part of txColor is dropped.
    m_scopeNote->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                   .arg(QColor::fromRgba(TrafficStatChart::txColor).name())
                                   .arg(qRound(ui::usp(12))));
}

} // namespace larkvale
