// The record reading helper and the account records: absent, null, mistyped and written-back fields.
#include "app/api/http/log_interceptor.h"
#include "app/api/http/model/bounded_json.h"
#include "app/api/http/model/pair_value.h"
#include "app/api/http/model/resp_simple.h"
#include "app/api/http/model/session.h"

#include <gtest/gtest.h>

using namespace larkvale::api;

// Feeds literal JSON texts to the record readers and checks the fields, the written text or the
// key carried by the error. Reading is lenient about absent, null and unknown keys but strict
// about types, while writing uses a fixed key order whatever order came in. The later tests check
// that secrets stay out of logged addresses and bodies, and that oversized bodies are refused
// before they become records. The tests share no state, so each can change alone.
TEST(RecordsTest, SessionReadsAbsentAndNullAsEmptyAndWritesFixedOrder)
{
    const Session s = Session::fromJson(Json::parse(R"({"user_type":2,"email":null,"extra":[1],"_key":"k"})"));
    EXPECT_EQ(s._key, QStringLiteral("k"));
    EXPECT_FALSE(s.email.has_value());
    EXPECT_FALSE(s.email_bind.has_value());
    EXPECT_EQ(s.user_type, 2);
    // The unknown "extra" is gone, and email_bind and vip_expired_date, absent from the input,
    // come out as null just like the email that was null.
    EXPECT_EQ(s.toJson().dump(),
              R"({"_key":"k","email":null,"email_bind":null,"user_type":2,"vip_expired_date":null})");
    EXPECT_EQ(Session::fromJson(s.toJson()), s);
}

TEST(RecordsTest, WrongTypeFailsTheWholeReadNamingTheKey)
{
    struct Case {
        const char *json;
        std::string key;
    };
    // 4294967296 is 2 to the 32nd, so a number too large for the field has to fail like a wrong
    // type instead of being cut to 0. The array has no key to blame, so the error carries the
    // record's name.
    const Case cases[] = {
        {R"({"user_type":"2"})", "user_type"},
        {R"({"email":5})", "email"},
        {R"({"email_bind":1.5})", "email_bind"},
        {R"({"user_type":4294967296})", "user_type"},
        {R"([1])", "Session"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            Session::fromJson(Json::parse(c.json));
            // Reached only when nothing was thrown. It records a failure without leaving the test,
            // so the remaining cases still run.
            ADD_FAILURE() << "read succeeded";
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.key(), c.key);
        }
    }
    // The error names the innermost key: the second element's title is at fault, so "title" is
    // reported and not the "content" passed in.
    try {
        json::readValue<QList<PairValue>>(Json::parse(R"([{"title":"a"},{"title":1}])"), "content");
        ADD_FAILURE() << "read succeeded";
    } catch (const JsonReadError &e) {
        EXPECT_EQ(e.key(), "title");
    }
}

TEST(RecordsTest, RespSimpleWritesDataAndErrorOnlyWhenPresent)
{
    const RespSimple r = RespSimple::fromJson(Json::parse(R"({"data":{"a":1},"code":3,"status":"fail"})"));
    // An absent message is still written as null, while the absent error leaves no key at all.
    // Code 3 came before status in the input but follows it here.
    EXPECT_EQ(r.toJson().dump(), R"({"status":"fail","code":3,"message":null,"data":{"a":1}})");
    EXPECT_FALSE(r.isSuccess());
    EXPECT_TRUE(RespSimple::fromJson(Json::parse(R"({"status":"success"})")).isSuccess());
    // The status is compared with case, so a capital S is no success.
    EXPECT_FALSE(RespSimple::fromJson(Json::parse(R"({"status":"Success"})")).isSuccess());
    EXPECT_EQ(PairValue::fromJson(Json::parse(R"({"value":"v","title":"t"})")).toJson().dump(),
              R"({"title":"t","value":"v"})");
}

TEST(RecordsTest, LogRedactionHidesKeysAndPasswordsAtAnyDepth)
{
    const QString url = LogInterceptor::redactUrl(
        QUrl(QStringLiteral("https://h/v1/?op=login&_key=K1&UUID=u&passwd=D1&password=P1&lang=en")));
    EXPECT_EQ(url, QStringLiteral(
                       "https://h/v1/?op=login&_key=<hidden>&UUID=<hidden>&passwd=<hidden>&password=<hidden>&lang=en"));
    const QString body = LogInterceptor::redactBody(R"({"data":[{"_key":"K2","email":"e"}],"passwd":"D2"})");
    EXPECT_FALSE(body.contains(QStringLiteral("K2")));
    EXPECT_FALSE(body.contains(QStringLiteral("D2")));
    EXPECT_TRUE(body.contains(QStringLiteral("\"email\":\"e\"")));
    // This text is not JSON, so the fallback for plain text has to hide the values. The digit 3
    // occurs only in the two secrets, so one check covers both.
    EXPECT_FALSE(LogInterceptor::redactBody("x _key=K3&password=P3 y").contains(QStringLiteral("3")));
}

TEST(RecordsTest, BoundedReadingRefusesDepthAndMembersBeyondTheLimitsWhateverTheStringsHold)
{
    using larkvale::api::json::parseBounded;
    using larkvale::api::json::withinLimits;
    // A depth of 2 gives "[[]]".
    const auto nested = [](int depth) {
        return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
    };
    // A count of 2 gives {"0":[],"1":[]}, with distinct keys so that none of them collapse.
    const auto members = [](int count) {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += (i ? ",\"" : "\"") + std::to_string(i) + "\":[]";
        return text + "}";
    };
    struct Case {
        const char *name;
        std::string text;
        bool accepted;
        bool acceptedInEnvelope; // one level deeper
    };
    // The cases sit on both sides of the limits: 64 levels pass and 65 fail, 2000 members pass and
    // 2001 fail. Two objects of 2000 members pass together, so members are counted per object and
    // not per document. The 100 brackets inside a string would break the depth limit if they were
    // counted.
    const Case cases[] = {
        {"63 deep", nested(63), true, true},
        {"64 deep", nested(64), true, false},
        {"65 deep", nested(65), false, false},
        {"100,000 deep", nested(100000), false, false},
        {"2000 members", members(2000), true, true},
        {"2001 members", members(2001), false, false},
        {"members spread over objects", "[" + members(2000) + "," + members(2000) + "]", true, true},
        {"brackets and colons inside strings", R"({"a":"[[[[:::\"{{{{"})" + std::string(""), true, true},
        {"escaped quote does not end a string", "[\"\\\"" + std::string(100, '[') + "\"]", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withinLimits(c.text), c.accepted);
        EXPECT_EQ(parseBounded(c.text).has_value(), c.accepted);
        // The envelope's own object adds a level, so 64 deep becomes 65 and the whole body is
        // refused.
        EXPECT_EQ(RespSimple::fromBody(R"({"status":"success","data":)" + c.text + "}").has_value(),
                  c.acceptedInEnvelope);
    }
    // The log redaction of such a body writes it as text, cut, and does not recurse into it.
    const QString logged = LogInterceptor::redactBody(QByteArray::fromStdString(nested(100000)));
    // The body is 200,000 characters long, so this bound holds only if the text was cut.
    EXPECT_LT(logged.size(), 5000);
}
