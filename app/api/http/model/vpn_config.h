#pragma once
// Tunnel parameters of one node, as decrypted from the service's answer.

#include "app/api/vpn/over_tls_settings.h"

#include <QString>

#include "app/utils/json_fields.h"

#include <optional>

namespace larkvale::api {

struct VpnConfig {
    std::optional<QString> hostname;
    std::optional<qint64> port;
    std::optional<QString> password;
    std::optional<QString> method;
    std::optional<QString> protocol;
    std::optional<QString> obfs;
    std::optional<larkvale::OverTlsSettings> over_tls_settings;

    static VpnConfig fromJson(const Json &json);
    Json toJson() const;
};

} // namespace larkvale::api
