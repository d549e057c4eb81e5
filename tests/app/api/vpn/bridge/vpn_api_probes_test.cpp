// The network probes: connectivity check, adapter list and the search for the Internet adapter.
#include "app/api/vpn/vpn_api.h"
#include "app/utils/log_utils.h"
#include "platform/engine/binary_messenger.h"
#include "tests/common/coro_test.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <stdexcept>

using larkvale::NetworkAdapter;
using larkvale::VpnApi;
using larkvale::test::runTask;

namespace {

// Adapters as a test needs them; the checks are the real ones, recorded.
class ScriptedVpnApi : public VpnApi {
public:
    using VpnApi::VpnApi;
    QList<NetworkAdapter> adapters;
    // Local addresses in the order they were checked through the override. Calls written as
    // VpnApi::checkIsInternet bypass it and leave no entry.
    QStringList checked;

    QCoro::Task<QList<NetworkAdapter>> getNetworkAdapters() override { co_return adapters; }
    QCoro::Task<bool> checkIsInternet(QString local, QString remote) override
    {
        // Recorded before the next line moves the string away. The qualified call there avoids
        // calling this override again.
        checked.append(local);
        co_return co_await VpnApi::checkIsInternet(std::move(local), std::move(remote));
    }
};

class ProbesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback captures the fixture, so TearDown must remove it before the fixture is
        // destroyed; the logger outlives each test.
        larkvale::logger().setOutput([this](const QString &line) { lines.append(line); });
        // Port 0 lets the system pick a free port, so serverPort() is meaningful only after
        // listen() has succeeded.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        api.setProbeHost(QStringLiteral("127.0.0.1"));
        api.setProbePort(server.serverPort());
    }
    void TearDown() override { larkvale::logger().setOutput({}); }

    // Returns a port that was free a moment ago: the local server closes on return, so connecting
    // to that number should be refused.
    quint16 closedPort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }

    QStringList lines;
    QTcpServer server;
    // Declared before the api, which is given its address, so it is destroyed after it.
    larkvale::engine::BinaryMessenger messenger;
    ScriptedVpnApi api{&messenger};
};

} // namespace

TEST_F(ProbesTest, CheckIsInternetAgainstListeningAndClosedPorts)
{
    const quint16 open = server.serverPort();
    EXPECT_TRUE(runTask(api.VpnApi::checkIsInternet(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"))));
    // The level is padded on the left to seven columns: three spaces before INFO here, two before
    // ERROR in a later test.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("   INFO checkLocalIp local IP: 127.0.0.1, remote: 127.0.0.1:%1 true").arg(open)))
        << lines.join(u'\n').toStdString();

    const quint16 closed = closedPort();
    // Cleared so that the count below covers this one check, which must log exactly one line.
    lines.clear();
    // The third argument replaces the probe port. The qualified name is needed because the
    // two-argument override hides this form.
    EXPECT_FALSE(runTask(api.VpnApi::checkIsInternet(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), closed)));
    ASSERT_EQ(lines.size(), 1);
    const QString head = QStringLiteral("   INFO checkLocalIp local IP: 127.0.0.1, remote: 127.0.0.1:%1 ").arg(closed);
    EXPECT_TRUE(lines[0].startsWith(head)) << lines[0].toStdString();
    // The error text depends on the system, so only its presence is tested: the line must be
    // longer than its fixed head.
    EXPECT_GT(lines[0].size(), head.size()) << "the error text follows";
    EXPECT_NE(lines[0], head + QStringLiteral("true"));

    // An address this machine does not have cannot be the source.
    EXPECT_FALSE(runTask(api.VpnApi::checkIsInternet(QStringLiteral("192.0.2.77"), QStringLiteral("127.0.0.1"))));
}

TEST_F(ProbesTest, InternetAdapterIsTheFirstThatReachesTheProbeAndNeverAnyAddress)
{
    // The first adapter fails its check, the second is skipped unchecked, the third succeeds and
    // the fourth is never reached. The last two share an address, so only the name shows which one
    // was chosen.
    api.adapters = {NetworkAdapter(QStringLiteral("absent"), QStringLiteral("192.0.2.77")),
                    NetworkAdapter(QStringLiteral("any"), QStringLiteral("0.0.0.0")),
                    NetworkAdapter(QStringLiteral("lo-a"), QStringLiteral("127.0.0.1")),
                    NetworkAdapter(QStringLiteral("lo-b"), QStringLiteral("127.0.0.1"))};
    const NetworkAdapter found = runTask(api.getInternetAdapter());
    EXPECT_EQ(found, NetworkAdapter(QStringLiteral("lo-a"), QStringLiteral("127.0.0.1")));
    // In order, one after the other, stopping at the first success.
    EXPECT_EQ(api.checked, (QStringList{QStringLiteral("192.0.2.77"), QStringLiteral("127.0.0.1")}));

    // "0.0.0.0" would pass its check (any source reaches loopback) but is never the answer.
    api.adapters = {NetworkAdapter(QStringLiteral("any"), QStringLiteral("0.0.0.0"))};
    // Shows that the address itself passes, so the failure below comes from the search excluding
    // it and not from a failed probe.
    EXPECT_TRUE(runTask(api.VpnApi::checkIsInternet(QStringLiteral("0.0.0.0"), QStringLiteral("127.0.0.1"))));
    try {
        runTask(api.getInternetAdapter());
        ADD_FAILURE() << "no adapter qualifies";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "No network adapter found for the Internet!");
    }
}

TEST_F(ProbesTest, UnresolvableProbeHostFailsTheSearch)
{
    // This adapter would qualify with a probe host that resolves, so the name is the only cause of
    // failure.
    api.adapters = {NetworkAdapter(QStringLiteral("lo"), QStringLiteral("127.0.0.1"))};
    // The .invalid top-level domain is reserved and never resolves in public DNS.
    api.setProbeHost(QStringLiteral("no-such-host.invalid"));
    try {
        runTask(api.getAddressByName());
        ADD_FAILURE() << "the name must not resolve";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "parser no-such-host.invalid error");
    }
    try {
        runTask(api.getInternetAdapter());
        ADD_FAILURE() << "the search must fail";
    } catch (const std::runtime_error &e) {
        // The search reports its own text; the resolver's message appears only in the log, checked
        // below.
        EXPECT_STREQ(e.what(), "getInternetAdapter Error");
    }
    // The name is resolved before adapters are tried, so a failed lookup means no check at all.
    EXPECT_TRUE(api.checked.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("  ERROR parser no-such-host.invalid error")));
}

TEST_F(ProbesTest, AdapterListLeavesOutLoopbackAndLinkLocal)
{
    // A plain VpnApi, because the scripted class replaces getNetworkAdapters() with the test's own
    // list.
    VpnApi real(&messenger);
    const QList<NetworkAdapter> adapters = runTask(real.getNetworkAdapters());
    // The list may be empty on a machine without a network, so the test sets rules for each entry
    // but demands none.
    for (const NetworkAdapter &a : adapters) {
        const QHostAddress address(a.ipAddress);
        EXPECT_FALSE(a.name.isEmpty());
        EXPECT_FALSE(address.isNull()) << a.ipAddress.toStdString();
        EXPECT_FALSE(address.isLoopback()) << a.ipAddress.toStdString();
        EXPECT_FALSE(address.isLinkLocal()) << a.ipAddress.toStdString();
    }
    // SetUp made the probe host a literal address, which comes back unchanged.
    EXPECT_EQ(runTask(api.VpnApi::getAddressByName()), QStringLiteral("127.0.0.1"));
}
