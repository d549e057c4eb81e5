#pragma once
// The packet mark that keeps the proxy's own traffic out of the tunnel. The adapter routes every unmarked packet
// into itself; the proxy, ss-local and its plugin mark their sockets towards the server and direct destinations.

#include <sys/socket.h>

namespace larkvale::proxy {

constexpr int kBypassMark = 0x4c42;

// Best effort: marking needs administrator rights, and without them there is no adapter to stay out of.
inline void markBypass(int fd)
{
    const int mark = kBypassMark;
    (void)::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
}

} // namespace larkvale::proxy
