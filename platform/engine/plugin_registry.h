#pragma once
// Hands out one registrar per plug-in name and remembers the order of registration.

#include "platform/engine/plugin_registrar.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace larkvale::engine {

class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger *messenger) : m_messenger(messenger) {}
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    // The same registrar for the same name.
    PluginRegistrar *registrarForPlugin(const QString &name);
    // Names in the order their registrars were first asked for.
    QStringList names() const;

private:
    BinaryMessenger *m_messenger;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
};

} // namespace larkvale::engine
