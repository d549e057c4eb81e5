/*
 * Tests a tunnel by sending one HTTP request through the local SOCKS proxy and judging the first
 * five bytes that come back. LinkCheck holds the target, port and limit and makes a new Probe for
 * each run. The Probe is driven by the signals of a socket and a timer and reports through a
 * promise, whose future run() awaits. Its outcomes all go through finish(), where the first one
 * decides.
 */
#include "app/api/vpn/link_check.h"

#include "app/utils/app_settings.h"
#include "app/utils/log_utils.h"

#include <QFuture>
#include <QNetworkProxy>
#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <qcoro/qcorofuture.h>

namespace larkvale {

namespace {

// One check: connect through the proxy, send a HEAD request, wait for "HTTP/". Every way it can end (an answer,
// a close, an error, the limit) ends it once.
class Probe : public QObject {
public:
    Probe(const LinkCheck::Target &target, quint16 socksPort, std::chrono::milliseconds limit) : m_target(target)
    {
        m_socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), socksPort));
        m_limit.setSingleShot(true);
        m_limit.setInterval(limit);
        connect(&m_limit, &QTimer::timeout, this, [this] { finish(false, "no answer through the tunnel in time"); });
        connect(&m_socket, &QTcpSocket::connected, this, [this] {
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                return;
            // Any web server answers a HEAD request with a few bytes and nothing more.
            m_socket.write("HEAD / HTTP/1.1\r\nHost: " + m_target.host.toUtf8() + "\r\nConnection: close\r\n\r\n");
        });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        // Reads before finishing, because bytes that arrived just ahead of the end may complete
        // the answer. If read() has settled the result, the finish() after it does nothing. The
        // disconnected handler follows the same order.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            read();
            finish(false, "through the tunnel: " + m_socket.errorString().toStdString());
        });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            read();
            finish(false, "the tunnel closed the connection without an answer");
        });
    }

    QFuture<bool> start()
    {
        // The promise is started before the connection attempt, so that even an immediate error
        // finds it ready to take a result.
        QFuture<bool> future = m_promise.future();
        m_promise.start();
        m_limit.start();
        m_socket.connectToHost(m_target.host, m_target.port);
        return future;
    }

private:
    void read()
    {
        if (m_done)
            return;
        // Asks only for the bytes still missing, since TCP may split the answer anywhere: after
        // "HT" it reads at most 3 more. Fewer than five bytes in total decide nothing yet.
        m_answer += m_socket.read(5 - m_answer.size());
        if (m_answer.size() >= 5)
            finish(m_answer.startsWith("HTTP/"), "the target's answer is not HTTP");
    }

    void finish(bool passed, const std::string &why)
    {
        if (m_done)
            return;
        // Set before the steps below, so that a nested call caused by one of them returns at once
        // and the promise gets a single result.
        m_done = true;
        if (!passed)
            logger().w(QStringLiteral("link check: ") + QString::fromStdString(why));
        m_limit.stop();
        m_promise.addResult(passed);
        m_promise.finish();
        // Comes before abort(), whose disconnected signal would otherwise run the handlers again.
        disconnect(&m_socket, nullptr, this, nullptr);
        m_socket.abort();
    }

    LinkCheck::Target m_target;
    QTcpSocket m_socket;
    QTimer m_limit;
    QPromise<bool> m_promise;
    QByteArray m_answer;
    bool m_done = false;
};

} // namespace

LinkCheck::LinkCheck(Target target, quint16 socksPort, std::chrono::milliseconds limit)
    : m_target(std::move(target)), m_socksPort(socksPort), m_limit(limit)
{
}

std::unique_ptr<LinkCheck> LinkCheck::fromSettings()
{
    const QString host = appSettings().value(QString::fromLatin1(setting_keys::linkCheckHost)).trimmed();
    const int port = appSettings().intValue(QString::fromLatin1(setting_keys::linkCheckPort), 80);
    // The range test precedes the narrowing to quint16; a port outside 1 to 65535 gives null just
    // as an empty host does.
    if (host.isEmpty() || port <= 0 || port > 65535)
        return nullptr;
    // 1080 is the listen port that ClientSettings::toJson() writes, so the two have to change
    // together.
    return std::make_unique<LinkCheck>(Target{host, quint16(port)}, quint16(1080));
}

QCoro::Task<bool> LinkCheck::run()
{
    ++m_runs;
    // Owned here, so it goes with the check however the check ends.
    const auto probe = std::make_unique<Probe>(m_target, m_socksPort, m_limit);
    QFuture<bool> outcome = probe->start();
    co_return co_await outcome;
}

} // namespace larkvale
