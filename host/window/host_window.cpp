#include "host/window/host_window.h"

#include "host/tunnel/vpn_api_plugin.h"
#include "host/window/published_plugin.h"

#include <QEvent>

namespace larkvale::host {

HostWindow::HostWindow(engine::EngineProject project, TunnelSupervisor &supervisor)
    : Win32Window(supervisor), m_project(std::move(project)), m_supervisor(supervisor)
{
}

HostWindow::~HostWindow()
{
    destroy();
}

bool HostWindow::onCreate()
{
    const QSize client = handle()->size();
    m_viewController = std::make_unique<ViewController>(client.width(), client.height(), m_project);
    engine::Engine *engine = m_viewController->engine();
    if (!engine || !m_viewController->view()) {
        m_error = m_viewController->errorString();
        return false;
    }

    // Our own plug-in first: the application's first calls go to it.
    VPNApiPlugin::Environment environment;
    environment.supervisor = &m_supervisor;
    VPNApiPlugin::registerWithRegistrar(engine->registrarForPlugin(QStringLiteral("VPNPlugin")),
                                        std::move(environment));
    PublishedPlugin::registerAll(*engine);

    setChildContent(m_viewController->view());
    if (!m_viewController->runApplication()) {
        m_error = QStringLiteral("the application failed to start");
        return false;
    }
    return true;
}

void HostWindow::onDestroy()
{
    // Shuts the application and the engine down; the plug-ins stay, worker threads may still reach them.
    m_viewController.reset();
}

bool HostWindow::handleMessage(QEvent *event)
{
    if (m_viewController && m_viewController->handleTopLevelMessage(event))
        return true;
    // Fonts are drawn by the application's widgets themselves; nothing to reload here.
    return Win32Window::handleMessage(event);
}

} // namespace larkvale::host
