// End to end: the stand-in proxy reads "stat_address" and "stat_token" from its encrypted config and reports about once
// a second, each report carrying the token.
#include "app/api/vpn/ssr_config.h"
#include "app/api/vpn/stat_receiver.h"
#include "host/tunnel/config_encryption.h"
#include "tests/common/coro_test.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <vector>

using larkvale::Statdata;
using larkvale::StatReceiver;
using larkvale::test::spinUntil;

// Starts the real receiver and the proxy program as a separate process, joined only by a port and
// a token written into an encrypted config file. The receiver has to listen before the proxy
// starts, and the token must be the same on both sides or the reports are dropped. Two reports are
// awaited, because the checks compare one with the next.
TEST(ProxyStats, StandInProxyDatagramsArrive)
{
    // The probe finds a free port and must let go of it before the receiver can bind there.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();

    std::vector<Statdata> got;
    StatReceiver receiver([&got](const Statdata &d) { got.push_back(d); }, port);
    const QString token = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90");
    receiver.setToken(token.toUtf8());
    ASSERT_TRUE(receiver.start());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    larkvale::SsrConfig config;
    config.clientSettings->server = QStringLiteral("127.0.0.1");
    config.clientSettings->serverPort = 8388;
    config.clientSettings->statToken = token;
    auto json = config.toJson();
    // The document always names 1090; this run points the proxy at the test's own port instead.
    json["client_settings"]["stat_address"] = "127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(
        larkvale::host::writeEncryptedConfig(json.dump(), dir.filePath(QStringLiteral("config")).toStdString()));

    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    QProcess proxy;
    // The proxy is given the relative name "config", which resolves against this directory.
    proxy.setWorkingDirectory(dir.path());
    proxy.setProcessChannelMode(QProcess::MergedChannels);
    proxy.start(QDir(qEnvironmentVariable("LARKVALE_BUILD_DIR")).filePath(QStringLiteral("lark-proxy")),
                {QStringLiteral("-c"), QStringLiteral("config")});
    ASSERT_TRUE(proxy.waitForStarted(5000)) << proxy.errorString().toStdString();

    const bool two = spinUntil([&] { return got.size() >= 2; }, 6000);
    // The process is stopped before the assertion, so a failed wait does not leave it running and
    // its output can be read.
    proxy.kill();
    proxy.waitForFinished(5000);
    ASSERT_TRUE(two) << proxy.readAll().toStdString();

    // An equal begin time ties both reports to one run, while the totals have to grow between
    // them.
    EXPECT_EQ(got[0].beginTime, got[1].beginTime);
    // The second of slack admits a begin time cut to whole seconds, which can lie up to 999 ms
    // early.
    EXPECT_GE(got[0].beginTime, startedAt - 1000);
    EXPECT_LE(got[0].beginTime, QDateTime::currentMSecsSinceEpoch());
    EXPECT_GT(got[1].tSentData, got[0].tSentData);
    EXPECT_GT(got[1].tRecvData, got[0].tRecvData);
    EXPECT_GT(got[0].tx, 0);
    EXPECT_GT(got[0].rx, 0);
}
