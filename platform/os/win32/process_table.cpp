#include "platform/os/process_table.h"

#include "platform/os/win32/process_image.h"
#include "platform/os/win32/wide_text.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>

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

} // namespace larkvale::os
