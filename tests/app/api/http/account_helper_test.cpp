// AccountHelper against the local service: requests, digests, the key check rule, deletion and the data plan.
#include "local_service_fixture.h"

#include "app/api/http/account_helper.h"
#include "app/api/http/http_text_error.h"
#include "app/api/http/resp_simple_error.h"
#include "app/config/platform_config.h"
#include "app/utils/log_utils.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/account_store.h"

#include <QCryptographicHash>

using namespace larkvale;
using namespace larkvale::api;
using larkvale::test::LocalServiceFixture;
using larkvale::test::runTask;
using localservice::AccountStore;
using localservice::Json;

namespace {

// MD5 gives 16 bytes and toHex writes two lower-case characters for each, so the result has 32
// characters. The text is hashed as UTF-8, whatever the local encoding is.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Adds what the account tests need to the local service: members put straight into its store, the
// console output of one block, and a session's key turned into a parameter of the requests that
// follow.
class AccountHelperTest : public LocalServiceFixture {
protected:
    // Goes to the store and not through a sign-up, so no request is recorded and a test can count
    // its own: the login test below expects exactly one after adding its member.
    void addMember(const std::string &email, const std::string &password, int type = 1, const std::string &vip = {})
    {
        s_service->withLock([&](localservice::LocalService &s) {
            s.area<AccountStore>().addMember(email, password, type, vip);
            return 0;
        });
    }
    // Captures the console lines of one block.
    template<typename F> QString console(F f)
    {
        QStringList lines;
        logger().setOutput([&lines](const QString &line) { lines << line; });
        f();
        // The sink refers to the local `lines`, so it has to be gone before this function returns.
        // The block must therefore catch its own exceptions, as the callers do with EXPECT_THROW.
        logger().setOutput({});
        return lines.join(u'\n');
    }
    // The parameters are shared by every HttpUtils, so the key goes along with later requests of
    // any helper. A session without a key sets an empty one.
    void useKey(const Session &s) { HttpUtils::setParameter(QStringLiteral("_key"), s._key.value_or(QString())); }
};

} // namespace

TEST_F(AccountHelperTest, AutoRegisterSendsTheDeviceAndReadsAGuestSession)
{
    const Session s = runTask(AccountHelper().autoRegister());
    EXPECT_EQ(s.user_type, 0);
    // A missing key becomes an empty text of size 0, so it fails this check instead of throwing.
    EXPECT_EQ(s._key.value_or(QString()).size(), 32);
    const auto reqs = s_service->requests();
    ASSERT_EQ(reqs.size(), 1u);
    // rfind from position 0 can match only at the very start, so 0 means that the target begins
    // with this text. The "&" at its end shows that more parameters follow the operation.
    EXPECT_EQ(reqs[0].target.rfind("/v1/?op=signin&", 0), 0u);
    const auto &p = PlatformConfig::instance();
    // The whole body is compared: a field added, left out or moved fails the test.
    EXPECT_EQ(reqs[0].body, "devicemodel=" + QUrl::toPercentEncoding(p.devicemodel).toStdString() +
                                "&sysversion=" + QUrl::toPercentEncoding(p.sysversion).toStdString());
}

TEST_F(AccountHelperTest, ASignInAnswerNestedDeepOrOverItsCapFailsLikeAnyMalformedOne)
{
    // Well-formed JSON of about 200 KB whose data is 100,000 arrays, one inside the other.
    const std::string deep =
        R"({"status":"success","code":0,"data":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // A session that is fine but for its size: the key has its 32 characters, and the padding
    // alone adds 71,680 bytes.
    const std::string large = R"({"status":"success","code":0,"data":{"_key":")" + std::string(32, 'k') +
                              R"(","user_type":0,"padding":")" + std::string(70 * 1024, 'p') + R"("}})";
    for (const auto &body : {deep, large}) {
        localservice::ScriptedAnswer a;
        a.status = 200;
        a.body = body;
        // A script answers one request and is then used up, which is why the call after the loop
        // gets the service's own answer.
        s_service->scriptNext("signin", a);
        EXPECT_THROW(runTask(AccountHelper().autoRegister()), HttpTextError);
    }
    // The next ordinary answer is read as ever.
    EXPECT_EQ(runTask(AccountHelper().autoRegister())._key.value_or(QString()).size(), 32);
}

TEST_F(AccountHelperTest, LoginSendsTheEmailAsTypedAndTheDigestOfLowerCasedTexts)
{
    // The member is stored in lower case and signs in below with capitals in both the address and
    // the password, so the login works only if the digest ignores case.
    addMember("mixed.case@example.com", "secret pass");
    const QString email = QStringLiteral("Mixed.Case@Example.com");
    const Session s = runTask(AccountHelper().login(email, QStringLiteral("Secret PASS")));
    EXPECT_EQ(s.user_type, 1);

    // The inner hash is joined to the address as hexadecimal text, not as bytes: 22 characters of
    // address and 32 of digest make the 54 characters that the outer hash reads.
    const QString digest = md5(email.toLower() + md5(QStringLiteral("secret pass")));
    const auto reqs = s_service->requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto &p = PlatformConfig::instance();
    // The address keeps its capitals here although the digest beside it was made from the
    // lower-cased one. The password itself is not in the body, only the digest.
    EXPECT_EQ(reqs[0].body, "devicemodel=" + QUrl::toPercentEncoding(p.devicemodel).toStdString() +
                                "&sysversion=" + QUrl::toPercentEncoding(p.sysversion).toStdString() +
                                "&email=Mixed.Case%40Example.com&passwd=" + digest.toStdString());
    EXPECT_EQ(AccountHelper::passwordDigest(email, QStringLiteral("Secret PASS")), digest);
    EXPECT_EQ(digest.size(), 32);
    EXPECT_EQ(AccountHelper::passwordDigest(email, QStringLiteral("secret pass")),
              AccountHelper::passwordDigest(email, QStringLiteral("SECRET PASS")));
    // One letter less changes the digest, so the equality above comes from ignoring case and not
    // from ignoring the password.
    EXPECT_NE(AccountHelper::passwordDigest(email, QStringLiteral("secret pass")),
              AccountHelper::passwordDigest(email, QStringLiteral("secret pas")));

    // Caught by hand because the message matters too. The failure line is reached only when no
    // exception came.
    try {
        runTask(AccountHelper().login(email, QStringLiteral("wrong")));
        ADD_FAILURE() << "login with a wrong password succeeded";
    } catch (const HttpTextError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Incorrect email or password"));
    }
}

TEST_F(AccountHelperTest, SignUpThenLoginAndDuplicateSignUpFails)
{
    const Session made =
        runTask(AccountHelper().registerAccount(QStringLiteral("new@example.com"), QStringLiteral("pw1")));
    EXPECT_EQ(made.user_type, 1);
    EXPECT_EQ(made.email, QStringLiteral("new@example.com"));
    // Other capitals than at sign-up lead to the same digest and so to the same account; the
    // answer gives the address as it was registered.
    const Session again = runTask(AccountHelper().login(QStringLiteral("NEW@example.com"), QStringLiteral("PW1")));
    EXPECT_EQ(again.email, made.email);
    // The password differs from the first sign-up, so it is the address alone that makes this a
    // duplicate.
    EXPECT_THROW(runTask(AccountHelper().registerAccount(QStringLiteral("new@example.com"), QStringLiteral("x"))),
                 HttpTextError);
}

TEST_F(AccountHelperTest, CheckKeyRefreshesInvalidatesOrFailsForLackOfNetwork)
{
    addMember("vip@example.com", "pw", 2, "2031-01-02 03:04:05");
    const Session login = runTask(AccountHelper().login(QStringLiteral("vip@example.com"), QStringLiteral("pw")));
    const Session checked = runTask(AccountHelper().checkKey(login._key.value_or(QString())));
    // Whole sessions are compared: checking a valid key gives back every field that the login
    // gave.
    EXPECT_EQ(checked, login);
    EXPECT_EQ(checked.vip_expired_date, QStringLiteral("2031-01-02 03:04:05"));

    // Only user_type is set and the rest keeps its defaults. A refused key is told by this value
    // and not by an exception.
    Session invalid;
    invalid.user_type = -1;
    EXPECT_EQ(runTask(AccountHelper().checkKey(QStringLiteral("unknown"))), invalid);
    // A mistyped answer is "any other failure" too.
    s_service->scriptNext("keyinfo", answer(200, Json{{"status", "success"}, {"data", {{"user_type", "2"}}}}));
    // The user_type came as the text "2" and is not converted to a number.
    EXPECT_EQ(runTask(AccountHelper().checkKey(QStringLiteral("k"))), invalid);

    // Nothing listens on the port, so no answer comes. This one throws instead of giving the
    // invalid session: a caller can tell a lost network from a key that is no longer good.
    AccountHelper offline{HttpUtils(makeOverrides(options(true, test::closedPort())))};
    try {
        runTask(offline.checkKey(QStringLiteral("k")));
        ADD_FAILURE() << "checkKey without a network succeeded";
    } catch (const RespSimpleError &e) {
        EXPECT_EQ(e.code(), 400);
    }
}

TEST_F(AccountHelperTest, DeletionInformationAndDeletion)
{
    addMember("gone@example.com", "pw");
    // The deletion calls run with this member's key, so the login has to come first.
    useKey(runTask(AccountHelper().login(QStringLiteral("gone@example.com"), QStringLiteral("pw"))));
    EXPECT_TRUE(runTask(AccountHelper().queryDelAccountInfo()).contains(QStringLiteral("cannot be undone")));
    EXPECT_TRUE(runTask(AccountHelper().deleteAccount(QStringLiteral("Gone@example.com"), QStringLiteral("PW"))));
    const auto reqs = s_service->requests();
    // The address goes out as typed. Only the start of the body is compared, so the digest's value
    // is left open.
    EXPECT_EQ(reqs.back().body.rfind("step=2&email=Gone%40example.com&passwd=", 0), 0u);
    // The same address and password signed in above, so a failure now shows that the account is
    // gone.
    EXPECT_THROW(runTask(AccountHelper().login(QStringLiteral("gone@example.com"), QStringLiteral("pw"))),
                 HttpTextError);

    // The three operations that print their failure before passing it on.
    s_service->scriptNext("accountdelete", answer(200, Json{{"status", "fail"}, {"code", 9}, {"message", "M1"}}));
    s_service->scriptNext("accountv2", answer(200, Json{{"status", "fail"}, {"code", 9}, {"message", "M3"}}));
    const QString printed = console([] {
        EXPECT_THROW(runTask(AccountHelper().queryDelAccountInfo()), RespSimpleError);
        // The M1 script was used up by the call before, so this one gets the service's own
        // refusal, as the text expected below shows.
        EXPECT_THROW(runTask(AccountHelper().deleteAccount(QStringLiteral("a@b.c"), QStringLiteral("p"))),
                     HttpTextError);
        EXPECT_THROW(runTask(AccountHelper().queryDataPlanInfo()), RespSimpleError);
    });
    EXPECT_TRUE(printed.contains(QStringLiteral("queryDelAccountInfo failed:"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("M1")));
    EXPECT_TRUE(printed.contains(QStringLiteral("deleteAccount failed: Incorrect email or password")));
    EXPECT_TRUE(printed.contains(QStringLiteral("M3")));
    // The others pass failures on silently.
    const QString quiet = console([] { EXPECT_THROW(runTask(AccountHelper().login("a@b.c", "p")), HttpTextError); });
    // The login still throws; it just prints no line about it.
    EXPECT_FALSE(quiet.contains(QStringLiteral("failed")));
}

TEST_F(AccountHelperTest, DataPlanGroupsBecomeLinesAndPairs)
{
    auto pair = [](const char *t, const char *v) { return Json{{"title", t}, {"value", v}}; };
    s_service->scriptNext("accountv2",
                          answer(200, Json{{"status", "success"},
                                           {"data", Json::array({{{"content", {pair("a", "1"), pair("b", "2")}}},
                                                                 {{"content", {pair("c", "3"), pair("d", "4")}}}})}}));
    // Each group opens with a line and its pairs follow in their order: two groups of two pairs
    // make six entries.
    const QList<PairValue> expected{PairValue::line(), {"a", "1"}, {"b", "2"},
                                    PairValue::line(), {"c", "3"}, {"d", "4"}};
    EXPECT_EQ(runTask(AccountHelper().queryDataPlanInfo()), expected);

    s_service->scriptNext("accountv2", answer(200, Json{{"status", "success"}, {"data", Json::array()}}));
    // A plan without groups is a success with nothing in it, not a failure.
    EXPECT_TRUE(runTask(AccountHelper().queryDataPlanInfo()).isEmpty());

    // The service's own summary for a fresh guest.
    useKey(runTask(AccountHelper().autoRegister()));
    const QList<PairValue> live = runTask(AccountHelper().queryDataPlanInfo());
    ASSERT_FALSE(live.isEmpty());
    EXPECT_TRUE(live.first().isLine());
    // Two lines mean two groups, as a line stands only at the start of a group.
    EXPECT_EQ(std::count_if(live.begin(), live.end(), [](const PairValue &p) { return p.isLine(); }), 2);
}
