// The connection kinds the start-up check sees, from the interfaces that are up.

#include "platform/os/connectivity.h"

#include <gtest/gtest.h>

namespace larkvale::os {

// Feeds made-up interface lists to kindsOf, so the result does not depend on the network of the
// machine running the test.
TEST(ConnectivityTest, KindsComeFromInterfacesThatAreUpAndNotLoopback)
{
    using I = QNetworkInterface;
    // Both flags are needed to count: the cable that is down below carries IsUp without IsRunning
    // and yields "none".
    const auto up = I::InterfaceFlags(I::IsUp | I::IsRunning);
    const auto loop = I::InterfaceFlags(I::IsUp | I::IsRunning | I::IsLoopBack);
    struct Case {
        const char *name;
        QList<Connectivity::Interface> interfaces;
        QStringList kinds;
    };
    // In the last case six interfaces give five kinds. The second Ethernet adds nothing, and
    // "wifi" leads although a virtual interface was listed first.
    const Case cases[] = {
        {"nothing at all", {}, {"none"}},
        {"loopback only", {{I::Loopback, loop}}, {"none"}},
        {"cable present but down", {{I::Loopback, loop}, {I::Ethernet, I::IsUp}}, {"none"}},
        {"cable", {{I::Loopback, loop}, {I::Ethernet, up}}, {"ethernet"}},
        {"each kind once, in order",
         {{I::Virtual, up}, {I::Ethernet, up}, {I::Wifi, up}, {I::Ethernet, up}, {I::Ppp, up}, {I::Fddi, up}},
         {"wifi", "ethernet", "mobile", "vpn", "other"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Connectivity::kindsOf(c.interfaces), c.kinds) << c.name;
}

TEST(ConnectivityTest, TheMachineAnswersWithKnownKinds)
{
    // The real interfaces differ by machine, so only membership in the known set can be checked.
    const QStringList known{"wifi", "ethernet", "mobile", "vpn", "other", "none"};
    const QStringList kinds = Connectivity::connectionKinds();
    ASSERT_FALSE(kinds.isEmpty());
    for (const QString &k : kinds)
        EXPECT_TRUE(known.contains(k)) << k.toStdString();
    // "none" may only stand alone, never beside a real kind.
    EXPECT_TRUE(kinds == QStringList{"none"} || !kinds.contains("none"));
}

} // namespace larkvale::os
