#pragma once
// Sends the proxy stand-in's traffic statistics: one JSON datagram per tick to the configured "stat_address".

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

struct sockaddr_storage;

namespace larkvale::standins {

class StatSender {
public:
    // Reads "client_settings"."stat_address" ("host:port") from the decrypted configuration; without a usable one it sends nothing.
    explicit StatSender(const nlohmann::json &config);
    ~StatSender();
    StatSender(const StatSender &) = delete;
    StatSender &operator=(const StatSender &) = delete;

    bool enabled() const { return m_socket >= 0; }
    // One report: the run's begin time in ms since the epoch and byte counters that grow with every call.
    void tick();
    // The payload of the next report, for checks.
    std::string nextPayload();

private:
    int m_socket = -1;
    sockaddr_storage *m_address = nullptr;
    unsigned m_addressLength = 0;
    std::int64_t m_beginTime = 0;
    std::int64_t m_sent = 0;
    std::int64_t m_received = 0;
    std::int64_t m_ticks = 0;
};

} // namespace larkvale::standins
