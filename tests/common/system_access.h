#pragma once
// The few things tests of the tunnel core do differently per system: environment variables, who may open a file,
// and the ways a test makes writing a file fail.

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <vector>
#else
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace larkvale::test {

#ifdef _WIN32

// The C runtime's copy and the process block, which children inherit.
inline void setEnv(const char *name, const std::string &value)
{
    ::_putenv_s(name, value.c_str());
    ::SetEnvironmentVariableA(name, value.c_str());
}

inline void unsetEnv(const char *name)
{
    ::_putenv_s(name, "");
    ::SetEnvironmentVariableA(name, nullptr);
}

// Whether the descriptor's DACL is protected from inheritance and has one entry only, allowing the current user.
inline bool ownerOnlyDescriptor(PSECURITY_DESCRIPTOR descriptor)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl ||
        !::GetSecurityDescriptorControl(descriptor, &control, &revision) || !(control & SE_DACL_PROTECTED) ||
        dacl->AceCount != 1)
        return false;
    void *ace = nullptr;
    if (!::GetAce(dacl, 0, &ace) || static_cast<ACE_HEADER *>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
        return false;
    auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool haveUser = size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    return haveUser && (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS &&
           ::EqualSid(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid,
                      reinterpret_cast<PSID>(&allowed->SidStart));
}

inline bool onlyOwnerCanAccess(const std::string &path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool ownerOnly = ownerOnlyDescriptor(descriptor);
    ::LocalFree(descriptor);
    return ownerOnly;
}

// Wine keeps no DACL on files: it reports one made up from the Unix mode bits, so a file's access cannot be read
// back there.
inline bool fileAccessIsEnforced()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return !(ntdll && ::GetProcAddress(ntdll, "wine_get_version"));
}

// The security descriptor in SDDL, for failure messages.
inline std::string describeAccess(const std::string &path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "no security information";
    char *text = nullptr;
    std::string out = "?";
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        out = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return out;
}

// The read-only attribute of a directory does not keep files out of it.
inline bool readOnlyDirectoriesRefuseFiles()
{
    return false;
}

// Windows has no per-process limit on file size.
class FileSizeLimit {
public:
    static bool supported() { return false; }
    explicit FileSizeLimit(unsigned long long) {}
};

#else

inline void setEnv(const char *name, const std::string &value)
{
    ::setenv(name, value.c_str(), 1);
}

inline void unsetEnv(const char *name)
{
    ::unsetenv(name);
}

// Mode 0600: read and write for the owner, nothing for group and others.
inline bool onlyOwnerCanAccess(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto perms = fs::status(path, ec).permissions();
    return !ec && (perms & fs::perms::all) == (fs::perms::owner_read | fs::perms::owner_write);
}

// The permission bits in octal, for failure messages.
inline std::string describeAccess(const std::string &path)
{
    std::error_code ec;
    const auto perms = std::filesystem::status(path, ec).permissions();
    return ec ? ec.message() : "mode " + std::to_string(static_cast<unsigned>(perms & std::filesystem::perms::all));
}

inline bool fileAccessIsEnforced()
{
    return true;
}

// Root writes into read-only directories.
inline bool readOnlyDirectoriesRefuseFiles()
{
    return ::geteuid() != 0;
}

// Files may grow to `bytes` only while this lives; a longer write fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    static bool supported() { return true; }
    explicit FileSizeLimit(unsigned long long bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

#endif

} // namespace larkvale::test
