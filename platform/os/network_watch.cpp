/*
 * Listens on a netlink routing socket and turns its messages into a single delayed signal. The
 * notifier wakes the drain step when data arrives, which empties the socket and restarts a
 * one-shot timer; the timer's timeout is the changed signal. The object owns the socket, including
 * one passed in.
 */
#include "platform/os/network_watch.h"

#include <QSocketNotifier>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace larkvale::os {

NetworkWatch::NetworkWatch(QObject *parent) : NetworkWatch(openSocket(), parent)
{
}

NetworkWatch::NetworkWatch(int socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &NetworkWatch::changed);
    // Without a socket there is no notifier, so the timer is never started and the signal never
    // comes.
    if (m_socket < 0)
        return;
    m_notifier = new QSocketNotifier(qintptr(m_socket), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
}

NetworkWatch::~NetworkWatch()
{
    // The notifier watches the descriptor, so it must go before the descriptor is closed; the
    // parent would delete it only later.
    delete m_notifier;
#ifdef Q_OS_LINUX
    if (m_socket >= 0)
        ::close(m_socket);
#endif
}

int NetworkWatch::openSocket()
{
#ifdef Q_OS_LINUX
    // Non-blocking, because the drain loop reads until the socket has nothing left and would
    // otherwise hang its thread there.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    return -1;
#endif
}

void NetworkWatch::drain()
{
#ifdef Q_OS_LINUX
    // What changed does not matter here, only that something did: read everything, tell once it settles.
    char buffer[8192];
    bool any = false;
    for (;;) {
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            any = true;
            continue;
        }
        // ENOBUFS: messages were lost, which means changes too.
        if (n < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        break;
    }
    // Starting a running timer restarts it: messages at 0 and 200 ms give one signal at about 500
    // ms.
    if (any)
        m_settle.start();
#endif
}

} // namespace larkvale::os
