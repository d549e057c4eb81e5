#include "tools/standins/stat_sender.h"

#include <chrono>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace larkvale::standins {

StatSender::StatSender(const nlohmann::json &config)
{
    m_beginTime = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    // The document keeps it with the local side's settings.
    const auto client = config.find("client_settings");
    if (client == config.end() || !client->is_object())
        return;
    const auto it = client->find("stat_address");
    if (it == client->end() || !it->is_string())
        return;
    const std::string address = it->get<std::string>();
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        return;
    const std::string host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return;
    const int fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        m_address = new sockaddr_storage{};
        std::memcpy(m_address, found->ai_addr, found->ai_addrlen);
        m_addressLength = static_cast<unsigned>(found->ai_addrlen);
        m_socket = fd;
    }
    ::freeaddrinfo(found);
}

StatSender::~StatSender()
{
    if (m_socket >= 0)
        ::close(m_socket);
    delete m_address;
}

std::string StatSender::nextPayload()
{
    // Some made-up traffic: uneven, so a panel shows changing figures.
    ++m_ticks;
    const std::int64_t tx = 1024 + (m_ticks % 7) * 512;
    const std::int64_t rx = 4096 + (m_ticks % 5) * 2048;
    m_sent += tx;
    m_received += rx;
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["begin_time"] = m_beginTime;
    report["t_sent_data"] = m_sent;
    report["t_recv_data"] = m_received;
    report["tx"] = tx;
    report["rx"] = rx;
    return report.dump();
}

void StatSender::tick()
{
    if (m_socket < 0)
        return;
    const std::string payload = nextPayload();
    // Nobody listening is fine: statistics are best effort.
    (void)::sendto(m_socket, payload.data(), payload.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr *>(m_address), m_addressLength);
}

} // namespace larkvale::standins
