// The latency probe's echo: any datagram from anyone arrives at its socket. Only our own payload, byte for byte, from
// the node's address (in either IPv4 form) and port counts; the node's address text itself is read too.
// Input: a mode byte, the send time (8 bytes), the sender's address (16 bytes) and port (2), the node's port (2),
// then the datagram (or the node's address text).
#include "tests/fuzz/fuzz_check.h"

#include "app/api/vpn/speed_test.h"

#include <QHostAddress>
#include <QNetworkDatagram>

#include <cstring>
#include <optional>

using larkvale::SpeedTest;

namespace {

struct Reader {
    const std::uint8_t *data;
    std::size_t size;

    template<typename T> T take()
    {
        T value{};
        const std::size_t n = std::min(size, sizeof value);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

QHostAddress addressOf(std::uint8_t kind, const Q_IPV6ADDR &bytes)
{
    switch (kind % 4) {
    case 0: {
        quint32 v4 = 0;
        std::memcpy(&v4, &bytes, sizeof v4);
        return QHostAddress(v4);
    }
    case 1: {
        // The same IPv4 address as an IPv6 socket reports it.
        Q_IPV6ADDR mapped{};
        mapped[10] = mapped[11] = 0xff;
        quint32 v4 = 0;
        std::memcpy(&v4, &bytes, sizeof v4);
        for (int i = 0; i < 4; ++i)
            mapped[12 + i] = quint8(v4 >> (24 - 8 * i));
        return QHostAddress(mapped);
    }
    default:
        return QHostAddress(bytes);
    }
}

// The IPv4 address a host stands for, if it is one: plain, or mapped into IPv6 (::ffff:a.b.c.d) as a dual-stack
// socket reports it. The unspecified address stands for no host.
std::optional<quint32> ipv4Of(const QHostAddress &a)
{
    if (a.protocol() == QAbstractSocket::IPv4Protocol)
        return a.toIPv4Address();
    const Q_IPV6ADDR b = a.toIPv6Address();
    for (int i = 0; i < 10; ++i) {
        if (b[i] != 0)
            return std::nullopt;
    }
    if (b[10] != 0xff || b[11] != 0xff)
        return std::nullopt;
    return quint32(b[12]) << 24 | quint32(b[13]) << 16 | quint32(b[14]) << 8 | quint32(b[15]);
}

bool sameHost(const QHostAddress &a, const QHostAddress &b)
{
    const auto a4 = ipv4Of(a);
    const auto b4 = ipv4Of(b);
    if (a4 || b4)
        return a4 && b4 && *a4 == *b4;
    const Q_IPV6ADDR x = a.toIPv6Address();
    const Q_IPV6ADDR y = b.toIPv6Address();
    return std::memcmp(&x, &y, sizeof x) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Reader in{data, size};
    const auto mode = in.take<std::uint8_t>();
    const auto sentAt = in.take<qint64>();
    const auto senderBytes = in.take<Q_IPV6ADDR>();
    const auto senderPort = in.take<quint16>();
    const auto nodePort = in.take<quint16>();
    const QByteArray rest(reinterpret_cast<const char *>(in.data), qsizetype(in.size));

    // The node's address as the service sends it: only a numeric one is probed.
    QHostAddress fromText;
    (void)fromText.setAddress(QString::fromUtf8(rest));

    const QHostAddress node = addressOf(mode >> 2, senderBytes);
    const QHostAddress sender = (mode & 1) ? addressOf(mode >> 4, senderBytes) : addressOf(mode >> 4, Q_IPV6ADDR{});
    const QByteArray payload = QByteArray::number(sentAt);

    // What the probe reads: at most one byte beyond the payload, so a longer datagram never equals it.
    QNetworkDatagram datagram(rest.left(payload.size() + 1));
    datagram.setSender(sender, senderPort);
    const bool accepted = SpeedTest::isEcho(datagram, node, nodePort, payload);
    if (accepted) {
        FUZZ_CHECK(datagram.data() == payload);
        FUZZ_CHECK(senderPort == nodePort);
        FUZZ_CHECK(sameHost(sender, node));
    }

    // The node's own echo is taken, from either form of its address.
    for (const QHostAddress &from : {node, addressOf(mode & 2 ? 1 : 0, senderBytes)}) {
        QNetworkDatagram echo(payload);
        echo.setSender(from, nodePort);
        FUZZ_CHECK(SpeedTest::isEcho(echo, node, nodePort, payload) == sameHost(from, node));
    }
    return 0;
}
