#pragma once
// Thrown when bytes received on a channel are not a well-formed message.

#include <stdexcept>
#include <string>

namespace larkvale::engine {

class CodecError : public std::runtime_error {
public:
    explicit CodecError(const std::string &what) : std::runtime_error("codec: " + what) {}
};

} // namespace larkvale::engine
