#pragma once
// Proves that traffic really passes through an opened tunnel: one connection through the proxy's SOCKS port to a
// web server, whose answer must come back within a few seconds.

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace larkvale {

class LinkCheck {
public:
    struct Target {
        QString host; // sent to the proxy as a name, so the server side resolves it
        quint16 port = 0;
    };

    LinkCheck(Target target, quint16 socksPort, std::chrono::milliseconds limit = std::chrono::seconds(5));
    virtual ~LinkCheck() = default;

    // The deployment's target (link_check_host, link_check_port) through 127.0.0.1:1080; null when the host is
    // empty: then an opened tunnel is taken at its word.
    static std::unique_ptr<LinkCheck> fromSettings();

    // True when the target's first answer bytes came back through the proxy in time; never throws.
    virtual QCoro::Task<bool> run();

    const Target &target() const { return m_target; }
    // Runs so far, for tests and the watch's benchmark.
    int runs() const { return m_runs; }

private:
    Target m_target;
    quint16 m_socksPort;
    std::chrono::milliseconds m_limit;
    int m_runs = 0;
};

} // namespace larkvale
