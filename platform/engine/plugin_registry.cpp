/*
 * Finds a registrar by scanning a list kept in creation order and appends a new one on a miss.
 * Each is allocated separately, so returned pointers survive growth of the vector.
 */
#include "platform/engine/plugin_registry.h"

namespace larkvale::engine {

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &name)
{
    for (const auto &registrar : m_registrars) {
        if (registrar->name() == name)
            return registrar.get();
    }
    m_registrars.push_back(std::make_unique<PluginRegistrar>(m_messenger, name));
    return m_registrars.back().get();
}

QStringList PluginRegistry::names() const
{
    QStringList names;
    for (const auto &registrar : m_registrars)
        names << registrar->name();
    return names;
}

} // namespace larkvale::engine
