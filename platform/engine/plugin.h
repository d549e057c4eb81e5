#pragma once
// What the host's plug-ins are to the engine: objects the registrar keeps alive.

namespace larkvale::engine {

class Plugin {
public:
    virtual ~Plugin() = default;
};

} // namespace larkvale::engine
