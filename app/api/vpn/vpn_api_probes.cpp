// VpnApi's network probes: adapter list, probe host lookup, connectivity check and the Internet adapter search.
#include "app/api/vpn/vpn_api.h"

#include "app/utils/log_utils.h"

#include <QFuture>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace larkvale {

namespace {

bool isListed(const QHostAddress &address)
{
    return !address.isNull() && !address.isLoopback() && !address.isLinkLocal();
}

} // namespace

QCoro::Task<QList<NetworkAdapter>> VpnApi::getNetworkAdapters()
{
    QList<NetworkAdapter> adapters;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        // Drops the interface whatever addresses it holds; isListed() still filters loopback
        // addresses found on other interfaces.
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        QString first;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (isListed(entry.ip())) {
                first = entry.ip().toString();
                break;
            }
        }
        // The system lists only interfaces that still have an address after the filter.
        if (first.isEmpty())
            continue;
        adapters.append(NetworkAdapter(iface.name(), first));
    }
    co_return adapters;
}

QCoro::Task<QString> VpnApi::getAddressByName()
{
    // Copied so that the error text names the host that was looked up, even if setProbeHost() is
    // called during the wait.
    const QString host = m_probeHost;
    // Shared because the lookup callback is copyable and a QPromise can only be moved. The
    // callback's copy also keeps the promise alive until the answer comes.
    auto promise = std::make_shared<QPromise<QHostInfo>>();
    QFuture<QHostInfo> future = promise->future();
    promise->start();
    QHostInfo::lookupHost(host, this, [promise](const QHostInfo &info) {
        promise->addResult(info);
        promise->finish();
    });
    const QHostInfo info = co_await future;
    const QList<QHostAddress> addresses = info.addresses();
    // The emptiness test has to precede first(), which requires a non-empty list.
    if (info.error() != QHostInfo::NoError || addresses.isEmpty() || addresses.first().isNull())
        throw std::runtime_error(QStringLiteral("parser %1 error").arg(host).toStdString());
    co_return addresses.first().toString();
}

QCoro::Task<bool> VpnApi::checkIsInternet(QString local, QString remote)
{
    // Takes the probe port as it stands at the time of the call.
    co_return co_await checkIsInternet(std::move(local), std::move(remote), m_probePort);
}

QCoro::Task<bool> VpnApi::checkIsInternet(QString local, QString remote, quint16 port)
{
    const QString head = QStringLiteral("checkLocalIp local IP: %1, remote: %2:%3").arg(local, remote).arg(port);
    // Lives in the coroutine's frame, as the timer does, so both survive the suspension and are
    // destroyed when the coroutine ends.
    QTcpSocket socket;
    QString error;
    // "0.0.0.0" means any local address: leave the choice to the system.
    if (local != QLatin1String("0.0.0.0")) {
        const QHostAddress source(local);
        // Binding fixes the source address to the one under test; port 0 lets the system choose a
        // free port. A failure here fills error, and the connection attempt is skipped.
        if (source.isNull() || !socket.bind(source, 0))
            error = source.isNull() ? QStringLiteral("Invalid local address") : socket.errorString();
    }
    if (error.isEmpty()) {
        // Settles on whichever comes first: connected, an error (a refusal is immediate) or the 2 s limit.
        auto promise = std::make_shared<QPromise<bool>>();
        QFuture<bool> settled = promise->future();
        promise->start();
        auto settle = [promise](bool ok) {
            // Just the first outcome counts. An error and the time limit can both fire before the
            // coroutine resumes, and the later one must not finish the promise again.
            if (promise->future().isFinished())
                return;
            promise->addResult(ok);
            promise->finish();
        };
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [settle] { settle(true); });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [settle] { settle(false); });
        QObject::connect(&timer, &QTimer::timeout, &socket, [settle] { settle(false); });
        // Started before connecting, so the limit also covers the name lookup when remote is a
        // host name.
        timer.start(m_connectLimit);
        socket.connectToHost(remote, port);
        const bool connected = co_await settled;
        timer.stop();
        // Cut before abort() and the socket's destruction, so nothing they emit can reach settle.
        QObject::disconnect(&socket, nullptr, nullptr, nullptr);
        if (connected) {
            logger().i(head + QStringLiteral(" true"));
            socket.abort();
            co_return true;
        }
        // A socket that has met no error still reports UnknownSocketError, which here means that
        // the time limit settled the wait. A refused connection has its own error and text.
        error = socket.error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("Connection timed out")
                                                                      : socket.errorString();
        socket.abort();
    }
    logger().i(head + u' ' + error);
    co_return false;
}

QCoro::Task<NetworkAdapter> VpnApi::getInternetAdapter()
{
    QList<NetworkAdapter> adapters;
    QString probe;
    try {
        adapters = co_await getNetworkAdapters();
        probe = co_await getAddressByName();
    } catch (const std::exception &e) {
        logger().e(QString::fromUtf8(e.what()));
        // The cause goes to the log; callers get the same text whether the adapter list or the
        // lookup failed.
        throw std::runtime_error("getInternetAdapter Error");
    }
    // One after the other: a parallel search would pick whichever answered first, not the first in order.
    for (const NetworkAdapter &adapter : adapters) {
        // With this address checkIsInternet() would not bind, and the system could connect through
        // another adapter, so success would prove nothing about this one.
        if (adapter.ipAddress == QLatin1String("0.0.0.0"))
            continue;
        // Each check ends before the next begins: with the default limit, three adapters that get
        // no answer take about 6 s.
        if (co_await checkIsInternet(adapter.ipAddress, probe))
            co_return adapter;
    }
    // Also reached when the adapter list is empty.
    throw std::runtime_error("No network adapter found for the Internet!");
}

} // namespace larkvale
