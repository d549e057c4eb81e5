/*
 * Each reply swaps m_done to true and goes on only if it was false before, so among racing threads
 * just one reaches an Impl method.
 */
#include "platform/engine/method_result.h"

namespace larkvale::engine {

void MethodResult::success(const EncodableValue &value)
{
    if (!m_done.exchange(true))
        successImpl(value);
}

void MethodResult::error(const std::string &code, const std::string &message, const EncodableValue &details)
{
    if (!m_done.exchange(true))
        errorImpl(code, message, details);
}

void MethodResult::notImplemented()
{
    if (!m_done.exchange(true))
        notImplementedImpl();
}

} // namespace larkvale::engine
