#pragma once
// The TLS-wrapped transport to the tunnel server, as the service hands it out.

#include <QString>

#include <nlohmann/json.hpp>

namespace larkvale {

class OverTlsSettings {
public:
    // The server domain defaults to the "over_tls_domain" deployment setting.
    OverTlsSettings();

    // All three keys are required with their exact JSON types; a missing or mistyped one throws
    // std::runtime_error naming the key.
    static OverTlsSettings fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;

    bool enable = false;
    QString serverDomain;
    QString path = QStringLiteral("/chat/");
};

} // namespace larkvale
