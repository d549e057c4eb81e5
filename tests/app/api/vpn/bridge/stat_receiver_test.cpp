// The statistics receiver: good datagrams delivered, bad ones dropped alone, a taken port harms nothing.
#include "app/api/vpn/stat_receiver.h"
#include "app/api/vpn/statdata.h"
#include "app/api/vpn/vpn_api.h"
#include "platform/engine/messenger_pair.h"
#include "tests/common/coro_test.h"

#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using larkvale::StatReceiver;
using larkvale::Statdata;
using larkvale::test::spinFor;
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

} // namespace

TEST(StatReceiver, DeliversGoodDatagramsAndDropsBadOnesAlone)
{
    std::vector<Statdata> got;
    const quint16 port = freeUdpPort();
    StatReceiver receiver([&got](const Statdata &d) { got.push_back(d); }, port);
    ASSERT_TRUE(receiver.start());

    sendTo(port, "  {\"begin_time\":1700000000123,\"t_sent_data\":10,\"t_recv_data\":20,\"tx\":3,\"rx\":4,"
                 "\"extra\":\"ignored\"}\r\n");
    ASSERT_TRUE(spinUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].beginTime, 1700000000123);
    EXPECT_EQ(got[0].tSentData, 10);
    EXPECT_EQ(got[0].tRecvData, 20);
    EXPECT_EQ(got[0].tx, 3);
    EXPECT_EQ(got[0].rx, 4);

    // Each of these is lost on its own; the good one after them still arrives.
    sendTo(port, R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":"4","rx":5})");
    sendTo(port, R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4})");
    sendTo(port, R"({"begin_time":1,"t_sent_data":2.5,"t_recv_data":3,"tx":4,"rx":5})");
    sendTo(port, "not json");
    sendTo(port, R"({"begin_time":7,"t_sent_data":8,"t_recv_data":9,"tx":10,"rx":11})");
    ASSERT_TRUE(spinUntil([&] { return got.size() == 2; }));
    spinFor(100);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].beginTime, 7);
    EXPECT_EQ(got[1].rx, 11);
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
    spinFor(100);
    EXPECT_EQ(calls, 0);
}

TEST(StatReceiver, EverySubscriberOfTheClientGetsEveryDatagramFromOneSocket)
{
    larkvale::engine::MessengerPair pair;
    larkvale::VpnApi api(&pair.app());
    const quint16 port = freeUdpPort();
    api.setStatPort(port);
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
        sendTo(port, QByteArrayLiteral(R"({"begin_time":1,"t_sent_data":2,"t_recv_data":3,"tx":4,"rx":)") +
                         QByteArray::number(rx) + '}');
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
