/*
 * Runs a system tool without a shell, feeds it text on standard input and collects its standard
 * output and error together. runTool() finds the program, forks with a pipe each way, serves both
 * pipes from one poll loop, and reaps the child before returning. It blocks until the tool closes
 * its output and exits.
 */
#include "tools/tun/system_command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace larkvale::tun {

namespace {

// Searches fixed directories in order, so the caller's PATH has no influence.
std::string findTool(const std::string &tool)
{
    for (const char *dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        const std::string path = dir + tool;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

} // namespace

CommandResult runTool(const std::string &tool, const std::vector<std::string> &args, const std::string &input)
{
    CommandResult result;
    const std::string path = findTool(tool);
    if (path.empty()) {
        result.output = tool + ": not found";
        return result;
    }
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends out of the tool; the copies dup2() puts on 0, 1 and 2 do
    // not inherit the flag.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return result;
    }
    // Built before fork() so the child need not allocate memory, which could deadlock if another
    // thread held the heap lock. The pointers borrow from path and args.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    char *const env[] = {const_cast<char *>("PATH=/usr/sbin:/sbin:/usr/bin:/bin"), const_cast<char *>("LC_ALL=C"),
                         nullptr};

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(path.c_str(), argv.data(), env);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return result;
    }
    // Input is small (a ruleset), but read and write together so neither side can fill a pipe and stall.
    std::size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (::poll(fds, inFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            // Closing gives the tool its end of input. A failed write also ends the input, but
            // output is still read.
            if (n <= 0 || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            // Output beyond the limit is read and dropped so the tool can finish; the last append
            // may bring the total to 69631 bytes.
            if (result.output.size() < 65536)
                result.output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed execve() shows up as 127, death by a signal as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace larkvale::tun
