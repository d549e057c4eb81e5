#pragma once
// Operation handlers of "/v1/?op=..." by name and method; each area of the service adds its own.

#include "op_types.h"

#include <functional>
#include <map>
#include <string>

namespace larkvale::localservice {

class LocalService;

// Runs under the service's lock, so handlers may use the service's areas freely.
using OpHandler = std::function<OpResult(const OpRequest &request, LocalService &service)>;

class OpRegistry {
public:
    // method is "GET" or "POST"; one op may have a handler for each.
    void add(const std::string &op, const std::string &method, OpHandler handler);
    const OpHandler *find(const std::string &op, const std::string &method) const;
    bool knows(const std::string &op) const;

private:
    std::map<std::pair<std::string, std::string>, OpHandler> m_handlers;
};

// Calls register<Area>Ops(registry) of every <area>_ops.cpp of this directory (generated at configure time).
void registerAllOps(OpRegistry &registry);

} // namespace larkvale::localservice
