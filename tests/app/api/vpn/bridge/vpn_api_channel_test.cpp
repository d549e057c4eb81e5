// VpnApi over the real channel layer: the host's VPN plug-in on the other end, or a native side that fails.
#include "app/api/vpn/vpn_api.h"
#include "host/tunnel/time_zone.h"
#include "host/tunnel/tunnel_supervisor.h"
#include "host/tunnel/vpn_api_plugin.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/missing_plugin_exception.h"
#include "platform/engine/plugin_registrar.h"
#include "tests/common/coro_test.h"
#include "tests/common/host_plugin_side.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

using larkvale::LinkStatus;
using larkvale::linkStatusName;
using larkvale::VpnApi;
using larkvale::test::hostPluginSide;
using larkvale::test::runTask;
using larkvale::test::spinUntil;
namespace engine = larkvale::engine;

TEST(VpnApiChannel, StatusTimeZoneAndCloseWithTheHostPlugin)
{
    VpnApi api(&hostPluginSide().pair.app());
    QStringList statuses;
    // The subscription is tied to this object. It is declared after the list the callback writes
    // to, so it is destroyed first and the callback cannot outlive the list.
    QObject page;
    api.registerStatusNotify(&page, [&statuses](const LinkStatus &s) { statuses.append(linkStatusName(s)); });
    int goneCalls = 0;
    {
        // This page dies at the end of the block, while the counter lives on, so a late call would
        // be counted instead of touching a dead variable.
        QObject closedPage;
        api.registerStatusNotify(&closedPage, [&goneCalls](const LinkStatus &) { ++goneCalls; });
    }

    EXPECT_EQ(runTask(api.status()), LinkStatus::Closed);
    // The expected value comes from the host's own function, so the test holds in whatever time
    // zone the machine uses.
    EXPECT_EQ(runTask(api.getTimeZone()), QString::fromStdString(larkvale::host::resolveTimeZone()));
    // Closing a closed tunnel is answered and changes nothing.
    runTask(api.close());
    EXPECT_EQ(runTask(api.status()), LinkStatus::Closed);

    // The plug-in announces itself once its start-up check has run (about 500 ms after it was made).
    EXPECT_TRUE(spinUntil([&] { return !statuses.isEmpty(); }, 5000));
    // The wait above only records a failure and carries on, so the list may still be empty here
    // and first() needs an element.
    if (!statuses.isEmpty()) {
        EXPECT_EQ(statuses.first(), QStringLiteral("closed"));
    }
    // Checked after the wait, because a zero count proves something only once a status has gone
    // out to the page that is still alive.
    EXPECT_EQ(goneCalls, 0) << "a destroyed subscriber must never be called";
}

TEST(VpnApiChannel, NativeErrorsAreAbsorbedAsSpecifiedAndOtherFailuresPassThrough)
{
    engine::MessengerPair pair;
    engine::MethodChannel native(&pair.host(), QString::fromLatin1(VpnApi::methodChannelName));
    QStringList calls;
    // The handler owns the result object and must answer through it. It notes the method name
    // first, then refuses whatever was asked.
    native.setMethodCallHandler([&calls](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
        calls.append(QString::fromStdString(call.method()));
        r->error("native_failure", "the host could not do it");
    });
    VpnApi api(&pair.app());

    // A native error becomes a status of its own here, while the time zone call below turns the
    // same error into an exception whose text is just "error", without the native code or message.
    EXPECT_EQ(runTask(api.status()), LinkStatus::Other);
    try {
        runTask(api.getTimeZone());
        ADD_FAILURE() << "getTimeZone must fail";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "error");
    }
    // These three calls swallow the native error, so the caller sees them finish normally.
    EXPECT_NO_THROW(runTask(api.open(QStringLiteral("{}"))));
    EXPECT_NO_THROW(runTask(api.close()));
    EXPECT_NO_THROW(runTask(api.exitApp(false)));
    // Proves that each call reached the native side once and in this order. Without it, a method
    // that sent nothing would also pass the no-throw checks.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("status"), QStringLiteral("get_time_zone"), QStringLiteral("open"),
                                  QStringLiteral("close"), QStringLiteral("exit_app")}));

    // A status of the wrong type is not a native error.
    native.setMethodCallHandler([](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> r) {
        // The answer is a success that carries a default-constructed value, so the error handling
        // tested above does not apply and both calls throw.
        r->success(engine::EncodableValue());
    });
    EXPECT_THROW(runTask(api.status()), std::runtime_error);
    EXPECT_THROW(runTask(api.getTimeZone()), std::runtime_error);

    // Nobody on the other end: the missing plug-in reaches the caller.
    engine::MessengerPair empty;
    // No method channel is created on the host end of this pair, so no handler can answer.
    VpnApi lonely(&empty.app());
    EXPECT_THROW(runTask(lonely.status()), engine::MissingPluginException);
    // close() absorbs a native error, as shown above, but not a missing plug-in.
    EXPECT_THROW(runTask(lonely.close()), engine::MissingPluginException);
}

TEST(VpnApiChannel, OpenSendsTheDocumentAsConfig)
{
    engine::MessengerPair pair;
    engine::MethodChannel native(&pair.host(), QString::fromLatin1(VpnApi::methodChannelName));
    engine::EncodableValue received;
    native.setMethodCallHandler([&received](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
        // Kept in a variable outside the handler so that the arguments can be examined after the
        // call has ended.
        received = call.arguments();
        r->success("success");
    });
    VpnApi api(&pair.app());
    runTask(api.open(QStringLiteral(R"({"password":"p"})")));
    const std::string *config = received.findString("config");
    // Must stop the test on null, because the next check dereferences the pointer. The message
    // prints what arrived instead.
    ASSERT_NE(config, nullptr) << received.toDebugString();
    // The document travels as one string under "config", character for character, not as a decoded
    // map.
    EXPECT_EQ(*config, R"({"password":"p"})");
}
