/*
 * Runs SmartHostService over loopback addresses to see which host it settles on and what it then
 * sends, stores and logs. useApi() comes first in each test, because a new service takes its API
 * host from the installed overrides. initHostConfig() puts that host ahead of the stored
 * candidates, tries them in order and moves the one that answers to the front. Later requests read
 * the same shared configuration, so a choice can be followed from the encrypted file to the Host
 * header that arrives.
 */
#include "app/api/http/http_text_error.h"
#include "app/api/http/my_httpoverrides.h"
#include "app/api/http/update_helper.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/host_service.h"
#include "app/ui/controller/smart_host_exception.h"
#include "app/ui/controller/smart_host_interceptor.h"
#include "app/utils/file_utils.h"
#include "app/utils/log_utils.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/host_relay.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, and QString lives in the global
// namespace, so this must stay outside larkvale.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace larkvale {
namespace {

// True when the task fails with E (handed to `check` first); false when it succeeds or throws something else.
template<typename E, typename T> bool fails(QCoro::Task<T> task, std::function<void(const E &)> check = {})
{
    // runTask() passes on what the task throws. E is caught first; another exception gives false,
    // so a test expecting E does not pass on the wrong error.
    try {
        test::runTask(std::move(task));
    } catch (const E &e) {
        // Calling an empty std::function would throw, so the check is skipped when none was given.
        if (check)
            check(e);
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

using localservice::HostRelay;
using localservice::UnansweredHost;

const QString kApiHost = QStringLiteral("localhost");
const QString kNodeHost = QStringLiteral("127.0.0.2");

// A node host on 127.0.0.2:port that serves the API, while the API host's own address on that port never answers.
struct Failover {
    std::unique_ptr<HostRelay> node;
    std::unique_ptr<UnansweredHost> blocked;
    // One port serves both addresses, because the interceptor exchanges the host and keeps the
    // port.
    int port = 0;
};

class SmartHostServiceTest : public test::LocalServiceFixture {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        ASSERT_TRUE(m_data.isValid());
        m_lines.clear();
        // The callback captures this, so TearDown() has to take it out of the logger before the
        // fixture goes away.
        logger().setOutput([this](const QString &line) {
            m_lines << line;
            if (qEnvironmentVariableIsSet("HOST_TEST_LOG"))
                fprintf(stderr, "%s\n", qPrintable(line));
        });
    }
    void TearDown() override
    {
        logger().setOutput({});
        LocalServiceFixture::TearDown();
    }

    // Points the HTTP clients at apiHost:port with the service's CA trusted.
    static void useApi(const QString &apiHost, int port)
    {
        auto o = options();
        o.apiHost = apiHost;
        o.apiPort = port;
        api::MyHttpoverrides::install(makeOverrides(o));
    }

    static Failover failover()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            Failover f;
            f.node = std::make_unique<HostRelay>("127.0.0.2", 0, "127.0.0.1", s_service->port());
            f.port = f.node->port();
            try {
                f.blocked = std::make_unique<UnansweredHost>("127.0.0.1", f.port);
                return f;
            } catch (const std::exception &) {
                // 127.0.0.1 has that port in use; take another.
            }
        }
        throw std::runtime_error("no port free on both loopback addresses");
    }

    std::unique_ptr<SmartHostService> service(VpnApi *probe = nullptr) const
    {
        SmartHostService::Options o;
        // Services made within one test share this directory, so each finds the file that
        // writeFile() or an earlier service left.
        o.dataDir = m_data.path();
        o.probe = probe;
        return std::make_unique<SmartHostService>(o);
    }
    QString filePath() const { return m_data.filePath(QStringLiteral("host_config")); }
    // The file is stored encrypted, so tests read and write it through FileUtils and compare the
    // plain JSON.
    QString readFile() const { return test::runTask(FileUtils().readEncryptFileAsString(filePath())); }
    void writeFile(const QString &json) const { test::runTask(FileUtils().writeEncryptStringAsFile(filePath(), json)); }

    static std::string hostHeaderOfLast()
    {
        const auto reqs = s_service->requests();
        // A placeholder text makes a failed comparison say what was missing, where back() on an
        // empty list would be undefined.
        if (reqs.empty())
            return "<no request>";
        for (const auto &[name, value] : reqs.back().headers) {
            // Header names are case-insensitive in HTTP, so the spelling the client sent does not
            // matter.
            if (QString::fromStdString(name).compare(QLatin1String("host"), Qt::CaseInsensitive) == 0)
                return value;
        }
        return "<no host header>";
    }

    bool loggedError(const QString &part) const
    {
        // Both parts must be in the same line; an error about something else does not count.
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const QString &l) { return l.contains(QLatin1String("ERROR")) && l.contains(part); });
    }

    // Wraps a node list in the service's success envelope.
    static localservice::Json nodes(localservice::Json list)
    {
        return {{"status", "success"}, {"code", 0}, {"message", "ok"}, {"data", std::move(list)}};
    }

    QTemporaryDir m_data;
    QStringList m_lines;
};

TEST_F(SmartHostServiceTest, FirstStartUsesTheApiHostAndWritesTheFile)
{
    useApi(kApiHost, s_service->port());
    auto svc = service();
    EXPECT_FALSE(svc->initialized);
    // Before initHostConfig() the list is empty; the API host becomes a candidate only through the
    // set-up.
    EXPECT_EQ(svc->hostConfig(), (api::HostConfig{kApiHost, {}}));
    test::runTask(svc->initHostConfig());
    EXPECT_TRUE(svc->initialized);
    EXPECT_EQ(svc->hostConfig().ipList, QStringList{kApiHost});
    EXPECT_EQ(readFile(), QStringLiteral(R"({"api_host":"localhost","ip_list":["localhost"]})"));

    // A retry installs nothing twice; requests name the API host.
    test::runTask(svc->initHostConfig());
    const auto factory = api::MyHttpoverrides::current();
    EXPECT_EQ(factory->interceptors().size(), 1);
    test::runTask(api::UpdateHelper().getNewVersion());
    EXPECT_EQ(hostHeaderOfLast(), "localhost:" + std::to_string(s_service->port()));

    // The configuration is the process's one: a new service (a new start-up attempt) resets what requests read.
    auto again = service();
    // The constructor alone does this: initHostConfig() is not called on the second service.
    EXPECT_EQ(SmartHostInterceptor::installedIn(*factory)->config()->ipList, QStringList{});
    EXPECT_EQ(again->sharedHostConfig(), svc->sharedHostConfig());
}

TEST_F(SmartHostServiceTest, BlockedApiHostFailsOverToAStoredNodeHost)
{
    Failover f = failover();
    useApi(kApiHost, f.port);
    // The stored "api_host" is not ours and must be ignored.
    writeFile(QStringLiteral(R"({"api_host":"evil.example","ip_list":["127.0.0.2"]})"));
    // The product waits 2 s for each candidate; a shorter limit here, and no bound on how long a slow machine takes.
    VpnApi probe(nullptr);
    // Declared before svc, which is given its address, and so destroyed after it.
    probe.setConnectLimit(std::chrono::milliseconds(300));
    auto svc = service(&probe);

    QElapsedTimer timer;
    timer.start();
    test::runTask(svc->initHostConfig());
    // The file lists only the node host, so the wait shows that the API host was tried as well,
    // and first. The bound of 250 ms leaves some room below the 300 ms limit.
    EXPECT_GE(timer.elapsed(), 250) << "the API host is given its full limit first";
    EXPECT_EQ(svc->hostConfig().apiHost, kApiHost);
    EXPECT_EQ(svc->hostConfig().ipList, (QStringList{kNodeHost, kApiHost}));
    EXPECT_EQ(readFile(), QStringLiteral(R"({"api_host":"localhost","ip_list":["127.0.0.2","localhost"]})"));

    // The request travels through the node host, names the API host and passes certificate checks for it.
    const int before = f.node->accepted();
    // With the records cleared, a request that never arrives shows up as "<no request>" and not as
    // an older header.
    s_service->clearRequests();
    test::runTask(api::UpdateHelper().getNewVersion());
    EXPECT_GT(f.node->accepted(), before);
    // With the API port, which is not the scheme's default.
    EXPECT_EQ(hostHeaderOfLast(), "localhost:" + std::to_string(f.port));
}

TEST_F(SmartHostServiceTest, NodeHostMustStillPresentTheApiHostsCertificate)
{
    // 127.0.0.3 is not in the service's certificate; nothing listens there.
    Failover f = failover();
    useApi(QStringLiteral("127.0.0.3"), f.port);
    writeFile(QStringLiteral(R"({"api_host":"127.0.0.3","ip_list":["127.0.0.2"]})"));
    auto svc = service();
    // The set-up succeeds because its probe does not check the certificate against the API host;
    // that happens when the HTTPS request is made.
    test::runTask(svc->initHostConfig());
    // Asserted, since the failure below proves something about certificates only if the request
    // goes to the node host, which does lead to the service.
    ASSERT_EQ(svc->hostConfig().currentIp(), kNodeHost);

    s_service->clearRequests();
    EXPECT_TRUE(fails<api::HttpTextError>(api::UpdateHelper().getNewVersion()));
    EXPECT_TRUE(s_service->requests().empty()) << "no request may pass an unverified connection";
}

TEST_F(SmartHostServiceTest, RefreshTakesTlsNodesAndKeepsTheHostInUseFirst)
{
    useApi(kApiHost, s_service->port());
    auto svc = service();
    s_service->clearRequests();
    test::runTask(svc->makeHostConfig()); // not set up yet: nothing happens
    EXPECT_TRUE(s_service->requests().empty());

    test::runTask(svc->initHostConfig());
    const localservice::Json list = localservice::Json::array({
        {{"node_id", 1}, {"hostname", "10.0.0.1"}, {"proto_type", 2}},
        {{"node_id", 2}, {"hostname", "10.0.0.2"}, {"proto_type", 1}},
        {{"node_id", 3}, {"hostname", "10.0.0.3"}},
        {{"node_id", 4}, {"hostname", "10.0.0.4"}, {"proto_type", 3}},
    });
    s_service->scriptNext("nodelistv2", answer(200, nodes(list)));
    test::runTask(svc->makeHostConfig());
    const QStringList fromNodes{kApiHost, QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.4")};
    EXPECT_EQ(svc->hostConfig().ipList, fromNodes);

    // A node host in use stays first (the service's own address stands in for one).
    svc->hostConfig().ipList = {QStringLiteral("127.0.0.1"), kApiHost};
    // A scripted answer serves a single request, so the same list is scripted again for the second
    // refresh.
    s_service->scriptNext("nodelistv2", answer(200, nodes(list)));
    test::runTask(svc->makeHostConfig());
    // The list is rebuilt, not appended to: the host in use, then the API host and the two nodes,
    // each once although localhost and the first address were already listed.
    const QStringList inUseFirst = QStringList{QStringLiteral("127.0.0.1")} + fromNodes;
    EXPECT_EQ(svc->hostConfig().ipList, inUseFirst);
    EXPECT_EQ(readFile(),
              QStringLiteral(R"({"api_host":"localhost","ip_list":["127.0.0.1","localhost","10.0.0.1","10.0.0.4"]})"));

    // Failures leave the list and the file as they were.
    s_service->scriptNext("nodelistv2", answer(200, {{"status", "fail"}, {"code", 500}, {"message", "down"}}));
    s_service->scriptNext("nodelistv2",
                          answer(200, nodes(localservice::Json::array({{{"node_id", 5}, {"proto_type", 2}}}))));
    // The first round gets a failure status inside an HTTP 200 answer, the second a node without a
    // hostname. makeHostConfig() logs both and throws neither, or runTask() would end the test.
    for (int i = 0; i < 2; ++i) {
        // Cleared in each round so that the second failure has to log a line of its own.
        m_lines.clear();
        test::runTask(svc->makeHostConfig());
        EXPECT_EQ(svc->hostConfig().ipList, inUseFirst);
        EXPECT_TRUE(loggedError(QStringLiteral("make host config failed")));
    }
    EXPECT_EQ(readFile(),
              QStringLiteral(R"({"api_host":"localhost","ip_list":["127.0.0.1","localhost","10.0.0.1","10.0.0.4"]})"));
}

TEST_F(SmartHostServiceTest, DamagedFileLeavesTheApiHostAloneAndLogs)
{
    useApi(kApiHost, s_service->port());
    // Two kinds of damage: a text that was never encrypted, and a properly encrypted document
    // whose ip_list has the wrong type.
    for (const QString &content : {QStringLiteral("not a protected text"), QStringLiteral("{\"ip_list\":\"x\"}")}) {
        SCOPED_TRACE(content.toStdString());
        if (content.startsWith(u'{')) {
            writeFile(content);
        } else {
            // Written raw, past FileUtils. The QFile closes at the end of this block, so the
            // content is on disk before the service reads it.
            QFile raw(filePath());
            ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
            raw.write(content.toUtf8());
        }
        m_lines.clear();
        auto svc = service();
        test::runTask(svc->initHostConfig());
        EXPECT_EQ(svc->hostConfig().ipList, QStringList{kApiHost});
        EXPECT_TRUE(loggedError(QString()));
    }
}

TEST_F(SmartHostServiceTest, NoCandidateAnsweringFails)
{
    // Nothing listens on this port, so neither candidate can be connected to.
    const int port = test::closedPort();
    useApi(QStringLiteral("127.0.0.3"), port);
    const QString stored = QStringLiteral(R"({"api_host":"127.0.0.3","ip_list":["127.0.0.4"]})");
    writeFile(stored);
    auto svc = service();
    EXPECT_TRUE(fails<SmartHostException>(
        svc->initHostConfig(), std::function<void(const SmartHostException &)>(
                                   [](const SmartHostException &e) { EXPECT_EQ(e.message(), "No valid host ip"); })));
    // The stored host is still placed behind the API host, although none answered and the order
    // was left alone.
    EXPECT_EQ(svc->hostConfig().ipList, (QStringList{QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")}));
    // The file is not rewritten when the set-up fails, so the stored candidates remain for the
    // next start.
    EXPECT_EQ(readFile(), stored);
}

} // namespace
} // namespace larkvale
