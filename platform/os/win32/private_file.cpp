#include "platform/os/private_file.h"

#include "platform/os/win32/owner_only_security.h"
#include "platform/os/win32/wide_text.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

namespace larkvale::os {

namespace {

bool writeAll(HANDLE file, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        DWORD n = 0;
        const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
        if (!::WriteFile(file, data, chunk, &n, nullptr))
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The file as it is, overwritten from its start and cut to the new length, after its DACL became ours alone.
bool overwriteInPlace(const std::wstring &target, win32::OwnerOnlySecurity &security, const unsigned char *data,
                      std::size_t size)
{
    const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = ::SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, security.acl(), nullptr) == ERROR_SUCCESS &&
              writeAll(file, data, size) && ::SetEndOfFile(file) && ::FlushFileBuffers(file);
    if (!::CloseHandle(file))
        ok = false;
    return ok;
}

} // namespace

bool PrivateFile::write(const std::string &path, const unsigned char *data, std::size_t size)
{
    win32::OwnerOnlySecurity security;
    if (!security.attributes())
        return false;
    // Written beside the target and moved over it: a reader sees the old file or the new one, never a part. The
    // move keeps the new file's own DACL.
    const std::wstring target = win32::widen(path);
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
               std::to_wstring(::GetTickCount64() + attempt) + L".tmp";
        // Others may read and write while we hold it, as they may any file of ours.
        file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, security.attributes(),
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = writeAll(file, data, size) && ::FlushFileBuffers(file);
    if (!::CloseHandle(file))
        ok = false;
    if (ok && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD moveError = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    // A program that keeps the file open the C runtime's way (the proxy, say) does not let it be replaced, but
    // lets it be written: then it is overwritten in place, no longer all or nothing.
    if (ok && (moveError == ERROR_SHARING_VIOLATION || moveError == ERROR_ACCESS_DENIED))
        return overwriteInPlace(target, security, data, size);
    return false;
}

} // namespace larkvale::os
