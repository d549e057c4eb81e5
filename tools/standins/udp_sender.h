#pragma once
// A UDP socket aimed at one address, for best-effort datagrams.

#include <memory>
#include <string>
#include <string_view>

namespace larkvale::standins {

class UdpSender {
public:
    // Null when the address does not resolve or no socket can be made.
    static std::unique_ptr<UdpSender> open(const std::string &host, const std::string &port);
    ~UdpSender();
    UdpSender(const UdpSender &) = delete;
    UdpSender &operator=(const UdpSender &) = delete;

    // Never blocks; nobody listening is fine.
    void send(std::string_view payload);

private:
    struct Socket;
    explicit UdpSender(std::unique_ptr<Socket> socket);
    std::unique_ptr<Socket> m_socket;
};

} // namespace larkvale::standins
