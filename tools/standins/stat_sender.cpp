/*
 * Turns running byte totals into JSON datagrams. The constructor fixes the start time and takes
 * the token and destination from the configuration; tick() makes up new totals and hands them to
 * report(), which derives the growth since the previous call and sends it.
 */
#include "tools/standins/stat_sender.h"

#include <chrono>

namespace larkvale::standins {

StatSender::StatSender(const nlohmann::json &config)
{
    m_beginTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The document keeps it with the local side's settings.
    const auto client = config.find("client_settings");
    if (client == config.end() || !client->is_object())
        return;
    if (const auto token = client->find("stat_token"); token != client->end() && token->is_string()) {
        m_token = token->get<std::string>();
        m_hasToken = true;
    }
    const auto it = client->find("stat_address");
    if (it == client->end() || !it->is_string())
        return;
    const std::string address = it->get<std::string>();
    // Splitting at the last colon keeps earlier ones in the host: "::1:9000" gives "::1" and
    // "9000".
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        return;
    m_sender = UdpSender::open(address.substr(0, colon), address.substr(colon + 1));
}

StatSender::~StatSender() = default;

void StatSender::report(std::int64_t sent, std::int64_t received)
{
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["begin_time"] = m_beginTime;
    report["t_sent_data"] = sent;
    report["t_recv_data"] = received;
    report["tx"] = sent - m_sent;
    report["rx"] = received - m_received;
    if (m_hasToken)
        report["token"] = m_token;
    // Stored only after "tx" and "rx" are computed, and even without a sender.
    m_sent = sent;
    m_received = received;
    // Nobody listening is fine: statistics are best effort. The receiver reads ASCII only.
    if (m_sender)
        m_sender->send(report.dump(-1, ' ', true));
}

void StatSender::tick()
{
    ++m_ticks;
    // From zero, the first call reports 1536 sent and 6144 received, the second 3584 and 12288.
    report(m_sent + 1024 + (m_ticks % 7) * 512, m_received + 4096 + (m_ticks % 5) * 2048);
}

} // namespace larkvale::standins
