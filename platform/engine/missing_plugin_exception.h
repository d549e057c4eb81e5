#pragma once
// The error a method channel call fails with when nobody implements the method on the other side.

#include <stdexcept>
#include <string>

namespace larkvale::engine {

class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const std::string &channel, const std::string &method)
        : std::runtime_error("No implementation found for method " + method + " on channel " + channel)
    {
    }
};

} // namespace larkvale::engine
