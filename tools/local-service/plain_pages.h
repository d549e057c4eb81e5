#pragma once
// Plain-HTTP pages on loopback to fetch through the tunnel: a small page and bulk bytes, with the address each
// request came from, so a test can tell a connection that came through a node's server from a direct one.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace larkvale::localservice {

class PlainPages {
public:
    // GET /page: this text.
    static constexpr const char *kPage = "<!DOCTYPE html><title>Larkvale</title><p>Reached through the tunnel.</p>\n";

    PlainPages();
    ~PlainPages();
    PlainPages(const PlainPages &) = delete;
    PlainPages &operator=(const PlainPages &) = delete;

    // Listens on host:port (0: any free port) on a thread of its own; returns the port, 0 when it cannot bind.
    // GET /page, GET /bytes/<n> (n zero bytes), POST /sink (answers the number of bytes received), GET or HEAD /
    // (a short "ok", for the link check).
    int start(const std::string &host = "127.0.0.1", int port = 0);
    void stop();
    // The remote address of every request so far, in order.
    std::vector<std::string> peers() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_peers;
};

} // namespace larkvale::localservice
