// The statistics receiver: good datagrams delivered, bad ones dropped alone, a taken port harms nothing.
#include "app/api/vpn/stat_receiver.h"
#include "app/api/vpn/statdata.h"
#include "app/api/vpn/vpn_api.h"
#include "platform/engine/messenger_pair.h"
#include "tests/common/coro_test.h"

#include <QCoreApplication>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

using larkvale::Statdata;
using larkvale::StatReceiver;
using larkvale::test::spinUntil;

namespace {

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

void sendTo(quint16 port, const QByteArray &payload)
{
    QUdpSocket sender;
    sender.writeDatagram(payload, QHostAddress::LocalHost, port);
}

const QByteArray kToken = "0123456789abcdef0123456789abcdef";
const QByteArray kOldToken = "fedcba9876543210fedcba9876543210";

// An object's text without its closing brace, closed with our token.
QByteArray withToken(const QByteArray &open)
{
    return open + ",\"token\":\"" + kToken + "\"}";
}

} // namespace

TEST(StatReceiver, DeliversGoodDatagramsAndDropsBadOnesAlone)
{
    std::vector<Statdata> got;
    const quint16 port = freeUdpPort();
    StatReceiver receiver([&got](const Statdata &d) { got.push_back(d); }, port);
    receiver.setToken(kToken);
    ASSERT_TRUE(receiver.start());

    sendTo(port, "  {\"begin_time\":1700000000123,\"t_sent_data\":10,\"t_recv_data\":20,\"tx\":3,\"rx\":4,"
                 "\"extra\":\"ignored\",\"token\":\"" +
                     kToken + "\"}\r\n");
    ASSERT_TRUE(spinUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].beginTime, 1700000000123);
    EXPECT_EQ(got[0].tSentData, 10);
    EXPECT_EQ(got[0].tRecvData, 20);
    EXPECT_EQ(got[0].tx, 3);
    EXPECT_EQ(got[0].rx, 4);

    // Each of these is lost on its own; the good one after them still arrives.
    sendTo(port, withToken(R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":"4","rx":5)"));
    sendTo(port, withToken(R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4)"));
    sendTo(port, withToken(R"({"begin_time":1,"t_sent_data":2.5,"t_recv_data":3,"tx":4,"rx":5)"));
    sendTo(port, "not json");
    sendTo(port, withToken(R"({"begin_time":7,"t_sent_data":8,"t_recv_data":9,"tx":10,"rx":11)"));
    // Sent last, so read last: the bad ones before it have had their turn.
    ASSERT_TRUE(spinUntil([&] { return !got.empty() && got.back().beginTime == 7; }));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].beginTime, 7);
    EXPECT_EQ(got[1].rx, 11);
}

TEST(StatReceiver, DropsForgedReportsWithoutTheTokenOfTheCurrentOpen)
{
    std::vector<qint64> got;
    const quint16 port = freeUdpPort();
    StatReceiver receiver([&got](const Statdata &d) { got.push_back(d.rx); }, port);
    ASSERT_TRUE(receiver.start());
    const QByteArray good = R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4,"rx":)";

    // Before any open there is no token, and nothing is ours.
    sendTo(port, good + "1,\"token\":\"\"}");
    sendTo(port, good + "2}");
    receiver.setToken(kToken);
    const QByteArray forged[] = {
        good + "3}",                                        // no token
        good + "4,\"token\":\"" + kToken.left(31) + "\"}",  // one digit short
        good + "5,\"token\":\"" + kToken.toUpper() + "\"}", // another text
        good + "6,\"token\":12345678}",                     // not a string
        good + "7,\"token\":\"" + kOldToken + "\"}",        // an earlier open's
    };
    for (const auto &payload : forged)
        sendTo(port, payload);
    sendTo(port, good + "8,\"token\":\"" + kToken + "\"}");
    // The genuine one is sent last, so the forged ones have been read by the time it arrives.
    ASSERT_TRUE(spinUntil([&] { return !got.empty() && got.back() == 8; }));
    EXPECT_EQ(got, std::vector<qint64>{8});
}

TEST(StatReceiver, HoldsItsPortAloneWhoeverComesFirst)
{
    // A socket with every sharing option another process could ask for.
    const auto sharingBind = [](quint16 port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        return std::pair{fd, bound};
    };

    // Ours first: nobody can bind beside it to read or forge the reports.
    const quint16 port = freeUdpPort();
    StatReceiver receiver([](const Statdata &) {}, port);
    ASSERT_TRUE(receiver.start());
    const auto [intruder, intruderBound] = sharingBind(port);
    EXPECT_FALSE(intruderBound);
    ::close(intruder);
    QUdpSocket qtIntruder;
    EXPECT_FALSE(
        qtIntruder.bind(QHostAddress::LocalHost, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));

    // Theirs first: the port is in use, and we do not join them.
    const quint16 other = freeUdpPort();
    const auto [squatter, squatterBound] = sharingBind(other);
    ASSERT_TRUE(squatterBound);
    StatReceiver late([](const Statdata &) {}, other);
    EXPECT_FALSE(late.start());
    ::close(squatter);
}

TEST(StatReceiver, AFloodIsReadABoundedNumberPerTurnAndHugeDatagramsAreDroppedCheaply)
{
    std::vector<qint64> got;
    const quint16 port = freeUdpPort();
    StatReceiver receiver([&got](const Statdata &d) { got.push_back(d.rx); }, port);
    receiver.setToken(kToken);
    ASSERT_TRUE(receiver.start());

    QUdpSocket sender;
    // Valid but for the blanks in front that make them huge.
    const QByteArray huge =
        QByteArray(60000, ' ') + withToken(R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4,"rx":0)");
    ASSERT_EQ(sender.writeDatagram(huge, QHostAddress::LocalHost, port), huge.size());
    // Within what the socket's buffer holds beside the huge one, so the kernel drops none.
    constexpr int kFlood = 3 * StatReceiver::maxDatagramsPerTurn;
    for (int i = 1; i <= kFlood; ++i)
        sender.writeDatagram(
            withToken(R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4,"rx":)" + QByteArray::number(i)),
            QHostAddress::LocalHost, port);

    // The first turn that reads anything reads no more than its share; the others get their turn in between.
    for (int turn = 0; turn < 1000 && got.empty(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_GT(got.size(), 0u);
    EXPECT_LE(got.size(), std::size_t(StatReceiver::maxDatagramsPerTurn));
    ASSERT_TRUE(spinUntil([&] { return !got.empty() && got.back() == kFlood; }));
    ASSERT_EQ(got.size(), std::size_t(kFlood)); // the huge one, sent first, was cut and dropped
    EXPECT_EQ(got.front(), 1);
    EXPECT_EQ(got.back(), kFlood);
}

TEST(StatReceiver, TakenPortMeansNoStatisticsAndNothingElse)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, 0, QUdpSocket::DontShareAddress));
    int calls = 0;
    StatReceiver receiver([&calls](const Statdata &) { ++calls; }, holder.localPort());
    EXPECT_FALSE(receiver.start());
    EXPECT_FALSE(receiver.isBound());
    sendTo(holder.localPort(), R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4,"rx":5})");
    // The port's holder gets the datagram; nothing of ours read it.
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(StatReceiver, EverySubscriberOfTheClientGetsEveryDatagramFromOneSocket)
{
    larkvale::engine::MessengerPair pair;
    larkvale::VpnApi api(&pair.app());
    const quint16 port = freeUdpPort();
    api.setStatPort(port);
    api.setStatToken(QString::fromLatin1(kToken));
    std::vector<qint64> first;
    std::vector<qint64> second;
    int goneCalls = 0;
    QObject linkPage;
    QObject trafficChart;
    auto closedPage = std::make_unique<QObject>();
    api.registerStatNotify(&linkPage, [&first](const Statdata &d) { first.push_back(d.rx); });
    api.registerStatNotify(closedPage.get(), [&goneCalls](const Statdata &) { ++goneCalls; });
    api.registerStatNotify(&trafficChart, [&second](const Statdata &d) { second.push_back(d.rx); });
    closedPage.reset();

    // The receiver binds on the next turn of the event loop; until then the port is free to probe.
    ASSERT_TRUE(spinUntil([port] {
        QUdpSocket probe;
        return !probe.bind(QHostAddress::LocalHost, port, QUdpSocket::DontShareAddress);
    }));
    for (int rx : {5, 6})
        sendTo(port, withToken(QByteArrayLiteral(R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4,"rx":)") +
                               QByteArray::number(rx)));
    ASSERT_TRUE(spinUntil([&] { return first.size() == 2 && second.size() == 2; }));
    EXPECT_EQ(first, (std::vector<qint64>{5, 6}));
    EXPECT_EQ(second, (std::vector<qint64>{5, 6}));
    EXPECT_EQ(goneCalls, 0);
}

TEST(Statdata, WritesKeysInOrderAndResetsToZero)
{
    Statdata data = Statdata::fromDatagram(R"({"rx":5,"tx":4,"t_recv_data":3,"t_sent_data":2,"begin_time":1})");
    EXPECT_EQ(data.toJson().dump(), R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4,"rx":5})");
    data.reset();
    EXPECT_EQ(data, Statdata());
    EXPECT_EQ(data.toJson().dump(), R"({"begin_time":0,"t_sent_data":0,"t_recv_data":0,"tx":0,"rx":0})");
    EXPECT_THROW(Statdata::fromDatagram(R"({"begin_time":18446744073709551615,"t_sent_data":2,"t_recv_data":3,)"
                                        R"("tx":4,"rx":5})"),
                 std::runtime_error);
}
