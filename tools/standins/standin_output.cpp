/*
 * Writes text straight to a file descriptor, carrying on after partial writes, and unless told
 * otherwise ignores SIGPIPE so that a closed pipe only fails the write.
 */
#include "tools/standins/standin_behaviour.h"

#include <csignal>
#include <unistd.h>

namespace larkvale::standins {

void StandinBehaviour::survivePipeClose() const
{
    if (m_keepSigpipe)
        return;
    std::signal(SIGPIPE, SIG_IGN);
}

void StandinBehaviour::say(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace larkvale::standins
