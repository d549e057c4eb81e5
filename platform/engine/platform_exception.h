#pragma once
// The error a method channel call fails with when the other side replied with an error.

#include "platform/engine/encodable_value.h"

#include <stdexcept>
#include <string>

namespace larkvale::engine {

class PlatformException : public std::runtime_error {
public:
    PlatformException(std::string code, std::string message, EncodableValue details = {})
        : std::runtime_error(code + ": " + message), m_code(std::move(code)), m_message(std::move(message)),
          m_details(std::move(details))
    {
    }

    const std::string &code() const { return m_code; }
    const std::string &message() const { return m_message; }
    const EncodableValue &details() const { return m_details; }

private:
    std::string m_code;
    std::string m_message;
    EncodableValue m_details;
};

} // namespace larkvale::engine
