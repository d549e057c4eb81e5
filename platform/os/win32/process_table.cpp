#include "platform/os/process_table.h"

#include "platform/os/win32/process_image.h"
#include "platform/os/win32/wide_text.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace larkvale::os {

std::optional<std::vector<ProcessEntry>> ProcessTable::list()
{
    // A Toolhelp snapshot names every process by its executable's base name without opening any of them.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::vector<ProcessEntry> entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        // 0 is the idle process, not a program.
        if (entry.th32ProcessID != 0)
            entries.push_back(ProcessEntry{entry.th32ProcessID, win32::narrow(entry.szExeFile)});
    }
    ::CloseHandle(snapshot);
    // In identifier order, as on Linux, so "the last one listed" means the same everywhere.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return entries;
}

std::string ProcessTable::imageName(std::int64_t id)
{
    if (id <= 0 || id > MAXDWORD)
        return kUnknownName;
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!process)
        return kUnknownName;
    // A process that has ended keeps its identifier while handles on it remain; it has no name for us any more.
    std::string name;
    if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
        name = win32::imageBaseName(process);
    ::CloseHandle(process);
    return name.empty() ? kUnknownName : name;
}

namespace {

// Closes a handle on every path.
struct OwnedHandle {
    HANDLE handle = nullptr;
    ~OwnedHandle()
    {
        if (handle)
            ::CloseHandle(handle);
    }
};

// The user SID of a process token, as bytes; empty when it cannot be read.
std::vector<BYTE> tokenUser(HANDLE process)
{
    OwnedHandle token;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token.handle))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token.handle, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.handle, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
    if (!::IsValidSid(sid))
        return {};
    const auto *bytes = static_cast<const BYTE *>(sid);
    return {bytes, bytes + ::GetLengthSid(sid)};
}

} // namespace

bool ProcessTable::runsImage(std::int64_t id, const std::string &path)
{
    if (id <= 0 || id > MAXDWORD)
        return false;
    OwnedHandle process{::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id))};
    if (!process.handle)
        return false;
    // Both in the system's long, absolute form; file names compare without case, as the file system does.
    const std::wstring actual = win32::imagePath(process.handle);
    std::wstring expected(32768, L'\0');
    const DWORD n =
        ::GetFullPathNameW(win32::widen(path).c_str(), static_cast<DWORD>(expected.size()), expected.data(), nullptr);
    if (actual.empty() || n == 0 || n >= expected.size())
        return false;
    expected.resize(n);
    return ::CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), expected.c_str(),
                                  static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

bool ProcessTable::runsAsThisUser(std::int64_t id)
{
    if (id <= 0 || id > MAXDWORD)
        return false;
    DWORD theirSession = 0;
    DWORD ourSession = 0;
    if (!::ProcessIdToSessionId(static_cast<DWORD>(id), &theirSession) ||
        !::ProcessIdToSessionId(::GetCurrentProcessId(), &ourSession) || theirSession != ourSession)
        return false;
    OwnedHandle process{::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id))};
    if (!process.handle)
        return false;
    const auto theirs = tokenUser(process.handle);
    const auto ours = tokenUser(::GetCurrentProcess());
    return !theirs.empty() && theirs == ours;
}

} // namespace larkvale::os
