#pragma once
// Latency probe endpoints on loopback: UDP echo and TLS handshake servers whose answers can be delayed or withheld.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkvale::localservice {

// How an endpoint answers: after delayMs, or (silent) never.
struct ProbeBehaviour {
    int delayMs = 0;
    bool silent = false;
};

// Sends every datagram back unchanged, delayMs after it arrived; a silent one reads and drops them.
class UdpEchoProbe {
public:
    explicit UdpEchoProbe(ProbeBehaviour behaviour = {});
    ~UdpEchoProbe();
    UdpEchoProbe(const UdpEchoProbe &) = delete;
    UdpEchoProbe &operator=(const UdpEchoProbe &) = delete;

    std::uint16_t port() const { return m_port; }
    void setBehaviour(ProbeBehaviour behaviour);
    // Datagrams received so far (also while silent).
    int received() const { return m_received.load(); }

private:
    void run();
    ProbeBehaviour behaviour() const;

    int m_fd = -1;
    int m_stopFd = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    ProbeBehaviour m_behaviour;
    std::atomic<int> m_received{0};
    std::thread m_thread;
};

// Accepts TCP connections and completes a TLS server handshake with a self-signed certificate after delayMs;
// a silent one accepts and never answers the handshake. Nothing is sent after the handshake.
class TlsProbe {
public:
    explicit TlsProbe(ProbeBehaviour behaviour = {});
    ~TlsProbe();
    TlsProbe(const TlsProbe &) = delete;
    TlsProbe &operator=(const TlsProbe &) = delete;

    std::uint16_t port() const { return m_port; }
    void setBehaviour(ProbeBehaviour behaviour);
    int accepted() const { return m_accepted.load(); }
    int handshakes() const { return m_handshakes.load(); }

private:
    void run();
    void serve(int fd);
    ProbeBehaviour behaviour() const;

    int m_fd = -1;
    int m_stopFd = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    ProbeBehaviour m_behaviour;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_handshakes{0};
    std::vector<std::thread> m_connections;
    std::thread m_thread;
};

} // namespace larkvale::localservice
