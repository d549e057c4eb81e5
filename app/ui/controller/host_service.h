#pragma once
// API host failover: keeps the candidate hosts, picks the first that answers, and refreshes them from the node list.

#include "app/api/http/model/host_config.h"
#include "platform/state/controller.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace larkvale {

class VpnApi;

class SmartHostService : public state::Controller {
    Q_OBJECT
public:
    struct Options {
        // Where "host_config" lives: the settings store's application-support directory (required).
        QString dataDir;
        // The default API host name; empty: the one the HTTP clients are made with (deployment setting).
        QString apiHost;
        // Port a candidate must accept; 0: the API port the HTTP clients use.
        quint16 port = 0;
        // Makes the probe connections; null: one of its own. It must outlive this service.
        VpnApi *probe = nullptr;
    };

    // Resets the process-wide host configuration to the default API host and no candidates.
    SmartHostService();
    explicit SmartHostService(Options options);
    ~SmartHostService() override;

    // Loads the candidates, installs the failover for later requests, probes, and stores the winner first.
    // Fails with SmartHostException("No valid host ip") or the error of writing the file.
    QCoro::Task<void> initHostConfig();
    // Refreshes the candidates from the node list, keeping the host in use first. Never fails.
    QCoro::Task<void> makeHostConfig();
    // The first candidate that accepts a TCP connection within 2 s, tried one after the other.
    QCoro::Task<QString> checkIpList();
    // Puts the default API host first.
    void addDomainIps();
    // Writes the configuration, encrypted, replacing the file whole; not when the file already holds it.
    QCoro::Task<void> saveHostConfig();
    // Reads the file into the configuration (logged and kept as it was when unreadable), then addDomainIps.
    QCoro::Task<void> _loadHostConfig();

    // The configuration shared with the request interceptor.
    api::HostConfig &hostConfig() { return *m_config; }
    std::shared_ptr<api::HostConfig> sharedHostConfig() const { return m_config; }
    QString filePath() const;
    QString defaultApiHost() const { return m_apiHost; }

    bool initialized = false;
    QString fileName = QStringLiteral("host_config");

private:
    void installInterceptor();

    Options m_options;
    QString m_apiHost;
    quint16 m_port;
    std::shared_ptr<api::HostConfig> m_config;
    // The text this service last read from or wrote to the file.
    QString m_storedText;
    std::unique_ptr<VpnApi> m_ownProbe;
    VpnApi *m_probe;
};

} // namespace larkvale
