/*
 * Serves a few plain HTTP routes on a listening thread and notes where requests came from. start
 * registers the routes and binds in the calling thread before it launches the listener, so a
 * non-zero port it returns is already bound. Handlers add addresses under the same mutex that
 * peers() holds while copying them.
 */
#include "plain_pages.h"

#include <httplib.h>

#include <cstring>

namespace larkvale::localservice {

PlainPages::PlainPages() : m_server(std::make_unique<httplib::Server>())
{
}

PlainPages::~PlainPages()
{
    stop();
}

int PlainPages::start(const std::string &host, int port)
{
    auto record = [this](const httplib::Request &req) {
        std::lock_guard lock(m_mutex);
        // Keeps the first 10000 addresses; later requests are answered but not listed.
        if (m_peers.size() < 10000)
            m_peers.push_back(req.remote_addr);
    };
    // The client's link check asks for "/" (with HEAD, which this answers from the same handler).
    m_server->Get("/", [record](const httplib::Request &req, httplib::Response &res) {
        record(req);
        res.set_content("ok\n", "text/plain");
    });
    m_server->Get("/page", [record](const httplib::Request &req, httplib::Response &res) {
        record(req);
        res.set_content(kPage, "text/html");
    });
    m_server->Get(R"(/bytes/(\d{1,10}))", [record](const httplib::Request &req, httplib::Response &res) {
        record(req);
        const auto total = std::stoull(req.matches[1].str());
        // Each call sends at most 65536 zero bytes and httplib calls again for the rest: 100000
        // bytes go out as 65536 and then 34464.
        res.set_content_provider(total, "application/octet-stream",
                                 [](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                     static const std::string zeros(1 << 16, '\0');
                                     (void)offset;
                                     sink.write(zeros.data(), std::min(length, zeros.size()));
                                     return true;
                                 });
    });
    m_server->Post("/sink",
                   [record](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                       record(req);
                       std::size_t received = 0;
                       // Counts the body chunk by chunk, so a large upload is never held in
                       // memory.
                       reader([&received](const char *, std::size_t n) {
                           received += n;
                           return true;
                       });
                       res.set_content(std::to_string(received), "text/plain");
                   });
    const int bound = port == 0 ? m_server->bind_to_any_port(host) : (m_server->bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        return 0;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return bound;
}

void PlainPages::stop()
{
    // There is no thread to join before a successful start or after an earlier stop, so extra
    // calls do nothing.
    if (!m_thread.joinable())
        return;
    m_server->stop();
    m_thread.join();
}

std::vector<std::string> PlainPages::peers() const
{
    std::lock_guard lock(m_mutex);
    return m_peers;
}

} // namespace larkvale::localservice
