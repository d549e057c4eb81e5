#pragma once
// Sends the proxy stand-in's traffic statistics: one JSON datagram per tick to the configured "stat_address".

#include "tools/standins/udp_sender.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace larkvale::standins {

class StatSender {
public:
    // Reads "client_settings"."stat_address" ("host:port") from the decrypted configuration; without a usable one it
    // sends nothing. A "client_settings"."stat_token" string goes into every report as "token".
    explicit StatSender(const nlohmann::json &config);
    ~StatSender();
    StatSender(const StatSender &) = delete;
    StatSender &operator=(const StatSender &) = delete;

    bool enabled() const { return m_sender != nullptr; }
    // One report: the run's begin time in ms since the epoch and byte counters that grow with every call.
    void tick();
    // The payload of the next report, for checks.
    std::string nextPayload();

private:
    std::unique_ptr<UdpSender> m_sender;
    std::string m_token;
    bool m_hasToken = false;
    std::int64_t m_beginTime = 0;
    std::int64_t m_sent = 0;
    std::int64_t m_received = 0;
    std::int64_t m_ticks = 0;
};

} // namespace larkvale::standins
