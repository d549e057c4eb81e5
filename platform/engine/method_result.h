#pragma once
// The answer to one method call; whichever of the three replies comes first counts, later ones are ignored.

#include "platform/engine/encodable_value.h"

#include <atomic>
#include <string>

namespace larkvale::engine {

class MethodResult {
public:
    virtual ~MethodResult() = default;

    // Safe from any thread.
    void success(const EncodableValue &value = {});
    void error(const std::string &code, const std::string &message = {}, const EncodableValue &details = {});
    void notImplemented();

protected:
    virtual void successImpl(const EncodableValue &value) = 0;
    virtual void errorImpl(const std::string &code, const std::string &message, const EncodableValue &details) = 0;
    virtual void notImplementedImpl() = 0;

private:
    std::atomic<bool> m_done{false};
};

} // namespace larkvale::engine
