#include "platform/engine/thread_gate.h"

namespace larkvale::engine {

bool ThreadGate::post(std::function<void()> work)
{
    // The lock keeps the target alive across the post; Qt drops queued calls to a context that is deleted later.
    std::lock_guard lock(m_mutex);
    if (!m_target)
        return false;
    return QMetaObject::invokeMethod(m_target, std::move(work), Qt::QueuedConnection);
}

void ThreadGate::close()
{
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

} // namespace larkvale::engine
