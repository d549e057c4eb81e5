/*
 * Finds the folder that holds the running executable, and joins a folder and a file name into one
 * path.
 */
#include "platform/os/executable_path.h"

#include "platform/os/win32/wide_text.h"

#include <windows.h>

namespace larkvale::os {

std::string ExecutablePath::directory()
{
    // Long paths exceed MAX_PATH; grow until the whole name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        // A name that was cut off gives n equal to the buffer size.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        // Sizes run 260, 520 and so on up to 33280; if even that is too small, the result is
        // empty.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : win32::narrow(path.substr(0, slash));
}

std::string ExecutablePath::filePath(const std::string &directory, const std::string &fileName)
{
    return directory + "\\" + fileName;
}

} // namespace larkvale::os
