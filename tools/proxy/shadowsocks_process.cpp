/*
 * Runs ss-local as a child process: it hands over the configuration through an inherited
 * descriptor, collects the output through a pipe and ends the child again. A positive m_pid means
 * there is a child still to be reaped, and signalling, waiting and stopping all depend on it. The
 * expected order is start, then waitReady, which reads the pipe until the caller's test accepts
 * the text, and finally stop, which the destructor also calls.
 */
#include "tools/proxy/shadowsocks_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char **environ;

namespace larkvale::proxy {

namespace {

// A fixed number lets the path "/proc/self/fd/3" be written before fork; it lies just above the
// three standard streams.
constexpr int kConfigFd = 3;

// The program's full path, looked up before fork (the child may only make async-signal-safe calls).
std::string findProgram(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char *pathVariable = std::getenv("PATH");
    const std::string path = pathVariable && *pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" the entries end at 2 and 5, then start becomes 6 and the loop stops. An empty
    // entry is skipped rather than taken as the current directory.
    while (start <= path.size()) {
        const auto end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

ShadowsocksProcess::~ShadowsocksProcess()
{
    stop();
}

bool ShadowsocksProcess::start(const std::string &program, const std::string &configJson,
                               const std::vector<std::string> &extraArguments, std::string &error, Output output,
                               const std::vector<std::string> &environment)
{
    // A memory file: ss-local opens it by path, yet it exists nowhere on disk and only our user can open it.
    Fd config(::memfd_create("ss-local.json", MFD_CLOEXEC));
    if (!config || ::write(config.get(), configJson.data(), configJson.size()) != ssize_t(configJson.size()) ||
        ::lseek(config.get(), 0, SEEK_SET) != 0) {
        error = std::string("cannot hand over the configuration: ") + std::strerror(errno);
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    Fd readEnd(pipeFds[0]);
    // The parent's copy closes when start returns. If it stayed open, the reader would never see
    // the end of the output after the child is gone.
    Fd writeEnd(pipeFds[1]);
    const std::string path = findProgram(program);
    if (path.empty()) {
        error = program + " is not installed (shadowsocks-libev)";
        return false;
    }
    const std::string configPath = "/proc/self/fd/" + std::to_string(kConfigFd);
    // These vectors hold bare pointers into strings that must live until the exec. They are filled
    // before fork because allocating in the child could hang on a lock another thread held.
    std::vector<const char *> argv{program.c_str(), "-c", configPath.c_str()};
    for (const auto &argument : extraArguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::vector<const char *> envp;
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    for (const auto &e : environment)
        envp.push_back(e.c_str());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM); // ss-local then stops its plugin too
        // If the parent died before the prctl above took effect, no signal would ever come, so the
        // child leaves by itself. Linux ties that signal to the thread that forked, so start
        // belongs on a thread that lives as long as the proxy.
        if (::getppid() != parent)
            ::_exit(127);
        // The blocked mask survives fork and exec. runProxy blocks SIGTERM before it starts
        // ss-local, so without this reset terminate would have no effect and wait would hang.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const int out = output == Output::Pipe ? writeEnd.get() : devNull;
        if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ::_exit(127);
        // A dup2 onto the same number does nothing and would leave close-on-exec set, so the flag
        // is cleared by hand; a real dup2 copy starts without it.
        if (config.get() == kConfigFd) {
            ::fcntl(kConfigFd, F_SETFD, 0);
        } else if (::dup2(config.get(), kConfigFd) < 0) {
            ::_exit(127);
        }
        ::execve(path.c_str(), const_cast<char *const *>(argv.data()), const_cast<char *const *>(envp.data()));
        ::_exit(127);
    }
    // Success here means only that the fork worked. A failed exec shows up later, as the child's
    // exit status 127 and the end of its output.
    m_pid = pid;
    m_output = std::move(readEnd);
    return true;
}

// Returns true after a time-out as well, with nothing appended; false means end of output or an
// error.
bool ShadowsocksProcess::readSome(std::string &into, int timeoutMs)
{
    pollfd p{m_output.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return ready == 0; // a time-out is not the end
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(m_output.get(), buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    into.append(buffer, std::size_t(n));
    return true;
}

bool ShadowsocksProcess::waitReady(std::chrono::milliseconds timeout, std::string &output,
                                   const std::function<bool(const std::string &)> &ready)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The whole text so far is tested each time, so a message split over two reads is still
        // found. On failure the caller keeps what was read and can show it.
        if (ready(output))
            return true;
        // Recomputed on every pass, so a child that keeps printing cannot push the deadline back.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(output, int(left.count())))
            return false;
    }
}

// Only sends the signal; the child remains to be reaped by wait.
void ShadowsocksProcess::terminate()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

// Returns the raw waitpid status, not the exit code: an exit with 127 reads as 32512. Without a
// child it returns 0 at once.
int ShadowsocksProcess::wait()
{
    int status = 0;
    if (m_pid <= 0)
        return status;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process, so it is forgotten here and a later
    // terminate cannot hit a stranger.
    m_pid = -1;
    return status;
}

void ShadowsocksProcess::stop()
{
    // Makes repeated calls harmless, such as an explicit stop followed by the destructor.
    if (m_pid <= 0)
        return;
    terminate();
    wait();
}

} // namespace larkvale::proxy
