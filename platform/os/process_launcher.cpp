#include "platform/os/process_launcher.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace larkvale::os {

namespace {

// Frees the file actions on every path.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    bool ok = posix_spawn_file_actions_init(&actions) == 0;
    ~SpawnActions()
    {
        if (ok)
            posix_spawn_file_actions_destroy(&actions);
    }
};

// Frees the spawn attributes on every path.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    bool ok = posix_spawnattr_init(&attributes) == 0;
    ~SpawnAttributes()
    {
        if (ok)
            posix_spawnattr_destroy(&attributes);
    }
};

// The child starts as a program started from a shell would: every signal at its default action and none blocked,
// whatever this process ignores (SIGPIPE, say) or the calling thread blocks.
bool defaultSignals(SpawnAttributes &sa)
{
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    return sa.ok && posix_spawnattr_setsigdefault(&sa.attributes, &all) == 0 &&
           posix_spawnattr_setsigmask(&sa.attributes, &none) == 0 &&
           posix_spawnattr_setflags(&sa.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
}

} // namespace

std::shared_ptr<ProcessHandle> ProcessLauncher::start(const std::string &directory, const std::string &fileName,
                                                      std::string_view arguments, const PipeEnd &output)
{
    if (!output.valid() || fileName.empty())
        return nullptr;
    const std::string path = (std::filesystem::path(directory) / fileName).string();

    std::vector<std::string> words = splitCommandLine(arguments);
    words.insert(words.begin(), fileName);
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    SpawnActions fa;
    if (!fa.ok)
        return nullptr;
    const int out = static_cast<int>(output.native());
    // dup2 clears close-on-exec on the copies, so only this child gets the write end, as 1 and 2.
    if (posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&fa.actions, out, STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(&fa.actions, out, STDERR_FILENO) != 0 ||
        posix_spawn_file_actions_addchdir_np(&fa.actions, directory.c_str()) != 0)
        return nullptr;

    SpawnAttributes sa;
    if (!defaultSignals(sa))
        return nullptr;

    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &fa.actions, &sa.attributes, argv.data(), environ) != 0)
        return nullptr;
    const int fd = ::pidfd_open(pid, 0);
    if (fd < 0) {
        // Without a handle we could neither watch nor end it; do not leave it running unsupervised.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return nullptr;
    }
    return std::make_shared<ProcessHandle>(fd, pid, true);
}

} // namespace larkvale::os
