/*
 * Resolves the destination once in open() and keeps it beside the socket, so send() needs no
 * further look-up. A sender exists only with a valid descriptor, which its destructor closes.
 */
#include "tools/standins/udp_sender.h"

#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace larkvale::standins {

struct UdpSender::Socket {
    int fd = -1;
    sockaddr_storage address{};
    socklen_t addressLength = 0;
};

UdpSender::UdpSender(std::unique_ptr<Socket> socket) : m_socket(std::move(socket))
{
}

UdpSender::~UdpSender()
{
    ::close(m_socket->fd);
}

std::unique_ptr<UdpSender> UdpSender::open(const std::string &host, const std::string &port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return nullptr;
    auto socket = std::make_unique<Socket>();
    socket->fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Only the first resolved address is used, copied because freeaddrinfo() releases the list it
    // lives in.
    std::memcpy(&socket->address, found->ai_addr, found->ai_addrlen);
    socket->addressLength = found->ai_addrlen;
    ::freeaddrinfo(found);
    // Checked before a UdpSender is built, since its destructor closes the descriptor
    // unconditionally.
    if (socket->fd < 0)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<UdpSender>(new UdpSender(std::move(socket)));
}

void UdpSender::send(std::string_view payload)
{
    (void)::sendto(m_socket->fd, payload.data(), payload.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr *>(&m_socket->address), m_socket->addressLength);
}

} // namespace larkvale::standins
