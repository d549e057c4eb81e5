/*
 * Joins the channel pair, plug-in registry and application library. start() must succeed before
 * runApplication(), which hands the entry the application's side, the view and the arguments.
 */
#include "platform/engine/engine.h"

#include "platform/os/immortal.h"

namespace larkvale::engine {

Engine::Engine(EngineProject project)
    : m_project(std::move(project)), m_plugins(os::immortal(new PluginRegistry(&m_messengers.host())))
{
}

bool Engine::start()
{
    return m_library.load(m_project.appLibraryPath());
}

int Engine::runApplication(QWidget *view)
{
    if (!m_library.isLoaded())
        return -1;
    return m_library.run(&m_messengers.app(), view, m_project.entryArguments());
}

} // namespace larkvale::engine
