#pragma once
// Objects that stay until the process ends on purpose, because detached worker threads may still reach them. They are
// listed here so that a leak checker sees an owner; nothing ever destroys them.

#include <mutex>
#include <vector>

namespace larkvale::os {

template<typename T> T *immortal(T *object)
{
    // Never destroyed either, so the list outlives every static destructor.
    static auto *mutex = new std::mutex;
    static auto *kept = new std::vector<const void *>;
    const std::lock_guard lock(*mutex);
    kept->push_back(object);
    return object;
}

} // namespace larkvale::os
