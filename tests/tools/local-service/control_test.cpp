// The local service's control API: only the holder of its token reads or scripts it, and its record stays bounded.
#include "tools/local-service/local_service.h"
#include "tools/local-service/service_control.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <gtest/gtest.h>
#include <httplib.h>

using namespace larkvale::localservice;

TEST(LocalServiceControl, OnlyTheTokenHolderReadsTheRecordedRequestsOrScriptsAnswers)
{
    LocalService service;
    const int port = service.start(0);
    httplib::SSLClient client("127.0.0.1", port);
    // The client is given no certificate authority to check the service against, and this test is
    // about the token alone.
    client.enable_server_certificate_verification(false);
    const struct {
        const char *token;
        // No header at all, a wrong token of the right length, and an empty header: each must be
        // refused in the same way.
        int status;
    } cases[] = {{nullptr, 403}, {"0123456789abcdef0123456789abcdef", 403}, {"", 403}};
    for (const auto &c : cases) {
        httplib::Headers headers;
        if (c.token)
            headers.emplace("X-Larkvale-Control", c.token);
        const auto read = client.Get("/_control/requests", headers);
        // Tells a failed connection from a refusal, and must come before the result is
        // dereferenced.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->status, c.status);
        const auto script =
            client.Post("/_control/next?op=signin", headers, R"({"status":200,"body":"x"})", "application/json");
        ASSERT_TRUE(script);
        EXPECT_EQ(script->status, c.status);
    }
    const auto allowed = client.Get("/_control/requests", {{"X-Larkvale-Control", service.controlToken()}});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_EQ(service.controlToken().size(), 32u);
    // The second service is never started, so a token does not depend on start(), and each
    // instance has its own.
    EXPECT_NE(LocalService().controlToken(), service.controlToken());
}

TEST(LocalServiceControl, TheRecordKeepsTheNewestRequestsOnly)
{
    ServiceControl control;
    for (int i = 0; i < 5000; ++i) {
        RecordedRequest r;
        // The number in the path shows which request it was, so the last one kept can be
        // recognized as the newest.
        r.path = "/v1/" + std::to_string(i);
        control.record(r);
    }
    const auto kept = control.requests();
    EXPECT_LE(kept.size(), ServiceControl::kMaxRecorded);
    // The lower bound leaves room for dropping old entries in batches, but not for emptying the
    // record.
    EXPECT_GE(kept.size(), ServiceControl::kMaxRecorded / 2);
    EXPECT_EQ(kept.back().path, "/v1/4999");
}
