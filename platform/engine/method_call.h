#pragma once
// One call on a method channel: the method name and its arguments.

#include "platform/engine/encodable_value.h"

#include <string>

namespace larkvale::engine {

class MethodCall {
public:
    MethodCall(std::string method, EncodableValue arguments)
        : m_method(std::move(method)), m_arguments(std::move(arguments))
    {
    }

    const std::string &method() const { return m_method; }
    const EncodableValue &arguments() const { return m_arguments; }

private:
    std::string m_method;
    EncodableValue m_arguments;
};

} // namespace larkvale::engine
