/*
 * Resolves the destination once through Winsock and then sends datagrams to the stored address.
 * Each successful WSAStartup() is matched by one WSACleanup(), in open() when it fails or in the
 * destructor otherwise, so several senders can live side by side.
 */
#include "tools/standins/udp_sender.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace larkvale::standins {

struct UdpSender::Socket {
    SOCKET handle = INVALID_SOCKET;
    sockaddr_storage address{};
    int addressLength = 0;
};

UdpSender::UdpSender(std::unique_ptr<Socket> socket) : m_socket(std::move(socket))
{
}

UdpSender::~UdpSender()
{
    ::closesocket(m_socket->handle);
    ::WSACleanup();
}

std::unique_ptr<UdpSender> UdpSender::open(const std::string &host, const std::string &port)
{
    WSADATA wsa;
    // Must come first: getaddrinfo() and socket() fail until Winsock is started.
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    auto socket = std::make_unique<Socket>();
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0 && found) {
        socket->handle = ::socket(found->ai_family, SOCK_DGRAM, IPPROTO_UDP);
        std::memcpy(&socket->address, found->ai_addr, found->ai_addrlen);
        socket->addressLength = static_cast<int>(found->ai_addrlen);
        ::freeaddrinfo(found);
    }
    // The mode is set on the socket itself because send() passes no flags to sendto().
    u_long nonBlocking = 1;
    // A failed look-up also lands here, as the handle is then still INVALID_SOCKET and there is
    // nothing to close.
    if (socket->handle == INVALID_SOCKET || ::ioctlsocket(socket->handle, FIONBIO, &nonBlocking) != 0) {
        if (socket->handle != INVALID_SOCKET)
            ::closesocket(socket->handle);
        ::WSACleanup();
        return nullptr;
    }
    return std::unique_ptr<UdpSender>(new UdpSender(std::move(socket)));
}

void UdpSender::send(std::string_view payload)
{
    (void)::sendto(m_socket->handle, payload.data(), static_cast<int>(payload.size()), 0,
                   reinterpret_cast<const sockaddr *>(&m_socket->address), m_socket->addressLength);
}

} // namespace larkvale::standins
