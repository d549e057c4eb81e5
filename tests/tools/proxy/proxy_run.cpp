/*
 * Starts lark-proxy as a child process in a temporary directory that holds its encrypted
 * configuration, and gathers what it prints. The constructor does the whole setup; if it gives up
 * before the fork, the process id stays -1 and later kill and wait calls do nothing. A reader
 * thread appends the child's output under a mutex, while the two waiting methods poll every 10 ms,
 * one for a text and one for the exit status. Two free functions read /proc to find a process's
 * children and its command line.
 */
#include "tests/tools/proxy/proxy_run.h"

#include "host/tunnel/config_encryption.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace larkvale::test {

ProxyRun::ProxyRun(const nlohmann::json &document, const std::vector<std::string> &environment)
{
    if (!m_dir.isValid() || !host::writeEncryptedConfig(document.dump(), m_dir.filePath("config")))
        return;
    // Tests and benchmarks live two levels below the build directory (tests/bin, bench).
    const char *build = std::getenv("LARKVALE_BUILD_DIR");
    const std::string program = ((build ? std::filesystem::path(build)
                                        : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path()) /
                                 "lark-proxy")
                                    .string();
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    // These pointers lead into the strings of env, so env must be complete before the loop and
    // stay untouched until the child has called execve.
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = m_dir.path();

    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program. The copies that dup2 puts on 1
    // and 2 do not carry the flag and stay open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        // The argument "config" below is relative, so the directory must change before execve.
        // _exit skips the exit handlers and buffers copied from the parent.
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        const char *argv[] = {"lark-proxy", "-c", "config", nullptr};
        ::execve(program.c_str(), const_cast<char *const *>(argv), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // With the parent's write end closed, read returns 0 once the last holder of the child's
    // copies is gone, which ends the thread.
    const int readEnd = pipeFds[0];
    m_reader = std::thread([this, readEnd] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            std::lock_guard lock(m_mutex);
            m_output.append(buffer, std::size_t(n));
        }
        ::close(readEnd);
        std::lock_guard lock(m_mutex);
        m_ended = true;
    });
}

ProxyRun::~ProxyRun()
{
    // The order matters: the reader sees the end of the pipe only after the child has died, so
    // joining first could block.
    kill();
    waitForExit();
    if (m_reader.joinable())
        m_reader.join();
}

void ProxyRun::kill()
{
    // A status other than -1 means the child was reaped, and its number may by then belong to
    // another process.
    if (m_pid > 0 && m_status == -1)
        ::kill(m_pid, SIGKILL);
}

bool ProxyRun::waitForOutput(const std::string &text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // Looked at before m_ended, so text printed just before the end still counts.
            if (m_output.find(text) != std::string::npos)
                return true;
            if (m_ended || std::chrono::steady_clock::now() > deadline)
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ProxyRun::waitForExit(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0 || m_status != -1)
        return m_status;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // This is the raw wait status: exit code 127 is stored as 32512, death by SIGKILL as 9
        // (without a core dump).
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string ProxyRun::output() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...; comm may hold spaces, so read after its closing parenthesis.
        const auto close = line.rfind(')');
        // A process that ended after the directory was listed leaves an empty line here.
        if (close == std::string::npos)
            continue;
        // Skips ") ": "42 (a b) S 7" leaves "S 7", so the state is S and the parent 7.
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z')
            children.push_back(pid_t(std::stoi(name)));
    }
    return children;
}

std::string commandLineOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The kernel separates arguments with NUL bytes, and they stay in the result.
    return text.str();
}

} // namespace larkvale::test
