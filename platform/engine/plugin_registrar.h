/*
 * Ties a plug-in's name to a messenger it borrows and a list of objects it owns. Objects can be
 * added but not taken out, so they live as long as the registrar.
 */
#pragma once
// Gives one named plug-in its messenger and keeps the plug-in's objects alive.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/plugin.h"

#include <QString>

#include <memory>
#include <vector>

namespace larkvale::engine {

class PluginRegistrar {
public:
    PluginRegistrar(BinaryMessenger *messenger, QString name) : m_messenger(messenger), m_name(std::move(name)) {}
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    BinaryMessenger *messenger() const { return m_messenger; }
    const QString &name() const { return m_name; }

    void addPlugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }
    std::size_t pluginCount() const { return m_plugins.size(); }

private:
    BinaryMessenger *m_messenger;
    QString m_name;
    // Declared last and so destroyed first: the name is still intact while the plug-ins'
    // destructors run.
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

} // namespace larkvale::engine
