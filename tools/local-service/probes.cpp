/*
 * Runs UDP and TLS probe endpoints on loopback, each with its own thread and an eventfd that tells
 * it to stop. The UDP thread queues delayed replies itself, while the TLS thread only accepts and
 * hands each connection to a further thread in serve. Behaviour is shared under a mutex and copied
 * once per datagram or connection, so a change affects only later ones. Destructors signal the
 * eventfd, join the threads and only then close the descriptors.
 */
#include "probes.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace larkvale::localservice {

namespace {

using Clock = std::chrono::steady_clock;

int bindLoopback(int type, std::uint16_t &port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("probe socket: ") + std::strerror(errno));
    // The zeroed address leaves the port at 0, so the kernel picks a free one, which getsockname
    // then reads back for the caller.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || (type == SOCK_STREAM && ::listen(fd, 64) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        // Copied before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("probe bind: " + why);
    }
    port = ntohs(addr.sin_port);
    return fd;
}

int makeStopFd()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error(std::string("probe eventfd: ") + std::strerror(errno));
    return fd;
}

void signalStop(int stopFd)
{
    // Nothing reads the eventfd back, so after this one write it stays readable and wakes every
    // thread that polls it, now or later.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stopFd, &one, sizeof(one));
}

// Waits for fd to become readable; false when stopping or the time ran out (timeoutMs < 0: no limit).
bool waitReadable(int fd, int stopFd, int timeoutMs)
{
    // The stop descriptor comes first so that it can be polled alone when fd is negative. Stopping
    // wins over waiting data.
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
    const int n = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
    if (n <= 0 || (fds[0].revents & POLLIN))
        return false;
    // A hang-up or error counts as readable, so that the caller's next read reports it.
    return fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
}

// Sleeps up to ms; true when the probe is stopping.
bool stopRequested(int stopFd, int ms)
{
    pollfd fd{stopFd, POLLIN, 0};
    return ::poll(&fd, 1, ms) > 0;
}

struct SslCtxDeleter {
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};

// One self-signed key and certificate per process; the prober accepts any certificate.
SSL_CTX *serverContext()
{
    static std::once_flag once;
    static std::unique_ptr<SSL_CTX, SslCtxDeleter> ctx;
    // If the setup throws, call_once does not count it as done and the next caller tries again.
    std::call_once(once, [] {
        EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509 *cert = X509_new();
        if (!key || !cert)
            throw std::runtime_error("probe certificate: key generation failed");
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago, which tolerates a small clock difference, until seven days from
        // now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        ctx.reset(SSL_CTX_new(TLS_server_method()));
        if (!ctx || SSL_CTX_use_certificate(ctx.get(), cert) != 1 || SSL_CTX_use_PrivateKey(ctx.get(), key) != 1)
            throw std::runtime_error("probe certificate: context setup failed");
        // The context holds its own references to both objects, so the local ones can go.
        X509_free(cert);
        EVP_PKEY_free(key);
    });
    return ctx.get();
}

} // namespace

// ---- UDP echo

UdpEchoProbe::UdpEchoProbe(ProbeBehaviour behaviour) : m_behaviour(behaviour)
{
    m_fd = bindLoopback(SOCK_DGRAM, m_port);
    m_stopFd = makeStopFd();
    // Started last, since run uses both descriptors as soon as it begins.
    m_thread = std::thread([this] { run(); });
}

UdpEchoProbe::~UdpEchoProbe()
{
    signalStop(m_stopFd);
    m_thread.join();
    ::close(m_fd);
    ::close(m_stopFd);
}

void UdpEchoProbe::setBehaviour(ProbeBehaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

ProbeBehaviour UdpEchoProbe::behaviour() const
{
    std::lock_guard lock(m_mutex);
    return m_behaviour;
}

void UdpEchoProbe::run()
{
    struct Pending {
        Clock::time_point due;
        sockaddr_in peer;
        std::string data;
    };
    // Replies leave in arrival order; all share one delay, so the queue stays sorted by due time.
    std::deque<Pending> pending;
    for (;;) {
        int timeoutMs = -1;
        if (!pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - Clock::now());
            // An overdue reply gives a negative number, which poll would take as no limit; the
            // lower bound of 0 makes it return at once.
            timeoutMs = std::max<int>(0, static_cast<int>(left.count()));
        }
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
        ::poll(fds, 2, timeoutMs);
        if (fds[0].revents & POLLIN)
            return;
        if (fds[1].revents & POLLIN) {
            char buf[2048];
            sockaddr_in peer{};
            socklen_t len = sizeof(peer);
            const auto n = ::recvfrom(m_fd, buf, sizeof(buf), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&peer), &len);
            // Zero is a valid length: an empty datagram is counted and echoed too.
            if (n >= 0) {
                ++m_received;
                // The delay is fixed on arrival. A reply already in the queue still leaves if the
                // probe turns silent meanwhile.
                const ProbeBehaviour b = behaviour();
                if (!b.silent) {
                    pending.push_back(
                        {Clock::now() + std::chrono::milliseconds(b.delayMs), peer, std::string(buf, std::size_t(n))});
                }
            }
        }
        // Sends everything that is due by now; with a delay of 0 a datagram is answered in the
        // same pass that received it.
        while (!pending.empty() && pending.front().due <= Clock::now()) {
            const Pending &p = pending.front();
            ::sendto(m_fd, p.data.data(), p.data.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&p.peer),
                     sizeof(p.peer));
            pending.pop_front();
        }
    }
}

// ---- TLS handshake

TlsProbe::TlsProbe(ProbeBehaviour behaviour) : m_behaviour(behaviour)
{
    // Builds the shared context first, so a failure there throws before any descriptor is open.
    serverContext();
    m_fd = bindLoopback(SOCK_STREAM, m_port);
    m_stopFd = makeStopFd();
    m_thread = std::thread([this] { run(); });
}

TlsProbe::~TlsProbe()
{
    signalStop(m_stopFd);
    // The accept thread must end first: it alone adds to m_connections, so the list can then be
    // walked without a lock.
    m_thread.join();
    for (auto &t : m_connections)
        t.join();
    ::close(m_fd);
    ::close(m_stopFd);
}

void TlsProbe::setBehaviour(ProbeBehaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

ProbeBehaviour TlsProbe::behaviour() const
{
    std::lock_guard lock(m_mutex);
    return m_behaviour;
}

void TlsProbe::run()
{
    while (waitReadable(m_fd, m_stopFd, -1)) {
        const int conn = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        ++m_accepted;
        m_connections.emplace_back([this, conn] { serve(conn); });
    }
}

void TlsProbe::serve(int fd)
{
    const ProbeBehaviour b = behaviour();
    // A delay of 0 skips the wait. With 150 the thread waits up to 150 ms on the stop descriptor
    // and goes on to the handshake only if no stop came.
    if (b.silent || (b.delayMs > 0 && stopRequested(m_stopFd, b.delayMs))) {
        // Silent, or stopping: hold the connection without a word until the peer or the probe gives up.
        while (waitReadable(fd, m_stopFd, -1)) {
            // Incoming bytes are read and dropped, because unread data would make every wait
            // return at once.
            char buf[512];
            if (::recv(fd, buf, sizeof(buf), 0) <= 0)
                break;
        }
        ::close(fd);
        return;
    }
    // A peer that stalls mid-handshake cannot hold this thread for good.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    SSL *ssl = SSL_new(serverContext());
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        ++m_handshakes;
        // Nothing to say; wait for the peer to close.
        while (waitReadable(fd, m_stopFd, 5000)) {
            // Whatever the peer sends is discarded. Five seconds without data, a close or a stop
            // ends the wait.
            char buf[512];
            if (SSL_read(ssl, buf, sizeof(buf)) <= 0)
                break;
        }
        // Sends the closing alert once, without waiting for the peer's; only a completed handshake
        // gets this far.
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    // SSL_set_fd does not pass on ownership of the socket, so it still has to be closed
    // separately.
    SSL_free(ssl);
    ::close(fd);
}

} // namespace larkvale::localservice
