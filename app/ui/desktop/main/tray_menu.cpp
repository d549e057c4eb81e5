/*
 * Keeps the tray icon, its tooltip, its menu and the desktop notifications in step with the link
 * controller. The constructor builds the menu entries once and subscribes to the controller's
 * values. A change then runs refresh(), which rewrites texts, enabled state and icon from the
 * current values, while new statistics touch the tooltip alone. Health changes go through
 * onHealth(), which refreshes first and then decides whether to notify. Clicks are handed to the
 * callbacks in Options.
 */
#include "app/ui/desktop/main/tray_menu.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/format/note_convert.h"
#include "app/ui/widget/link_button.h"
#include "app/utils/asset_utils.h"
#include "app/utils/convert_utils.h"
#include "platform/state/required.h"
#include "platform/ui/translator.h"
#include "platform/ui/tray_manager.h"
#include "platform/ui/window_manager.h"

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QWidget>

namespace larkvale {

namespace {

// The app's icon without its colour, for a tunnel that is not proven to carry traffic.
QIcon greyed(const QIcon &icon)
{
    // Each size the icon offers gets its own grey copy, so the tray can still pick a fitting one.
    // An icon without sizes gives an empty icon.
    QIcon grey;
    for (const QSize &size : icon.availableSizes()) {
        // ARGB32 holds a pixel as one QRgb with unmultiplied alpha, which the cast of the scan
        // line and qGray() below rely on.
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int g = qGray(line[x]);
                // Alpha drops to three quarters in whole numbers: 255 becomes 765 / 4 = 191, and a
                // clear pixel stays at 0.
                line[x] = qRgba(g, g, g, qAlpha(line[x]) * 3 / 4);
            }
        }
        grey.addPixmap(QPixmap::fromImage(image));
    }
    return grey;
}

qint64 steadyMs()
{
    // Started by the first call, which therefore returns about 0. As 0 is a real time here,
    // m_tipShownMs marks "not shown yet" with -1.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

QAction *entry(QMenu *menu, const char *name, bool enabled)
{
    // The menu owns the action. It starts without a text because refresh() sets the texts, also
    // after a change of language.
    QAction *action = menu->addAction(QString());
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

} // namespace

TrayMenu::TrayMenu(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_menu(std::make_unique<QMenu>())
{
    // Read through m_options, since the parameter has already been moved from.
    state::required(m_options.link, "the tray menu", "its link controller");
    state::required(m_options.app, "the tray menu", "the settings store");
    // updateToolTip() calls nowMs without testing it, so it has to be set before the first
    // refresh().
    if (!m_options.nowMs)
        m_options.nowMs = steadyMs;
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_status = entry(m_menu.get(), "trayStatus", false);
    m_connect = entry(m_menu.get(), "trayConnect", true);
    m_menu->addSeparator();
    m_node = entry(m_menu.get(), "trayNode", false);
    m_mode = entry(m_menu.get(), "trayMode", false);
    m_menu->addSeparator();
    m_open = entry(m_menu.get(), "trayOpen", true);
    m_quit = entry(m_menu.get(), "trayQuit", true);
    // An empty callback makes the entry do nothing; calling an empty std::function would throw.
    connect(m_connect, &QAction::triggered, this, [this] {
        if (m_options.connectPressed)
            m_options.connectPressed();
    });
    connect(m_open, &QAction::triggered, this, [this] {
        if (m_options.openWindow)
            m_options.openWindow();
    });
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_options.quit)
            m_options.quit();
    });

    m_connectedIcon = ui::TrayManager::instance().loadIcon(AssetUtils::path(QStringLiteral("images/tray_icon.ico")));
    m_disconnectedIcon = greyed(m_connectedIcon);
    // Taken before the watches start, so that onHealth() has a real earlier state to compare the
    // first report with.
    m_health = m_options.link->health();

    LinkCtrl &link = *m_options.link;
    // The texts combine several values (the status line alone uses health, attempt, status and
    // node), so a change of one of them rebuilds the whole menu.
    link.linkStatus.watch(this, [this](const LinkStatus &) { refresh(); });
    link.health.watch(this, [this](const LinkHealth &health) { onHealth(health); });
    link.reconnectAttempt.watch(this, [this](int) { refresh(); });
    link.currentNode.watch(this, [this](const auto &) { refresh(); });
    link.currentMode.watch(this, [this](const auto &) { refresh(); });
    link.statistics.watch(this, [this](const auto &) { updateToolTip(false); });
    ui::Translator::instance().localeChanged.watch(this, [this] { refresh(); });
    // The tray gets a bare pointer while m_menu keeps the ownership.
    ui::TrayManager::instance().setContextMenu(m_menu.get());
    refresh();
}

TrayMenu::~TrayMenu()
{
    // The body runs before the members are destroyed, so the tray lets go of the menu while it
    // still exists.
    ui::TrayManager::instance().setContextMenu(nullptr);
}

bool TrayMenu::windowSeen()
{
    // An open window behind another one does not count as seen, and neither does a missing window.
    const QWidget *window = ui::WindowManager::instance().window();
    return window && window->isVisible() && !window->isMinimized() && window->isActiveWindow();
}

QString TrayMenu::statusText() const
{
    const LinkCtrl &link = *m_options.link;
    // A healing text wins over the link status, so a tunnel under repair is not announced as
    // connected.
    if (const QString healing = LinkButton::healingText(link.health(), link.reconnectAttempt()); !healing.isEmpty())
        return healing;
    switch (link.shownStatus()) {
    case LinkStatus::Opening:
        return ui::tr(QStringLiteral("Connecting…"));
    case LinkStatus::Closing:
        return ui::tr(QStringLiteral("Disconnecting…"));
    case LinkStatus::Opened:
        // A node without a name in this language leaves the text ending after "Connected to ".
        return ui::tr(QStringLiteral("Connected to %1"))
            .arg(link.currentNode().nodeName(LocaleString::currentLanguage()).value_or(QString()));
    case LinkStatus::Closed:
        return ui::tr(QStringLiteral("closed"));
    case LinkStatus::Other:
        break;
    }
    return ui::tr(QStringLiteral("Status unknown"));
}

void TrayMenu::refresh()
{
    const LinkCtrl &link = *m_options.link;
    const LinkStatus shown = link.shownStatus();
    m_status->setText(statusText());
    m_connect->setText(LinkButton::actionText(shown));
    // As the page's button: a press while opening or closing does nothing, except stopping a check.
    m_connect->setEnabled(shown == LinkStatus::Closed || shown == LinkStatus::Other || shown == LinkStatus::Opened ||
                          link.health() == LinkHealth::Checking);
    const QString language = LocaleString::currentLanguage();
    const api::NodeLink &node = link.currentNode();
    QString nodeText = node.nodeName(language).value_or(ui::tr(QStringLiteral("Server Empty")));
    // A node without an id, or with an empty latency text, shows its name alone.
    if (const QString latency = NoteConvert::speedToString(node); node.node_id && !latency.isEmpty())
        nodeText += QStringLiteral(", ") + latency;
    m_node->setText(ui::tr(QStringLiteral("Node")) + QStringLiteral(": ") + nodeText);
    const api::LinkMode mode = link.currentMode().mode.value_or(api::LinkMode());
    m_mode->setText(ui::tr(QStringLiteral("Connection Mode")) + QStringLiteral(": ") +
                    mode.name(language).value_or(QString()));
    m_open->setText(ui::tr(QStringLiteral("Open Larkvale")));
    m_quit->setText(ui::tr(QStringLiteral("Quit")));
    const bool passing = link.trafficPasses();
    auto &tray = ui::TrayManager::instance();
    // The key names the picture in place, so a refresh that leaves `passing` as it was does not
    // set the icon again.
    if (tray.hasIcon()) {
        const QString key = passing ? QStringLiteral("connected") : QStringLiteral("disconnected");
        if (tray.iconKey() != key)
            tray.setIcon(passing ? m_connectedIcon : m_disconnectedIcon, key);
    }
    // A change of state has to show at once, so it skips the one-second limit.
    updateToolTip(true);
}

void TrayMenu::updateToolTip(bool force)
{
    const qint64 now = m_options.nowMs();
    // Reports come about once a second; the tooltip never changes faster than that.
    if (!force && m_tipShownMs >= 0 && now - m_tipShownMs < 1000)
        return;
    // Forced updates restart the second too. After a tooltip at 5000 ms, a report at 5400 is
    // dropped and one at 6000 goes through; nothing is queued, as the next update reads the latest
    // statistics.
    m_tipShownMs = now;
    const LinkCtrl &link = *m_options.link;
    QString text = ui::tr(QStringLiteral("Lark Vale")) + u'\n' + statusText();
    if (link.trafficPasses()) {
        const ConvertUtils convert;
        text += QStringLiteral("\n↓ %1/s  ↑ %2/s")
                    .arg(convert.formatBytes(link.statistics().rx), convert.formatBytes(link.statistics().tx));
    }
    ui::TrayManager::instance().setToolTip(text);
}

void TrayMenu::onHealth(LinkHealth health)
{
    const LinkHealth before = m_health;
    // Stored before the early return below, so the comparison stays right when notifications are
    // switched on later.
    m_health = health;
    refresh();
    if (!m_options.app->notifications() || health == before)
        return;
    const QString title = ui::tr(QStringLiteral("Lark Vale"));
    // With the window active, Checking to Passing stays silent, but NoTraffic to Passing is told,
    // since the link recovered by itself.
    if (health == LinkHealth::Passing) {
        // Told when the user did not just do it in the window: from the tray, at start, or healed.
        if (!windowSeen() || before == LinkHealth::Reconnecting || before == LinkHealth::NoTraffic)
            ui::TrayManager::instance().showMessage(title, statusText());
    } else if (before == LinkHealth::Passing &&
               (health == LinkHealth::NoTraffic || health == LinkHealth::Reconnecting)) {
        // Told on leaving Passing alone: a later step from NoTraffic to Reconnecting belongs to
        // the same loss and brings no second message.
        ui::TrayManager::instance().showMessage(title, ui::tr(QStringLiteral("The connection was lost; reconnecting")));
    }
}

} // namespace larkvale
