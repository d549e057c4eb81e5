#pragma once
// A handle on a running process, ours or not, that can be waited on and ended by force.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace larkvale::os {

class ProcessHandle : public std::enable_shared_from_this<ProcessHandle> {
public:
    using Id = std::int64_t;
    // A pidfd on Linux; a process HANDLE on Windows.
    using Native = std::intptr_t;

    ProcessHandle(Native native, Id id, bool ownChild);
    ProcessHandle(const ProcessHandle &) = delete;
    ProcessHandle &operator=(const ProcessHandle &) = delete;
    ~ProcessHandle();

    // Opens the running process `id` if its executable's base name still equals `expectedName` once it is held
    // (an identifier can be reused between a listing and the open). Null when it is gone or cannot be opened.
    static std::shared_ptr<ProcessHandle> open(Id id, const std::string &expectedName);
    // Opens the running process `id` only if, once it is held, it runs exactly the executable at `expectedPath` as
    // this user: the way to adopt one of our own programs, which others can copy or rename but not become.
    static std::shared_ptr<ProcessHandle> openProgram(Id id, const std::string &expectedPath);

    Id id() const { return m_id; }
    bool ownChild() const { return m_ownChild; }
    // Non-blocking.
    bool hasEnded() const;
    // Ends the process by force; ignored when it has already ended.
    void terminate();

    // Blocks until one of the processes ends and returns its index. A null or unusable handle ends the wait at
    // once with its index.
    static std::size_t waitAny(std::span<const std::shared_ptr<ProcessHandle>> handles);

private:
    // Collects the exit status of our own child so it does not linger as a zombie.
    void reap() const;

    Native m_native;
    Id m_id;
    bool m_ownChild;
    mutable std::atomic<bool> m_reaped{false};
};

} // namespace larkvale::os
