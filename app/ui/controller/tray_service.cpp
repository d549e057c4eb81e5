/*
 * Ties the tray icon to the main window and turns a window close into a question. install() drops
 * any earlier watches, registers four new ones and stops the window from closing by itself;
 * stopListening() undoes the watches and the close block, and both uninstall() and onClose() go
 * through it. The watch ids and the installed flag are the state these methods share. On Yes the
 * close handler starts exit(), which hides the window, uninstalls and then calls the bridge.
 */
#include "app/ui/controller/tray_service.h"

#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/bound_task.h"
#include "app/utils/asset_utils.h"
#include "app/utils/log_utils.h"
#include "app/utils/sys_api.h"
#include "platform/state/required.h"
#include "platform/ui/translator.h"
#include "platform/ui/tray_manager.h"
#include "platform/ui/window_manager.h"

#include <QCoreApplication>
#include <QPointer>

namespace larkvale {

TrayService::TrayService(VpnApi *vpnApi, QObject *parent)
    : state::Controller(parent), m_vpnApi(state::required(vpnApi, "the tray", "the VPN bridge"))
{
}

void TrayService::onInit()
{
    startBound(this, install(), on_failure::logOnly);
}

void TrayService::onClose()
{
    // Synchronous underneath: the service is going away now.
    stopListening();
    ui::TrayManager::instance().destroy();
}

QCoro::Task<void> TrayService::install()
{
    auto &tray = ui::TrayManager::instance();
    auto &window = ui::WindowManager::instance();
    tray.setIcon(AssetUtils::path(QStringLiteral("images/tray_icon.ico")));
    // install() can run a second time: without this the new ids would overwrite the old ones, and
    // the old callbacks would stay registered with no id left to remove them.
    stopListening();
    m_trayWatch = tray.mouseDown.watch(this, [this] { onTrayIconMouseDown(); });
    m_closeWatch = window.windowClose.watch(this, [this] { onWindowClose(); });
    m_minimizeWatch = window.windowMinimize.watch(this, [this] { onWindowMinimize(); });
    m_restoreWatch = window.windowRestore.watch(this, [this] { onWindowRestore(); });
    window.setPreventClose(true);
    m_installed = true;
    co_return;
}

QCoro::Task<void> TrayService::uninstall()
{
    stopListening();
    ui::TrayManager::instance().destroy();
    co_return;
}

void TrayService::stopListening()
{
    auto &tray = ui::TrayManager::instance();
    auto &window = ui::WindowManager::instance();
    tray.mouseDown.unwatch(m_trayWatch);
    window.windowClose.unwatch(m_closeWatch);
    window.windowMinimize.unwatch(m_minimizeWatch);
    window.windowRestore.unwatch(m_restoreWatch);
    // -1 marks a field that holds no watch, as before the first install(), so a repeated call does
    // not hand back an id that was already given up.
    m_trayWatch = m_closeWatch = m_minimizeWatch = m_restoreWatch = -1;
    // With nobody left to ask, a close closes.
    window.setPreventClose(false);
    m_installed = false;
}

void TrayService::onTrayIconMouseDown()
{
    logger().d(QStringLiteral("onTrayIconMouseDown"));
    auto &window = ui::WindowManager::instance();
    if (window.isMinimized())
        window.restore();
    else
        window.minimize();
}

void TrayService::onWindowMinimize()
{
    logger().d(QStringLiteral("onWindowMinimize"));
}

void TrayService::onWindowRestore()
{
    logger().d(QStringLiteral("onWindowRestore"));
}

void TrayService::onWindowClose()
{
    logger().d(QStringLiteral("onWindowClose"));
    // The guarded pointer turns null when the service is destroyed, so it has to be taken before
    // the box opens and tested before a member is used.
    QPointer<TrayService> self(this);
    const int answer = Msgbox(ui::tr(QStringLiteral("Exit App")), ui::tr(QStringLiteral("Would you like to Exit?")),
                              msgbox::YESNO | msgbox::ICONINFORMATION);
    logger().d(QStringLiteral("onWindowClose answer %1").arg(answer));
    // The run may have ended while the box waited (the process was asked to terminate).
    if (!self || answer != msgbox::IDYES)
        return;
    startBound(this, exit(), on_failure::logOnly);
}

QCoro::Task<void> TrayService::exit()
{
    // Hidden first, so the window is off the screen while the two waits below run.
    ui::WindowManager::instance().hide();
    co_await uninstall();
    co_await m_vpnApi->exitApp(false);
}

} // namespace larkvale
