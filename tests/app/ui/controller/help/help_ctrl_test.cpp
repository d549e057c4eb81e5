// The help articles and tips against the local service: once per language, held empties, refetched failures.

#include "app/api/http/help_helper.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/controller/memory_credential_store.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/service_registry.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tests/common/idle_host.h"

using namespace larkvale;
using larkvale::test::runTask;
using larkvale::test::spinUntil;
using localservice::ScriptedAnswer;

namespace {

// Puts an initialised AppService on top of the local service, so a HelpCtrl built on m_app has its
// requests recorded and answered by s_service.
class HelpCtrlTest : public test::LocalServiceFixture {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        // The VPN channel gets its handler before AppService exists, so a call that init() makes
        // through m_vpnApi already finds someone to answer.
        test::answerAsIdleHost(m_native);
        AppService::Options o;
        o.dataDir = m_data.path();
        o.systemLocale = QLocale(QLocale::English);
        o.credentials = std::make_shared<MemoryCredentialStore>();
        // The registry takes the unique_ptr and hands back a plain pointer: m_app is borrowed and
        // must not be deleted here.
        m_app = state::ServiceRegistry::put(std::make_unique<AppService>(&m_vpnApi, o));
        runTask(m_app->init());
    }

    int requests(const std::string &op) const
    {
        int n = 0;
        for (const auto &r : s_service->requests()) {
            const std::string *name = localservice::findParam(r.query, "op");
            // The conditional covers the whole of `name && *name == op`, so a request without an
            // op parameter adds 0 and its null pointer is not read.
            n += name && *name == op ? 1 : 0;
        }
        return n;
    }

    static ScriptedAnswer failing()
    {
        ScriptedAnswer a;
        a.status = 500;
        a.body = "down";
        return a;
    }

    // Declared before the channel and the API built on its two ends: members are destroyed in
    // reverse order, so the pair outlives both.
    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    VpnApi m_vpnApi{&m_pair.app()};
    QTemporaryDir m_data;
    AppService *m_app = nullptr;
};

} // namespace

TEST_F(HelpCtrlTest, ArticlesComeOncePerLanguageAndAtOnceAfterAChange)
{
    // Registering the controller starts its two fetches. One built directly on the stack, as in
    // the tips test below, sends nothing by itself.
    HelpCtrl *help = state::ServiceRegistry::put(std::make_unique<HelpCtrl>(m_app));
    // The article fetch and the tip sequence run until the service has answered both.
    EXPECT_EQ(help->pendingRequests(), 2);
    // shopTip is the last tip of the sequence, so its text shows that the others were asked for
    // too. The counter may reach 0 a little later, hence the second wait.
    ASSERT_TRUE(spinUntil([&] { return help->state().isSuccess() && !help->shopTip().isEmpty(); }));
    ASSERT_TRUE(spinUntil([&] { return help->pendingRequests() == 0; }));
    EXPECT_EQ(requests("article"), 1);
    EXPECT_EQ(help->state().value().size(), 4);
    EXPECT_EQ(help->mainTip(), QStringLiteral("Pick a server and press the button to connect."));

    // "Help" chosen again in the same language: nothing is fetched.
    help->queryHelpList();
    // An explicit false behaves like the default argument: a held list is kept.
    help->queryHelpList(false);
    EXPECT_TRUE(help->state().isSuccess());
    EXPECT_EQ(requests("article"), 1);

    // The language changes while the page is elsewhere: articles and tips come again, in Chinese.
    m_app->updateLanguage(QStringLiteral("zh"));
    // Checked before the event loop runs again, so the language change itself must have dropped
    // the English success state.
    EXPECT_TRUE(help->state().isLoading());
    // An English tip may still be held here, so the wait looks for a Chinese first character and
    // not for just any text.
    ASSERT_TRUE(spinUntil([&] { return help->state().isSuccess() && help->shopTip().startsWith(u'升'); }));
    EXPECT_EQ(requests("article"), 2);
    EXPECT_EQ(help->lang, QStringLiteral("zh"));
    EXPECT_EQ(help->state().value().first().title, QStringLiteral("如何连接？"));
    // Each tip is a "common" request of its own: 3 in English and 3 in Chinese make 6.
    EXPECT_EQ(requests("common"), 6);
}

TEST_F(HelpCtrlTest, AnEmptyListIsHeldAFailureIsNotAndRetryAlwaysFetches)
{
    ScriptedAnswer empty;
    empty.status = 200;
    empty.body = localservice::Json{
        {"status", "success"}, {"code", 0}, {"message", "success"}, {"data", localservice::Json::array()}};
    // Scripted before the controller is registered, because registration already sends the first
    // article request.
    s_service->scriptNext("article", empty);
    HelpCtrl *help = state::ServiceRegistry::put(std::make_unique<HelpCtrl>(m_app));
    ASSERT_TRUE(spinUntil([&] { return help->state().isEmpty(); }));
    help->queryHelpList();
    EXPECT_TRUE(help->state().isEmpty());
    EXPECT_EQ(requests("article"), 1);

    // "Retry" fetches whatever is held; a failure holds nothing, so the next "Help" fetches again.
    s_service->scriptNext("article", failing());
    help->queryHelpList(true);
    ASSERT_TRUE(spinUntil([&] { return help->state().isError(); }));
    // The message is "error", not the body "down" that the service sent.
    EXPECT_EQ(help->state().message(), QStringLiteral("error"));
    help->queryHelpList();
    ASSERT_TRUE(spinUntil([&] { return help->state().isSuccess(); }));
    // One empty answer, one failed retry and one good fetch: 1 + 1 + 1 = 3. The unforced call on
    // the held empty list added none.
    EXPECT_EQ(requests("article"), 3);
}

TEST_F(HelpCtrlTest, TipsStopAtTheFirstFailureAndKeepWhatTheyShowed)
{
    HelpCtrl help(m_app);
    // Seeded so that an untouched tip can be told from one that was reset.
    help.shopTip = QStringLiteral("earlier");
    // Answers scripted for one op are used up in order; this blank one takes the first turn so
    // that the failure meets the second request.
    s_service->scriptNext("common", ScriptedAnswer{}); // main_tip: the real answer
    s_service->scriptNext("common", failing());        // mine_tip fails
    runTask(help.queryCommonTips());
    EXPECT_EQ(help.mainTip(), QStringLiteral("Pick a server and press the button to connect."));
    EXPECT_EQ(help.mineTip(), QString());
    EXPECT_EQ(help.shopTip(), QStringLiteral("earlier"));
    // The third tip was not asked for after the failure of the second.
    EXPECT_EQ(requests("common"), 2);
    ASSERT_FALSE(s_service->requests().empty());
    // The tips share one op, so only the body tells which of them was requested last.
    EXPECT_NE(s_service->requests().back().body.find("cfg_key=mine_tip"), std::string::npos);
}

TEST(HelpRecords, ReadAndWriteBackInKeyOrder)
{
    const auto item = api::HelpItem::fromJson(api::Json{{"detail", "d"}, {"title", "t"}});
    // The input names detail first, yet title is written first: the order comes from the record,
    // not from the JSON it was read from.
    EXPECT_EQ(item.toJson().dump(), R"({"title":"t","detail":"d"})");
    // An absent field is read without an error and written back as null; it is neither left out
    // nor turned into an empty text.
    EXPECT_EQ(api::HelpItem::fromJson(api::Json::object()).toJson().dump(), R"({"title":null,"detail":null})");
    const auto tip = api::TipsItem::fromJson(api::Json{{"cfg_val", "v"}, {"cfg_key", "k"}});
    EXPECT_EQ(tip.toJson().dump(), R"({"cfg_key":"k","cfg_val":"v"})");
    EXPECT_THROW(api::HelpItem::fromJson(api::Json::array()), api::JsonReadError);
}
