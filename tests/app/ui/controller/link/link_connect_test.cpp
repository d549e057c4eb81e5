// A whole connect and disconnect: the link controller, the local service with its real node servers, the host's VPN
// plug-in on the real channels and the programs it starts, a page fetched through the tunnel, and the proxy's
// statistics arriving on the product's port.
#include "app/api/http/account_helper.h"
#include "app/api/http/http_utils.h"
#include "app/ui/controller/diagnostics.h"
#include "app/utils/log_utils.h"
#include "platform/os/rotating_log.h"
#include "tests/app/ui/controller/link/host_link_fixture.h"

#include <QFile>
#include <QUdpSocket>

#include <archive.h>
#include <archive_entry.h>

#include <csignal>
#include <map>
#include <vector>

namespace larkvale {
namespace {

using test::fetchThroughTunnel;
using test::runTask;
using test::spinUntil;

class LinkConnectTest : public test::HostLinkFixture {};

TEST_F(LinkConnectTest, ConnectMirrorsTheTunnelAndItsTrafficUntilClosed)
{
    {
        // The proxy reports to this fixed port; nothing else may hold it.
        QUdpSocket port;
        ASSERT_TRUE(port.bind(QHostAddress::LocalHost, 1090)) << "port 1090 is taken";
    }
    LinkCtrl &ctrl = makeCtrl();
    // The plug-in's start-up check speaks first (to whoever listens by then); a connect starts after it.
    ASSERT_TRUE(spinUntil([&] { return m_console.count("c++ layer changeStatus:closed") > 0; }, 2000));
    QObject observer;
    QStringList statuses;
    ctrl.linkStatus.watch(&observer, [&statuses](const LinkStatus &s) { statuses.append(linkStatusName(s)); });
    // Everything through the node, so the page below must reach its server.
    m_app->saveLinkMode(1, QStringLiteral("global"));
    ctrl.currentNode = demoNode(1);
    localservice::PlainPages pages;
    const auto pagesPort = quint16(pages.start());
    ASSERT_GT(pagesPort, 0);

    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() == LinkStatus::Opened; }, 3000))
        << statuses.join(u',').toStdString();
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("opening"), QStringLiteral("opened")}));
    // The adapter is off in tests: the host says so, and the page will not claim the whole machine.
    EXPECT_TRUE(ctrl.proxyOnly());
    EXPECT_EQ(test::runningIds("lark-proxy").size(), 1u);
    EXPECT_EQ(test::runningIds("lark-tun").size(), 1u);
    // The rule files came from the service into the data directory, and the host wrote the encrypted document.
    for (const auto &[name, content] : localservice::NodeStore::files()) {
        if (!QString::fromStdString(name).endsWith(QLatin1String(".acl")))
            continue;
        QFile f(QDir(m_update->rulesDir()).filePath(QString::fromStdString(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll().toStdString(), content);
    }
    EXPECT_TRUE(QFile::exists(m_hostDir.filePath(QStringLiteral("config"))));

    // A page through the SOCKS port arrives from the node's Shadowsocks server, and the panel's figures follow.
    const QByteArray page = fetchThroughTunnel(pagesPort, "/bytes/200000");
    EXPECT_GE(page.size(), 200000) << page.left(200).toStdString();
    ASSERT_FALSE(pages.peers().empty());
    EXPECT_EQ(pages.peers().back(), "127.0.0.2");
    ASSERT_TRUE(spinUntil([&] { return ctrl.statistics.value().tRecvData >= page.size(); }, 3000))
        << ctrl.statistics.value().tRecvData;
    const Statdata seen = ctrl.statistics.value();
    EXPECT_EQ(seen.tRecvData, page.size());
    EXPECT_GT(seen.tSentData, 0);
    EXPECT_GT(seen.beginTime, 0);

    ctrl.touchVpn();
    EXPECT_EQ(ctrl.linkStatus.value(), LinkStatus::Closing);
    EXPECT_NE(ctrl.statistics.value(), Statdata()) << "figures stay until the tunnel is closed";
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() == LinkStatus::Closed; }, 2000));
    EXPECT_EQ(ctrl.statistics.value(), Statdata());
    EXPECT_TRUE(spinUntil([] { return !test::standinsRunning(); }, 2000));
}

TEST_F(LinkConnectTest, AKilledProxyEndsTheTunnelAndTakesItsShadowsocksClientAlong)
{
    LinkCtrl &ctrl = makeCtrl();
    ASSERT_TRUE(spinUntil([&] { return m_console.count("c++ layer changeStatus:closed") > 0; }, 2000));
    ctrl.currentNode = demoNode(2);
    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() == LinkStatus::Opened; }, 5000));
    const auto proxies = test::runningIds("lark-proxy");
    ASSERT_EQ(proxies.size(), 1u);
    ASSERT_EQ(test::runningIds("ss-local").size(), 1u);

    ::kill(pid_t(proxies.front()), SIGKILL);
    // The host's watch ends the adapter too, and ss-local goes with the proxy that owned it.
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() == LinkStatus::Closed; }, 8000))
        << linkStatusName(ctrl.linkStatus.value()).toStdString();
    EXPECT_TRUE(spinUntil([] { return !test::standinsRunning() && test::runningIds("ss-local").empty(); }, 5000));
}

// The files of a .tar.gz by their names inside it.
std::map<std::string, QString> readArchive(const QString &path)
{
    std::map<std::string, QString> files;
    archive *in = archive_read_new();
    archive_read_support_filter_all(in);
    archive_read_support_format_all(in);
    if (archive_read_open_filename(in, QFile::encodeName(path).constData(), 10240) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
            QByteArray data(qsizetype(archive_entry_size(entry)), Qt::Uninitialized);
            archive_read_data(in, data.data(), std::size_t(data.size()));
            files[archive_entry_pathname(entry)] = QString::fromUtf8(data);
        }
    }
    archive_read_free(in);
    return files;
}

TEST_F(LinkConnectTest, AWholeSessionAtTheMostVerboseLevelWritesNoSecretIntoAnyLineNorIntoTheReport)
{
    QStringList lines;
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    logger().setFile(std::make_shared<os::RotatingLog>(state.filePath(QStringLiteral("larkvale")),
                                                       QStringLiteral("larkvale.log"), qint64(1) << 20));
    logger().setDebugEnabled(true);
    logger().setOutput([&lines](const QString &line) { lines << line; });
    const QString email = QStringLiteral("session.tester@larkvale.example");
    const QString password = QStringLiteral("Sesame-Opens-42");
    std::vector<api::Session> sessions{m_app->session.value()}; // the guest's, from the start

    // Register, then log in.
    sessions.push_back(runTask(api::AccountHelper().registerAccount(email, password)));
    m_app->loginSuccess(sessions.back());
    runTask(m_app->saveAccountInfo(email, password));
    sessions.push_back(runTask(api::AccountHelper().login(email, password)));
    m_app->loginSuccess(sessions.back());
    runTask(m_app->saveAccountInfo(email, password));

    // Connect and disconnect, the proxy reporting meanwhile.
    LinkCtrl &ctrl = makeCtrl();
    ASSERT_TRUE(spinUntil([&] { return m_console.count("c++ layer changeStatus:closed") > 0; }, 2000));
    ctrl.currentNode = demoNode(1);
    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() == LinkStatus::Opened; }, 5000));
    localservice::PlainPages pages;
    const auto pagesPort = quint16(pages.start());
    ASSERT_GT(pagesPort, 0);
    EXPECT_FALSE(fetchThroughTunnel(pagesPort, "/page").isEmpty());
    ASSERT_TRUE(spinUntil([&] { return ctrl.statistics.value().tx > 0; }, 3000));
    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() == LinkStatus::Closed; }, 2000));

    // Log out: a new guest session follows.
    runTask(m_app->logout());
    sessions.push_back(m_app->session.value());
    logger().setOutput({});

    // What the user would send to support.
    const QString report = state.filePath(QStringLiteral("report.tar.gz"));
    ASSERT_TRUE(Diagnostics::writeReport(report, {m_app.get(), &ctrl}));
    // For a person to look at one.
    if (const QString keep = qEnvironmentVariable("LARKVALE_KEEP_REPORT"); !keep.isEmpty())
        QFile::copy(report, keep);
    logger().setFile(nullptr);
    const auto files = readArchive(report);
    std::vector<std::string> names;
    for (const auto &[name, text] : files)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"larkvale-diagnostics/about.txt", "larkvale-diagnostics/log.txt",
                                               "larkvale-diagnostics/requests.txt", "larkvale-diagnostics/settings.txt",
                                               "larkvale-diagnostics/tunnel.txt"}));
    const QString log = files.at("larkvale-diagnostics/log.txt");
    EXPECT_GT(log.count(QStringLiteral("http response")), 5);
    EXPECT_TRUE(
        files.at("larkvale-diagnostics/requests.txt").contains(QStringLiteral("acceleratev2: HTTP 200, code 0")));
    EXPECT_TRUE(files.at("larkvale-diagnostics/tunnel.txt").contains(QStringLiteral("opened/passing")));
    EXPECT_TRUE(files.at("larkvale-diagnostics/settings.txt").contains(QStringLiteral("defaultNodeV2=")));
    EXPECT_EQ(QFile(report).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_EQ(QFile(state.filePath(QStringLiteral("larkvale/larkvale.log"))).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    QStringList secrets{password, api::AccountHelper::passwordDigest(email, password), email,
                        QString::fromLatin1(QUrl::toPercentEncoding(email)), QStringLiteral("demo-node-1")};
    for (const auto &session : sessions) {
        if (session._key && !session._key->isEmpty())
            secrets << *session._key;
    }
    ASSERT_GE(secrets.size(), 8) << "the registered, logged-in and new guest sessions have keys";
    for (const auto &[name, value] : api::HttpUtils::parameters()) {
        if (name == QLatin1String("UUID"))
            secrets << value;
    }
    // The tunnel parameters as the service sends them, asked for once more now that nothing is written.
    const api::Json accelerate = runTask(api::HttpUtils().get(
        QStringLiteral("/v1/?op=acceleratev2"),
        {{QStringLiteral("node_id"), QStringLiteral("1")}, {QStringLiteral("node_speed"), QStringLiteral("0")}}));
    ASSERT_TRUE(accelerate.is_string());
    secrets << QString::fromStdString(accelerate.get<std::string>());

    // The session was logged in full: every request and answer of it.
    ASSERT_GT(lines.filter(QStringLiteral("http response")).size(), 5) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("op=acceleratev2")).isEmpty());
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << secret.toStdString() << " in: " << line.toStdString();
    }
    for (const auto &[name, text] : files) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " in " << name;
    }
}

} // namespace
} // namespace larkvale
