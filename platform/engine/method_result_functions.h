/*
 * Adapts three callbacks to the MethodResult interface: the base class lets the first reply
 * through, and the matching override forwards it to its callback. The callbacks run synchronously,
 * on whichever thread gives the reply. They are stored for the life of the object, so whatever
 * they capture must stay valid that long.
 */
#pragma once
// A MethodResult made of three callbacks, for callers that want the reply of an invoked method.

#include "platform/engine/method_result.h"

#include <functional>

namespace larkvale::engine {

class MethodResultFunctions : public MethodResult {
public:
    using SuccessHandler = std::function<void(const EncodableValue &value)>;
    using ErrorHandler =
        std::function<void(const std::string &code, const std::string &message, const EncodableValue &details)>;
    using NotImplementedHandler = std::function<void()>;

    MethodResultFunctions(SuccessHandler onSuccess, ErrorHandler onError, NotImplementedHandler onNotImplemented)
        : m_onSuccess(std::move(onSuccess)), m_onError(std::move(onError)),
          m_onNotImplemented(std::move(onNotImplemented))
    {
    }

protected:
    void successImpl(const EncodableValue &value) override
    {
        // An empty callback drops this kind of reply silently, yet the reply still counts as the
        // one answer.
        if (m_onSuccess)
            m_onSuccess(value);
    }
    void errorImpl(const std::string &code, const std::string &message, const EncodableValue &details) override
    {
        if (m_onError)
            m_onError(code, message, details);
    }
    void notImplementedImpl() override
    {
        if (m_onNotImplemented)
            m_onNotImplemented();
    }

private:
    SuccessHandler m_onSuccess;
    ErrorHandler m_onError;
    NotImplementedHandler m_onNotImplemented;
};

} // namespace larkvale::engine
