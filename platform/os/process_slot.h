#pragma once
// A held process handle that threads read and replace atomically; no blocking call runs under its lock.

#include "platform/os/process_handle.h"

#include <memory>
#include <mutex>

namespace larkvale::os {

class ProcessSlot {
public:
    std::shared_ptr<ProcessHandle> load() const
    {
        std::lock_guard lock(m_mutex);
        return m_handle;
    }

    // The replaced handle is released outside the lock: releasing may reap a child.
    void store(std::shared_ptr<ProcessHandle> handle) { exchange(std::move(handle)); }

    std::shared_ptr<ProcessHandle> exchange(std::shared_ptr<ProcessHandle> handle)
    {
        std::lock_guard lock(m_mutex);
        m_handle.swap(handle);
        return handle;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<ProcessHandle> m_handle;
};

} // namespace larkvale::os
