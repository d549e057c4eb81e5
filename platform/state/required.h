#pragma once
// A dependency that has to be handed in: missing, it fails where the object is made, not at its first use.

#include <stdexcept>
#include <string>

namespace larkvale::state {

template<typename T> T *required(T *given, const char *who, const char *what)
{
    if (!given)
        throw std::logic_error(std::string(who) + " needs " + what);
    return given;
}

} // namespace larkvale::state
