#pragma once
// The engine of one view: the channel link, the plug-in registry and the loaded application.

#include "platform/engine/app_library.h"
#include "platform/engine/engine_project.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/plugin_registry.h"

#include <QString>

class QWidget;

namespace larkvale::engine {

class Engine {
public:
    explicit Engine(EngineProject project);
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    const EngineProject &project() const { return m_project; }

    // Loads the application library; false (see errorString) when it is missing or broken.
    bool start();
    const QString &errorString() const { return m_library.errorString(); }

    // The host's side of the channels.
    BinaryMessenger *messenger() { return &m_messengers.host(); }
    BinaryMessenger *appMessenger() { return &m_messengers.app(); }
    PluginRegistrar *registrarForPlugin(const QString &name) { return m_plugins->registrarForPlugin(name); }
    const PluginRegistry &plugins() const { return *m_plugins; }

    // Calls the application's entry with its side of the channels; its result (0 = started).
    int runApplication(QWidget *view);

private:
    EngineProject m_project;
    MessengerPair m_messengers;
    // Never deleted: plug-ins are reached by detached worker threads until the process ends.
    PluginRegistry *m_plugins;
    AppLibrary m_library;
};

} // namespace larkvale::engine
