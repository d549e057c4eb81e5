#pragma once
// UTF-8 ↔ UTF-16 for the Windows backends: our interfaces speak UTF-8, the W functions of the system UTF-16.

#include <string>
#include <string_view>

namespace larkvale::os::win32 {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

} // namespace larkvale::os::win32
