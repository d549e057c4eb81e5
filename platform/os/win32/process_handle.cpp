#include "platform/os/process_handle.h"

#include "platform/os/process_table.h"
#include "platform/os/win32/process_image.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <vector>

namespace larkvale::os {

namespace {

HANDLE handleOf(ProcessHandle::Native native)
{
    return reinterpret_cast<HANDLE>(native);
}

bool usable(ProcessHandle::Native native)
{
    return native != 0 && handleOf(native) != INVALID_HANDLE_VALUE;
}

bool isOurChild(DWORD id)
{
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool ours = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == id) {
            ours = entry.th32ParentProcessID == ::GetCurrentProcessId();
            break;
        }
    }
    ::CloseHandle(snapshot);
    return ours;
}

// A handle on the live process if `stillOurs` holds once it is held: from then on its identifier cannot be reused
// under us, so the check cannot be fooled by a process that ended and gave its number away.
template<typename Check> std::shared_ptr<ProcessHandle> openHeld(ProcessHandle::Id id, Check stillOurs)
{
    if (id <= 0 || id > MAXDWORD)
        return nullptr;
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                         static_cast<DWORD>(id));
    if (!process)
        return nullptr;
    if (::WaitForSingleObject(process, 0) != WAIT_TIMEOUT || !stillOurs(process)) {
        ::CloseHandle(process);
        return nullptr;
    }
    return std::make_shared<ProcessHandle>(reinterpret_cast<ProcessHandle::Native>(process), id,
                                           isOurChild(static_cast<DWORD>(id)));
}

} // namespace

ProcessHandle::ProcessHandle(Native native, Id id, bool ownChild) : m_native(native), m_id(id), m_ownChild(ownChild)
{
}

ProcessHandle::~ProcessHandle()
{
    // Windows keeps no zombies: closing our handle is all the clean-up there is.
    if (usable(m_native))
        ::CloseHandle(handleOf(m_native));
}

std::shared_ptr<ProcessHandle> ProcessHandle::open(Id id, const std::string &expectedName)
{
    return openHeld(id, [&](HANDLE process) { return win32::imageBaseName(process) == expectedName; });
}

std::shared_ptr<ProcessHandle> ProcessHandle::openProgram(Id id, const std::string &expectedPath)
{
    return openHeld(
        id, [&](HANDLE) { return ProcessTable::runsImage(id, expectedPath) && ProcessTable::runsAsThisUser(id); });
}

bool ProcessHandle::hasEnded() const
{
    if (!usable(m_native))
        return true;
    return ::WaitForSingleObject(handleOf(m_native), 0) != WAIT_TIMEOUT;
}

void ProcessHandle::terminate()
{
    // Fails harmlessly when the process has already ended.
    if (usable(m_native))
        ::TerminateProcess(handleOf(m_native), 0);
}

void ProcessHandle::reap() const
{
}

std::size_t ProcessHandle::waitAny(std::span<const std::shared_ptr<ProcessHandle>> handles)
{
    std::vector<HANDLE> waitable;
    waitable.reserve(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (!handles[i] || !usable(handles[i]->m_native))
            return i;
        waitable.push_back(handleOf(handles[i]->m_native));
    }
    if (waitable.empty() || waitable.size() > MAXIMUM_WAIT_OBJECTS)
        return 0;
    const DWORD r = ::WaitForMultipleObjects(static_cast<DWORD>(waitable.size()), waitable.data(), FALSE, INFINITE);
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + waitable.size())
        return r - WAIT_OBJECT_0;
    // An unusable handle: end the wait as a missing one would.
    return 0;
}

} // namespace larkvale::os
