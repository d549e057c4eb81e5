/*
 * Keeps operation handlers in a map by name and method; adding the same pair again replaces the
 * earlier handler.
 */
#include "op_registry.h"

namespace larkvale::localservice {

void OpRegistry::add(const std::string &op, const std::string &method, OpHandler handler)
{
    m_handlers[{op, method}] = std::move(handler);
}

const OpHandler *OpRegistry::find(const std::string &op, const std::string &method) const
{
    const auto it = m_handlers.find({op, method});
    // Points into the map, whose entries stay put when others are added.
    return it == m_handlers.end() ? nullptr : &it->second;
}

bool OpRegistry::knows(const std::string &op) const
{
    for (const auto &[k, h] : m_handlers) {
        if (k.first == op)
            return true;
    }
    return false;
}

} // namespace larkvale::localservice
