// Preloaded into ss-local and its C plugin (LD_PRELOAD): every socket they open towards the outside (an unbound one
// that connects or sends, or one bound to "any address, any port") leaves from the address in LARK_PROXY_BIND, so the
// tunnel's own traffic goes out through the physical adapter and never loops into the tunnel. Without it the proxy puts
// a relay of its own in that path, which costs a loopback hop per byte.
//
// Every network socket they open also carries the bypass mark, so that while the adapter captures the machine's
// traffic theirs still goes out directly.
//
// Kept free of the C++ library: it runs inside programs that are not ours.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "tools/proxy/bypass_mark.h"

#include <cerrno>

namespace {

sockaddr_storage g_bind;
bool g_haveBind = false;
pthread_once_t g_once = PTHREAD_ONCE_INIT;

using SocketFn = int (*)(int, int, int);
using BindFn = int (*)(int, const sockaddr *, socklen_t);
using ConnectFn = int (*)(int, const sockaddr *, socklen_t);
using SendtoFn = ssize_t (*)(int, const void *, size_t, int, const sockaddr *, socklen_t);
using SendmsgFn = ssize_t (*)(int, const msghdr *, int);
SocketFn g_socket = nullptr;
BindFn g_bindCall = nullptr;
ConnectFn g_connect = nullptr;
SendtoFn g_sendto = nullptr;
SendmsgFn g_sendmsg = nullptr;

void init()
{
    g_socket = reinterpret_cast<SocketFn>(dlsym(RTLD_NEXT, "socket"));
    g_bindCall = reinterpret_cast<BindFn>(dlsym(RTLD_NEXT, "bind"));
    g_connect = reinterpret_cast<ConnectFn>(dlsym(RTLD_NEXT, "connect"));
    g_sendto = reinterpret_cast<SendtoFn>(dlsym(RTLD_NEXT, "sendto"));
    g_sendmsg = reinterpret_cast<SendmsgFn>(dlsym(RTLD_NEXT, "sendmsg"));
    const char *text = getenv("LARK_PROXY_BIND");
    if (!text || !*text)
        return;
    memset(&g_bind, 0, sizeof g_bind);
    auto *v4 = reinterpret_cast<sockaddr_in *>(&g_bind);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&g_bind);
    if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        g_haveBind = true;
    } else if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        g_haveBind = true;
    }
}

bool isLoopback(const sockaddr *a)
{
    if (a->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(a)->sin_addr.s_addr) >> 24) == 127;
    return a->sa_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr);
}

// Binds an unbound socket that is about to reach `to`; false (errno set) when the address cannot be used, so the
// caller fails rather than slipping out another way.
bool bindFor(int fd, const sockaddr *to)
{
    pthread_once(&g_once, init);
    if (!g_haveBind || !to || to->sa_family != g_bind.ss_family)
        return true;
    // Loopback peers (ss-local's plugin, a local resolver) stay on loopback unless the bind address is one too.
    if (isLoopback(to) && !isLoopback(reinterpret_cast<const sockaddr *>(&g_bind)))
        return true;
    sockaddr_storage mine;
    socklen_t length = sizeof mine;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&mine), &length) != 0)
        return true; // not a socket: let the call itself fail
    const in_port_t port = mine.ss_family == AF_INET ? reinterpret_cast<sockaddr_in *>(&mine)->sin_port
                                                     : reinterpret_cast<sockaddr_in6 *>(&mine)->sin6_port;
    if (port != 0)
        return true; // already bound
    const socklen_t size = g_bind.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    return g_bindCall(fd, reinterpret_cast<const sockaddr *>(&g_bind), size) == 0 || errno == EINVAL;
}

// "Any address, any port": a socket about to reach out, as ss-local makes for its UDP relay.
bool isAnyAddressAnyPort(const sockaddr *a)
{
    if (a->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(a);
        return v4->sin_addr.s_addr == htonl(INADDR_ANY) && v4->sin_port == 0;
    }
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(a);
    return a->sa_family == AF_INET6 && IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) && v6->sin6_port == 0;
}

} // namespace

extern "C" {

int socket(int domain, int type, int protocol)
{
    pthread_once(&g_once, init);
    const int fd = g_socket(domain, type, protocol);
    if (fd >= 0 && (domain == AF_INET || domain == AF_INET6))
        larkvale::proxy::markBypass(fd);
    return fd;
}

int bind(int fd, const sockaddr *address, socklen_t length)
{
    pthread_once(&g_once, init);
    if (g_haveBind && address && address->sa_family == g_bind.ss_family && isAnyAddressAnyPort(address)) {
        const socklen_t size = g_bind.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        return g_bindCall(fd, reinterpret_cast<const sockaddr *>(&g_bind), size);
    }
    return g_bindCall(fd, address, length);
}

int connect(int fd, const sockaddr *to, socklen_t length)
{
    if (!bindFor(fd, to))
        return -1;
    return g_connect(fd, to, length);
}

ssize_t sendto(int fd, const void *data, size_t size, int flags, const sockaddr *to, socklen_t length)
{
    if (to && !bindFor(fd, to))
        return -1;
    pthread_once(&g_once, init);
    return g_sendto(fd, data, size, flags, to, length);
}

ssize_t sendmsg(int fd, const msghdr *message, int flags)
{
    if (message && message->msg_name && !bindFor(fd, static_cast<const sockaddr *>(message->msg_name)))
        return -1;
    pthread_once(&g_once, init);
    return g_sendmsg(fd, message, flags);
}

} // extern "C"
