#pragma once
// The base name of a process's executable, read through a handle that keeps its identifier from being reused.

#include <windows.h>

#include <string>

namespace larkvale::os::win32 {

// UTF-8; empty when it cannot be read. The handle needs PROCESS_QUERY_LIMITED_INFORMATION.
std::string imageBaseName(HANDLE process);
// The full image path in UTF-16; empty when it cannot be read. Same rights.
std::wstring imagePath(HANDLE process);

} // namespace larkvale::os::win32
