#include "platform/os/process_launcher.h"

#include "platform/os/win32/wide_text.h"

#include <windows.h>

#include <memory>
#include <mutex>

namespace larkvale::os {

namespace {

// The attribute list that names the one handle a child may inherit; freed on every path.
class InheritList {
public:
    explicit InheritList(HANDLE handle) : m_handle(handle)
    {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_storage = std::make_unique<unsigned char[]>(size);
        auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        m_list = list;
        if (!::UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &m_handle, sizeof m_handle,
                                         nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(m_list);
            m_list = nullptr;
        }
    }
    ~InheritList()
    {
        if (m_list)
            ::DeleteProcThreadAttributeList(m_list);
    }
    InheritList(const InheritList &) = delete;
    InheritList &operator=(const InheritList &) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return m_list; }

private:
    HANDLE m_handle;
    std::unique_ptr<unsigned char[]> m_storage;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

// The write end is inheritable only while its own child is created; with a handle list that is all it takes, and
// where a system ignores the list, the lock keeps two starts from handing their children each other's pipes.
std::mutex g_inheritMutex;

} // namespace

std::shared_ptr<ProcessHandle> ProcessLauncher::start(const std::string &directory, const std::string &fileName,
                                                      std::string_view arguments, const PipeEnd &output)
{
    if (!output.valid() || fileName.empty())
        return nullptr;
    // The program is named by its full path: a bare first word would let the system search the current
    // directory and PATH, and run another program of that name when ours is missing.
    const std::wstring workingDirectory = win32::widen(directory + "\\");
    const std::wstring application = win32::widen(directory + "\\" + fileName);
    std::wstring commandLine = win32::widen(fileName + " " + std::string(arguments));
    const HANDLE out = reinterpret_cast<HANDLE>(output.native());

    InheritList inherit(out);
    if (!inherit.get())
        return nullptr;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = out;
    startup.lpAttributeList = inherit.get();
    PROCESS_INFORMATION info{};

    BOOL created = FALSE;
    {
        std::lock_guard lock(g_inheritMutex);
        if (!::SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
            return nullptr;
        created = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, workingDirectory.c_str(),
                                   &startup.StartupInfo, &info);
        ::SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
    }
    if (!created)
        return nullptr;
    ::CloseHandle(info.hThread);
    return std::make_shared<ProcessHandle>(reinterpret_cast<ProcessHandle::Native>(info.hProcess), info.dwProcessId,
                                           true);
}

} // namespace larkvale::os
