#pragma once
// One traffic-statistics report of the tunnel proxy.

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace larkvale {

class Statdata {
public:
    Statdata() = default;

    // All five keys are required and must be JSON integers within 64-bit signed range; otherwise throws
    // std::runtime_error naming the key. Further keys are ignored.
    static Statdata fromJson(const nlohmann::ordered_json &json);
    // A datagram payload: one character per byte, trimmed, then parsed. Throws on anything unreadable.
    static Statdata fromDatagram(const QByteArray &payload);
    nlohmann::ordered_json toJson() const;

    void reset() { *this = Statdata(); }
    bool operator==(const Statdata &) const = default;

    std::int64_t beginTime = 0;
    std::int64_t tSentData = 0;
    std::int64_t tRecvData = 0;
    std::int64_t tx = 0;
    std::int64_t rx = 0;
};

} // namespace larkvale
