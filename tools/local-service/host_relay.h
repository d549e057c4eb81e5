#pragma once
// Stand-ins for node hosts on other loopback addresses: a relay that serves the API by passing TCP through to the
// service (its certificate and recorded requests stay the service's), and a host that never answers.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkvale::localservice {

// Listens on address:port and relays every connection, byte for byte, to targetAddress:targetPort.
class HostRelay {
public:
    // port 0: an ephemeral one. Throws std::runtime_error when the address cannot be bound.
    HostRelay(const std::string &address, int port, const std::string &targetAddress, int targetPort);
    ~HostRelay();
    HostRelay(const HostRelay &) = delete;
    HostRelay &operator=(const HostRelay &) = delete;

    int port() const { return m_port; }
    // Connections accepted so far.
    int accepted() const { return m_accepted.load(); }
    // Closes the listener and every relayed connection; later attempts are refused.
    void stop();

private:
    void acceptLoop();
    void relay(int client);

    int m_listenFd = -1;
    int m_stopFd = -1;
    int m_port = 0;
    std::string m_targetAddress;
    int m_targetPort = 0;
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stopped{false};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::vector<std::thread> m_relays;
};

// Listens on address:port but never completes another connection: its accept queue is kept full, so a client's
// connection attempt hangs until the client gives up (a host that drops traffic, on loopback).
class UnansweredHost {
public:
    // Throws std::runtime_error when the address cannot be bound.
    UnansweredHost(const std::string &address, int port);
    ~UnansweredHost();
    UnansweredHost(const UnansweredHost &) = delete;
    UnansweredHost &operator=(const UnansweredHost &) = delete;

    int port() const { return m_port; }

private:
    int m_listenFd = -1;
    int m_fillerFd = -1;
    int m_port = 0;
};

} // namespace larkvale::localservice
