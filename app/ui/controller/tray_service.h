#pragma once
// The tray icon and the main window's close: the icon toggles the window, and closing asks before exiting.

#include "platform/state/controller.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace larkvale {

class VpnApi;

class TrayService : public state::Controller {
    Q_OBJECT
public:
    // The bridge asks the host to exit.
    explicit TrayService(VpnApi *vpnApi, QObject *parent = nullptr);

    // Installs without start-up waiting for it.
    void onInit() override;
    void onClose() override;

    // Sets the icon, listens to the tray and the window, and keeps the window from closing unasked.
    QCoro::Task<void> install();
    // Stops listening and removes the icon.
    QCoro::Task<void> uninstall();

    // Left button on the icon: restores a minimised window, minimises a shown one.
    void onTrayIconMouseDown();
    void onWindowMinimize();
    void onWindowRestore();
    // The user closed the window: asks, and on Yes hides it, removes the icon and has the host exit.
    void onWindowClose();

    bool installed() const { return m_installed; }

private:
    QCoro::Task<void> exit();
    void stopListening();

    VpnApi *m_vpnApi;
    bool m_installed = false;
    int m_trayWatch = -1;
    int m_closeWatch = -1;
    int m_minimizeWatch = -1;
    int m_restoreWatch = -1;
};

} // namespace larkvale
