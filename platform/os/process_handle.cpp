#include "platform/os/process_handle.h"

#include "platform/os/proc_text.h"
#include "platform/os/process_table.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace larkvale::os {

namespace {

// glibc 2.36 knows the kernel's P_PIDFD (Linux 5.4) but does not name it.
constexpr idtype_t kPidfdIdType = static_cast<idtype_t>(3);

bool isOurChild(ProcessHandle::Id id)
{
    const auto parent = proc::parentFromStat(proc::readFile(id, "stat"));
    return parent && *parent == ::getpid();
}

bool pollEnded(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r >= 0)
            return r > 0;
        if (errno != EINTR)
            return true;
    }
}

// A handle on the process if `stillOurs` holds once it is held: from then on its identifier cannot be reused under
// us, so the check cannot be fooled by a process that ended and gave its number away.
template<typename Check> std::shared_ptr<ProcessHandle> openHeld(ProcessHandle::Id id, Check stillOurs)
{
    if (id <= 0)
        return nullptr;
    const int fd = ::pidfd_open(static_cast<pid_t>(id), 0);
    if (fd < 0)
        return nullptr;
    if (!stillOurs()) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<ProcessHandle>(fd, id, isOurChild(id));
}

} // namespace

ProcessHandle::ProcessHandle(Native native, Id id, bool ownChild) : m_native(native), m_id(id), m_ownChild(ownChild)
{
}

ProcessHandle::~ProcessHandle()
{
    const int fd = static_cast<int>(m_native);
    if (fd < 0)
        return;
    if (m_ownChild && !m_reaped) {
        reap();
        if (!m_reaped) {
            // Still running while nobody holds it any more: collect it whenever it ends.
            std::thread([fd] {
                siginfo_t info{};
                while (::waitid(kPidfdIdType, static_cast<id_t>(fd), &info, WEXITED) != 0 && errno == EINTR) {
                }
                ::close(fd);
            }).detach();
            return;
        }
    }
    ::close(fd);
}

std::shared_ptr<ProcessHandle> ProcessHandle::open(Id id, const std::string &expectedName)
{
    return openHeld(id, [&] { return ProcessTable::imageName(id) == expectedName; });
}

std::shared_ptr<ProcessHandle> ProcessHandle::openProgram(Id id, const std::string &expectedPath)
{
    return openHeld(id, [&] { return ProcessTable::runsImage(id, expectedPath) && ProcessTable::runsAsThisUser(id); });
}

bool ProcessHandle::hasEnded() const
{
    if (m_native < 0)
        return true;
    if (!pollEnded(static_cast<int>(m_native), 0))
        return false;
    reap();
    return true;
}

void ProcessHandle::terminate()
{
    if (m_native < 0)
        return;
    const int fd = static_cast<int>(m_native);
    if (::pidfd_send_signal(fd, SIGKILL, nullptr, 0) != 0)
        return; // already ended (ESRCH) or not ours to end
    if (!m_ownChild)
        return;
    // Collect our child once the kill has taken effect, without making the caller wait for it: a close must not
    // hold up the sequences that run on while the programs go down.
    if (auto self = weak_from_this().lock()) {
        std::thread([self = std::move(self), fd] {
            pollEnded(fd, -1);
            self->reap();
        }).detach();
    } else if (pollEnded(fd, 2000)) {
        reap();
    }
}

void ProcessHandle::reap() const
{
    if (!m_ownChild || m_reaped || m_native < 0)
        return;
    siginfo_t info{};
    int r;
    while ((r = ::waitid(kPidfdIdType, static_cast<id_t>(m_native), &info, WEXITED | WNOHANG)) != 0 && errno == EINTR) {
    }
    // ECHILD: someone else collected it (another handle on the same child); it is gone either way.
    if ((r == 0 && info.si_pid != 0) || (r != 0 && errno == ECHILD))
        m_reaped = true;
}

std::size_t ProcessHandle::waitAny(std::span<const std::shared_ptr<ProcessHandle>> handles)
{
    std::vector<pollfd> fds;
    fds.reserve(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (!handles[i] || handles[i]->m_native < 0)
            return i;
        fds.push_back(pollfd{static_cast<int>(handles[i]->m_native), POLLIN, 0});
    }
    if (fds.empty())
        return 0;
    for (;;) {
        const int r = ::poll(fds.data(), fds.size(), -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return 0;
        std::size_t first = fds.size();
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            handles[i]->reap();
            if (first == fds.size())
                first = i;
        }
        if (first < fds.size())
            return first;
    }
}

} // namespace larkvale::os
