#pragma once
// Measures a node's latency by UDP echo or TLS handshake and remembers good results for ten minutes.

#include "app/api/http/model/node_link.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QHostAddress;
class QNetworkDatagram;

namespace larkvale {

// How long one attempt waits; tests shorten them, the product keeps these.
struct SpeedTestLimits {
    int udpListenMs = 1500;
    int tcpConnectMs = 2000;
    // The handshake itself is bounded too, so an endpoint that accepts and stays mute cannot hold a pass.
    int tlsHandshakeMs = 2000;
};

class SpeedTest {
public:
    using Clock = std::function<qint64()>;

    static constexpr qint64 cacheLifeMs = 600000;
    using Limits = SpeedTestLimits;

    // The run's one instance, made on first use in the current scope (platform/state/scope.h).
    static SpeedTest &instance();

    // clock: milliseconds since the Unix epoch (a seam for the cache's ten minutes).
    explicit SpeedTest(Clock clock = {}, Limits limits = {});
    // Probes still running finish without touching this object.
    virtual ~SpeedTest() { *m_alive = false; }

    // Displayed latency of the node, or -1 after two failed attempts. Throws when the node cannot be probed at all
    // (no hostname, a port that is not a decimal number, a UDP target that is not a numeric address).
    QCoro::Task<int> ping(api::NodeLink node);

    // One raw measurement in milliseconds, or -1.
    virtual QCoro::Task<int> _pingUdp(QString address, int port);
    virtual QCoro::Task<int> _pingHttps(QString host, int port);

    // Whether a datagram is the echo of our probe: the payload byte for byte, from the node's own address and port.
    static bool isEcho(const QNetworkDatagram &datagram, const QHostAddress &target, int port,
                       const QByteArray &payload);

    // A raw time of 0 to 1000 ms becomes a third of it, rounded down; anything else is a failed attempt.
    static std::optional<int> displayedLatency(qint64 measuredMs);

    // The cached (latency, stored at) for a node's key "hostname:speed_port", if any.
    std::optional<std::pair<int, qint64>> cached(const QString &key) const;
    qint64 now() const { return m_clock(); }
    const Limits &limits() const { return m_limits; }

private:
    Clock m_clock;
    Limits m_limits;
    QHash<QString, std::pair<int, qint64>> m_cache;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace larkvale
