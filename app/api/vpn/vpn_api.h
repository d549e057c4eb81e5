#pragma once
// The application's end of the native tunnel plug-in: channel calls, status and statistics listeners, and the
// network probes that find the adapter reaching the Internet.

#include "app/api/vpn/link_status.h"
#include "app/api/vpn/network_adapter.h"
#include "app/api/vpn/statdata.h"

#include "platform/engine/bridge_names.h"
#include "platform/state/broadcast.h"
#include "platform/state/controller.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace larkvale::engine {
class BinaryMessenger;
class MethodChannel;
class EventChannel;
} // namespace larkvale::engine

namespace larkvale {

class StatReceiver;

class VpnApi : public state::Controller {
    Q_OBJECT
public:
    static constexpr const char *methodChannelName = engine::kVpnMethodChannel;
    static constexpr const char *eventChannelName = engine::kVpnStatusChannel;

    // The messenger is the application's end of the host's channels; it must outlive this object.
    explicit VpnApi(engine::BinaryMessenger *messenger, QObject *parent = nullptr);
    ~VpnApi() override;

    // Other when the native side answers with an error; other failures (no plug-in, wrong type) pass through.
    QCoro::Task<LinkStatus> status();
    // Whether an opened tunnel protects the whole machine through its adapter; false when only programs that use
    // the SOCKS port are (no administrator rights, or the adapter turned off), and when the host cannot say.
    QCoro::Task<bool> protectsWholeMachine();
    // The outcome arrives through the status stream; native errors are logged and swallowed.
    QCoro::Task<void> open(QString config);
    QCoro::Task<void> close();
    // The IANA time-zone name; a native error fails with std::runtime_error("error").
    QCoro::Task<QString> getTimeZone();
    QCoro::Task<void> exitApp(bool back = false);

    // Every status event goes to the callback until `context` is destroyed.
    void registerStatusNotify(QObject *context, std::function<void(const LinkStatus &)> callback);
    // Every valid statistics datagram goes to the callback until `context` is destroyed. The process has one
    // receiver, bound on the first subscription and shared by all; a taken port means no statistics.
    void registerStatNotify(QObject *context, std::function<void(const Statdata &)> callback);

    // Interfaces with their first address, loopback and link-local addresses left out.
    virtual QCoro::Task<QList<NetworkAdapter>> getNetworkAdapters();
    // One address of the probe host; throws std::runtime_error("parser <host> error") when it does not resolve.
    virtual QCoro::Task<QString> getAddressByName();
    // Whether a TCP connection from local to remote on the probe port opens within 2 s. "0.0.0.0" = any source.
    virtual QCoro::Task<bool> checkIsInternet(QString local, QString remote);
    QCoro::Task<bool> checkIsInternet(QString local, QString remote, quint16 port);
    // The first adapter whose address reaches the probe host; throws std::runtime_error with the failure text.
    QCoro::Task<NetworkAdapter> getInternetAdapter();

    // Deployment values by default ("probe_host", "probe_port"); tests point them at loopback.
    void setProbeHost(const QString &host) { m_probeHost = host; }
    void setProbePort(quint16 port) { m_probePort = port; }
    // How long checkIsInternet waits for a connection (2 s); tests shorten it.
    void setConnectLimit(std::chrono::milliseconds limit) { m_connectLimit = limit; }
    QString probeHost() const { return m_probeHost; }
    quint16 probePort() const { return m_probePort; }
    // The statistics port the proxy is told about; tests use a free one.
    void setStatPort(quint16 port) { m_statPort = port; }
    // The token the proxy of the current open puts into its statistics datagrams; others are dropped.
    void setStatToken(const QString &token);

private:
    std::unique_ptr<engine::MethodChannel> m_channel;
    std::unique_ptr<engine::EventChannel> m_events;
    state::Broadcast<LinkStatus> m_statusEvents;
    bool m_listening = false;
    state::Broadcast<Statdata> m_statEvents;
    StatReceiver *m_statReceiver = nullptr;
    QString m_statToken;
    QString m_probeHost;
    quint16 m_probePort;
    std::chrono::milliseconds m_connectLimit{2000};
    quint16 m_statPort;
};

} // namespace larkvale
