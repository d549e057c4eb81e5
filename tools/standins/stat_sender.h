#pragma once
// Sends the proxy's traffic statistics: one JSON datagram per report to the configured "stat_address". The real
// proxy reports the bytes it carried; the stand-in makes some up.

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
    // One report of the totals since the start; "tx" and "rx" are what they grew by since the last report.
    void report(std::int64_t sent, std::int64_t received);
    // The stand-in's report: totals that grow unevenly with every call, so a panel shows changing figures.
    void tick();

private:
    std::unique_ptr<UdpSender> m_sender;
    std::string m_token;
    bool m_hasToken = false;
    std::int64_t m_beginTime = 0;
    std::int64_t m_sent = 0;
    std::int64_t m_received = 0;
    std::int64_t m_ticks = 0; // the stand-in's
};

} // namespace larkvale::standins
