#pragma once
// The tunnel configuration document handed to the local proxy for one tunnel run.

#include "app/api/vpn/client_settings.h"
#include "app/api/vpn/over_tls_settings.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace larkvale {

class SsrConfig {
public:
    // Fresh client and over-TLS settings; a new document is made for every connect attempt.
    SsrConfig();

    // Keys in the proxy's fixed order; the constant keys are written as constants whatever the fields hold.
    nlohmann::ordered_json toJson() const;
    // The compact JSON text sent as "config".
    std::string toText() const { return toJson().dump(); }

    QString password;
    QString method;
    QString protocol;
    QString protocolParam;
    QString obfs;
    QString obfsParam;
    QString udp = QStringLiteral("true");
    int idleTimeout = 30;
    int connectTimeout = 6;
    int udpTimeout = 6;
    std::optional<ClientSettings> clientSettings;
    std::optional<OverTlsSettings> overTlsSettings;
};

} // namespace larkvale
