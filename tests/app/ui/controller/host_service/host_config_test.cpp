/*
 * Checks how the host for a request is chosen from a candidate list and written into the request.
 * HostConfig pairs the API host's name with an ordered list whose first entry is the one in use.
 * SmartHostInterceptor holds a shared HostConfig and reads it at each request, so a changed list
 * takes effect without installing anything again. The URL then follows the candidate, while the
 * Host header and the certificate check stay with the API host.
 */
#include "app/api/http/model/host_config.h"
#include "app/ui/controller/smart_host_exception.h"
#include "app/ui/controller/smart_host_interceptor.h"

#include <gtest/gtest.h>

namespace larkvale {
namespace {

using api::HostConfig;

TEST(HostConfig, CurrentIpAndMoveIpToFirst)
{
    struct Case {
        QStringList list;
        QString host;
        QStringList expected;
    };
    // The host is removed once, if present, and then put in front: for {b, a, a} and "a", the
    // first "a" goes, leaving {b, a}, and the result is {a, b, a}.
    const Case cases[] = {
        {{}, QStringLiteral("a"), {}}, // an empty list stays empty
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("c"),
         {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}},
        {{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("x"), // inserted even when absent
         {QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b")}},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("a"), // first occurrence only
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}},
        {{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("a")}, QStringLiteral("a"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}},
    };
    for (const auto &c : cases) {
        HostConfig h{QStringLiteral("api"), c.list};
        // value(0) gives a default QString for an empty list, so currentIp() must cope with having
        // no candidate.
        EXPECT_EQ(h.currentIp(), c.list.value(0));
        h.moveIpToFirst(c.host);
        EXPECT_EQ(h.ipList, c.expected) << c.list.join(u',').toStdString() << " <- " << c.host.toStdString();
    }
}

TEST(HostConfig, JsonFormKeepsKeyOrderAndRejectsWrongTypes)
{
    const HostConfig h{QStringLiteral("api.larkvale.example"), {QStringLiteral("n1"), QStringLiteral("10.0.0.2")}};
    EXPECT_EQ(h.toJson().dump(), R"({"api_host":"api.larkvale.example","ip_list":["n1","10.0.0.2"]})");
    EXPECT_EQ(HostConfig::fromJson(h.toJson()), h);
    // A null api_host and an absent ip_list both read as the defaults; only a value of the wrong
    // type is an error.
    EXPECT_EQ(HostConfig::fromJson(api::Json::parse(R"({"api_host":null})")), HostConfig{});
    // In turn: a text for the list, a number inside the list, a number for the name, and two
    // documents that are not objects.
    for (const char *bad : {R"({"ip_list":"n1"})", R"({"ip_list":[1]})", R"({"api_host":3})", "[]", "\"x\""})
        EXPECT_THROW(HostConfig::fromJson(api::Json::parse(bad)), api::JsonReadError) << bad;
}

TEST(SmartHostInterceptor, RewritesToTheCandidateAndVerifiesTheApiHostName)
{
    auto config = std::make_shared<HostConfig>(HostConfig{QStringLiteral("localhost"), {}});
    SmartHostInterceptor interceptor(config);
    auto request = [&] {
        api::HttpRequestOptions o;
        o.baseUrl = QStringLiteral("https://localhost:8443");
        o.path = QStringLiteral("/v1/?op=login");
        interceptor.onRequest(o);
        return o;
    };

    // No candidate yet: the address stays, the header is set.
    auto o = request();
    EXPECT_EQ(o.baseUrl, QStringLiteral("https://localhost:8443"));
    EXPECT_EQ(o.header("host"), "localhost:8443");
    EXPECT_TRUE(o.peerVerifyName.isEmpty());

    // The first candidate replaces the name only; port 8443 and the path stay. Since the URL no
    // longer names the API host, peerVerifyName must carry "localhost" for the certificate check.
    config->ipList = {QStringLiteral("127.0.0.2"), QStringLiteral("localhost")};
    o = request();
    EXPECT_EQ(o.baseUrl, QStringLiteral("https://127.0.0.2:8443"));
    EXPECT_EQ(o.url().toString(), QStringLiteral("https://127.0.0.2:8443/v1/?op=login"));
    EXPECT_EQ(o.header("Host"), "localhost:8443");
    EXPECT_EQ(o.peerVerifyName, QStringLiteral("localhost"));

    // With the API host itself as candidate, the URL already has the right name and no separate
    // one is set.
    config->ipList = {QStringLiteral("localhost")};
    o = request();
    EXPECT_EQ(o.baseUrl, QStringLiteral("https://localhost:8443"));
    EXPECT_TRUE(o.peerVerifyName.isEmpty());

    // On the scheme's own port the header is the bare name.
    api::HttpRequestOptions plain;
    plain.baseUrl = QStringLiteral("https://localhost");
    interceptor.onRequest(plain);
    EXPECT_EQ(plain.header("host"), "localhost");
}

TEST(SmartHostException, TextForm)
{
    const SmartHostException e(QStringLiteral("No valid host ip"));
    EXPECT_EQ(e.message(), QStringLiteral("No valid host ip"));
    // toString() and what() carry the class name as a prefix; message() is the bare text.
    EXPECT_EQ(e.toString(), QStringLiteral("SmartHostException: No valid host ip"));
    EXPECT_STREQ(e.what(), "SmartHostException: No valid host ip");
}

} // namespace
} // namespace larkvale
