#include "platform/os/win32/process_image.h"

#include "platform/os/win32/wide_text.h"

namespace larkvale::os::win32 {

std::wstring imagePath(HANDLE process)
{
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(process, 0, path.data(), &size))
        return {};
    path.resize(size);
    return path;
}

std::string imageBaseName(HANDLE process)
{
    // The full image path rather than the first module's name: it needs fewer rights, so elevated and protected
    // processes still show their names.
    const std::wstring path = imagePath(process);
    if (path.empty())
        return {};
    const auto slash = path.find_last_of(L"\\/");
    return narrow(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

} // namespace larkvale::os::win32
