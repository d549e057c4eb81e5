#pragma once
// One server node as the service lists it, plus its latency as displayed (never written to JSON).

#include "app/api/http/model/acl_group.h"

#include <QString>

#include "app/utils/json_fields.h"

#include <optional>

namespace larkvale::api {

struct NodeLink {
    // Absent: no node (an empty NodeLink stands for "no node chosen").
    std::optional<qint64> node_id;
    std::optional<QString> node_name_cn;
    std::optional<QString> node_name_en;
    // Latency probe target; a numeric address for nodes probed over UDP.
    std::optional<QString> hostname;
    // Decimal port of the latency probe, sent by the service as a JSON string.
    std::optional<QString> speed_port;
    std::optional<QString> node_icon;
    // 0 free, 1 member, 2 VIP.
    std::optional<qint64> node_type;
    // 2: probed by TLS handshake; anything else: UDP echo.
    std::optional<qint64> proto_type;
    std::optional<AclGroup> acl_group;
    // Displayed milliseconds: -1 time-out, else a third of the probe time; 0 also before any measurement.
    int latency = 0;
    // Whether `latency` is a measurement: a node answering within 2 ms reads 0 too.
    bool latencyMeasured = false;

    bool isEmpty() const { return !node_id.has_value(); }
    void setMeasuredLatency(int value)
    {
        latency = value;
        latencyMeasured = true;
    }
    void forgetLatency()
    {
        latency = 0;
        latencyMeasured = false;
    }
    // Chinese exactly when the language is "zh".
    std::optional<QString> nodeName(const QString &language) const;

    static NodeLink fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const NodeLink &) const = default;
};

} // namespace larkvale::api
