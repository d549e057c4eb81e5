// The node operations against the local service: lists, default node, allowance and tunnel parameters.

#include "app/api/http/node_helper.h"
#include "app/api/http/resp_simple_error.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/node_store.h"

#include <QDateTime>

#include <algorithm>
#include <set>

#include <zlib.h>

#include <gtest/gtest.h>

using namespace larkvale;
using namespace larkvale::api;
using larkvale::test::runTask;
namespace ls = larkvale::localservice;

namespace {

// Runs against one service shared by the whole suite. The inherited SetUp() clears scripted
// answers and recorded requests before each test, so the request checks below see only what the
// current test sent.
class NodeHelperTest : public test::LocalServiceFixture {
protected:
    // Hides the fixture's static method of the same name, so the base version has to be called by
    // hand. It goes first because it creates s_service, which the seeding dereferences.
    static void SetUpTestSuite()
    {
        LocalServiceFixture::SetUpTestSuite();
        ls::seedNodeDemo(*s_service);
    }

    static Json envelope(Json data) { return Json{{"status", "success"}, {"code", 0}, {"data", std::move(data)}}; }

    // Gives a missing parameter a visible marker, so a test can tell it from one sent with an
    // empty value and never dereferences null.
    static std::string query(const ls::RecordedRequest &r, const char *name)
    {
        const auto *v = ls::findParam(r.query, name);
        return v ? *v : "<absent>";
    }
};

} // namespace

TEST_F(NodeHelperTest, DemoListReadsInServiceOrder)
{
    const QList<NodeLink> list = runTask(NodeHelper().queryNodeListV2());
    ASSERT_EQ(list.size(), 6);
    std::set<qint64> types;
    std::set<qint64> protos;
    for (int i = 0; i < list.size(); ++i) {
        // Ids must run 1 to 6 in list order, so a client that sorted or dropped nodes would fail
        // here.
        EXPECT_EQ(list[i].node_id, i + 1);
        types.insert(*list[i].node_type);
        protos.insert(*list[i].proto_type);
        // Fatal on purpose: the next line dereferences both optionals.
        ASSERT_TRUE(list[i].acl_group && list[i].acl_group->acl_config);
        EXPECT_FALSE(list[i].acl_group->acl_config->isEmpty());
    }
    // The sets drop duplicates, so this asks only that each of the three node types and both
    // protocol types occurs somewhere among the six nodes.
    EXPECT_EQ(types, (std::set<qint64>{0, 1, 2}));
    EXPECT_EQ(protos, (std::set<qint64>{1, 2}));
    const auto reqs = s_service->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(query(reqs[0], "proto_type"), "2");
    EXPECT_EQ(query(reqs[0], "class"), "<absent>");

    // The rule files and icons the list names are served, with the checksums it states.
    for (const auto &c : *list[0].acl_group->acl_config) {
        // A local copy supplies both begin() and end() and keeps the iterator valid for the checks
        // below.
        const auto files = ls::NodeStore::files();
        const auto it = std::find_if(files.begin(), files.end(), [&](const auto &f) {
            return QString::fromStdString(f.first) == *c.file_name;
        });
        ASSERT_NE(it, files.end());
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(it->second.data()), uInt(it->second.size()));
        // The list states checksums as lowercase hex without leading zeros: 0x0000ab12 would read
        // "ab12".
        EXPECT_EQ(*c.crc32, QString::number(crc, 16));
        EXPECT_EQ(*c.url, fileUrl(*c.file_name));
    }
}

TEST_F(NodeHelperTest, OneMistypedElementFailsTheWholeList)
{
    // The sound element comes first, so a reader that skipped bad elements or stopped at one would
    // return node 1 instead of throwing.
    Json good = Json::parse(R"({"node_id": 1, "speed_port": "443"})");
    Json bad = Json::parse(R"({"node_id": 2, "speed_port": 443})");
    s_service->scriptNext("nodelistv2", answer(200, envelope(Json::array({good, bad}))));
    try {
        runTask(NodeHelper().queryNodeListV2());
        FAIL() << "list read";
    } catch (const JsonReadError &e) {
        EXPECT_EQ(e.key(), "speed_port");
    }
    // An empty array is a valid answer for the list, unlike for getDefaultNode(), which throws on
    // it.
    s_service->scriptNext("nodelistv2", answer(200, envelope(Json::array())));
    EXPECT_TRUE(runTask(NodeHelper().queryNodeListV2()).isEmpty());
}

TEST_F(NodeHelperTest, DefaultNodeAndFreeTime)
{
    const NodeLink n = runTask(NodeHelper().getDefaultNode());
    EXPECT_EQ(n.node_id, 1);
    EXPECT_EQ(n.node_type, 0);
    EXPECT_EQ(query(s_service->requests().back(), "class"), "index");

    s_service->scriptNext("nodelistv2", answer(200, envelope(Json::array())));
    EXPECT_ANY_THROW(runTask(NodeHelper().getDefaultNode()));
    // The HTTP status stays 200; the refusal is in the body, and its code and message must arrive
    // unchanged in RespSimpleError.
    s_service->scriptNext("nodelistv2", answer(200, Json{{"status", "fail"}, {"code", 500100}, {"message", "busy"}}));
    try {
        runTask(NodeHelper().getDefaultNode());
        FAIL();
    } catch (const RespSimpleError &e) {
        EXPECT_EQ(e.code(), 500100);
        EXPECT_EQ(e.message(), QStringLiteral("busy"));
    }

    const FreeNodeTime t = runTask(NodeHelper().getFreeNodeTime());
    const QDateTime created = QDateTime::fromString(*t.created_at, Qt::ISODate);
    const QDateTime expired = QDateTime::fromString(*t.expired_at, Qt::ISODate);
    ASSERT_TRUE(created.isValid() && expired.isValid()) << t.created_at->toStdString();
    // Comparing the two stamps with each other, not with the clock, keeps the result independent
    // of when the test runs.
    EXPECT_EQ(created.secsTo(expired), 3600);
}

TEST_F(NodeHelperTest, TunnelParametersDecryptToTheNodesConfig)
{
    const QList<NodeLink> list = runTask(NodeHelper().queryNodeListV2());
    s_service->clearRequests();
    // node_speed is sent as three times the latency: 33 becomes "99", and a latency of -1 goes out
    // as "-3" without being clamped.
    const struct {
        int index;
        int latency;
        const char *speed;
    } cases[] = {{0, 0, "0"}, {1, 33, "99"}, {0, -1, "-3"}};
    for (const auto &c : cases) {
        NodeLink node = list[c.index];
        node.latency = c.latency;
        const VpnConfig config = runTask(NodeHelper().requestVpnConfig(node));
        // The expected parameters are built straight from the service's own store, under its lock,
        // so the comparison covers the encrypted answer, its decryption and the parsing together.
        const auto expected = s_service->withLock([&](ls::LocalService &s) {
            auto &store = s.area<ls::NodeStore>();
            return store.vpnConfig(*store.find(int(*node.node_id)), s.certificates());
        });
        EXPECT_EQ(config.toJson().dump(), expected.dump());
        const auto r = s_service->requests().back();
        EXPECT_EQ(query(r, "node_id"), std::to_string(*node.node_id));
        EXPECT_EQ(query(r, "node_speed"), c.speed);
    }

    // A TLS node's parameters carry the over-TLS settings.
    NodeLink frankfurt = list[2];
    const VpnConfig tls = runTask(NodeHelper().requestVpnConfig(frankfurt));
    ASSERT_TRUE(tls.over_tls_settings);
    EXPECT_TRUE(tls.over_tls_settings->enable);

    // The same answer read with another key fails (bad padding, or text that is not JSON).
    const Json data = runTask(HttpUtils().get(QStringLiteral("/v1/?op=acceleratev2"),
                                              {{QStringLiteral("node_id"), QStringLiteral("1")},
                                               {QStringLiteral("node_speed"), QStringLiteral("0")}}));
    const QString text = QString::fromStdString(data.get<std::string>());
    // Decrypting with the default key and iv must work first; otherwise the failures below would
    // prove nothing about the key.
    EXPECT_TRUE(Json::parse(NodeHelper::decryptAes256Cbc(text).toStdString()).is_object());
    const QByteArray iv = "9c3e71b5a0d84f26";
    // The first key has the 32 bytes AES-256 takes, the second only five, so both a wrong value
    // and a wrong length are tried.
    for (const QByteArray &key : {QByteArray("4f1a6e09d2c85b73e0a94d16f8c25b0f"), QByteArray("short")}) {
        EXPECT_ANY_THROW(VpnConfig::fromJson(Json::parse(NodeHelper::decryptAes256Cbc(text, key, iv).toStdString())))
            << key.constData();
    }
    EXPECT_ANY_THROW(NodeHelper::decryptAes256Cbc(QStringLiteral("not base64!")));
}

TEST_F(NodeHelperTest, ServiceRefusalsReachTheCaller)
{
    NodeLink unknown;
    unknown.node_id = 99;
    NodeLink vip;
    vip.node_id = 5;
    // Id 99 lies outside the six demo nodes, while id 5 is among them and is still refused, with a
    // different code.
    for (const auto &[node, code] : {std::pair{unknown, 400301}, std::pair{vip, 500203}}) {
        try {
            runTask(NodeHelper().requestVpnConfig(node));
            // Not FAIL(), which would return and leave the second node untried.
            ADD_FAILURE() << code;
        } catch (const RespSimpleError &e) {
            EXPECT_EQ(e.code(), code);
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // A node without an id gives std::invalid_argument, which callers can tell apart from a
    // refusal by the service.
    EXPECT_THROW(runTask(NodeHelper().requestVpnConfig(NodeLink{})), std::invalid_argument);
}
