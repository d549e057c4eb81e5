#pragma once
// The main window: embeds the application's view and registers the plug-ins.

#include "host/window/view_controller.h"
#include "host/window/win32_window.h"
#include "platform/engine/bridge_names.h"
#include "platform/engine/engine_project.h"

#include <QString>

#include <memory>

namespace larkvale::host {

class HostWindow : public Win32Window {
public:
    static constexpr const char *kTitle = engine::kMainWindowTitle;

    explicit HostWindow(engine::EngineProject project, TunnelSupervisor &supervisor = g_vpnApi);
    ~HostWindow() override;

    ViewController *viewController() const { return m_viewController.get(); }
    // Why the last create failed, for the user.
    const QString &errorString() const { return m_error; }

protected:
    bool handleMessage(QEvent *event) override;
    bool onCreate() override;
    void onDestroy() override;

private:
    engine::EngineProject m_project;
    TunnelSupervisor &m_supervisor;
    std::unique_ptr<ViewController> m_viewController;
    QString m_error;
};

} // namespace larkvale::host
