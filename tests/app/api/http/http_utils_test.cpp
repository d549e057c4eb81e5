// HttpUtils against the local service over HTTPS: envelope rules, failure shapes, the query, time-outs, downloads.
#include "local_service_fixture.h"
#include "raw_tls_endpoint.h"

#include "app/api/http/http_text_error.h"
#include "app/api/http/resp_simple_error.h"
#include "app/ui/controller/bound_task.h"
#include "app/utils/log_utils.h"
#include "tests/common/coro_test.h"

#include "platform/ui/image_cache.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <qcoro/qcorotask.h>

using namespace larkvale;
using namespace larkvale::api;
using larkvale::test::LocalServiceFixture;
using larkvale::test::runTask;
using localservice::Json;
using localservice::ScriptedAnswer;

namespace {

// The error a GET ended with (the test fails when it succeeded).
RespSimple getError(QCoro::Task<Json> task)
{
    // runTask throws the task's exception again here. Any type other than RespSimpleError passes
    // through and fails the test, so the helper also checks that a GET fails with the right type.
    try {
        runTask(std::move(task));
    } catch (const RespSimpleError &e) {
        return e.resp();
    }
    // ADD_FAILURE does not end the test, so something has to be returned. The missing code of an
    // empty RespSimple reads as 0 in the callers, and none of them expects 0.
    ADD_FAILURE() << "GET succeeded";
    return {};
}

// The same for a POST, which fails with HttpTextError: one text, without a status or a code.
QString textError(QCoro::Task<Json> task)
{
    try {
        runTask(std::move(task));
    } catch (const HttpTextError &e) {
        return e.message();
    }
    ADD_FAILURE() << "request succeeded";
    return {};
}

// A download fails with HttpTextError like a POST, but its task gives a bool, so it needs a helper
// of its own.
QString downloadError(QCoro::Task<bool> task)
{
    try {
        runTask(std::move(task));
    } catch (const HttpTextError &e) {
        return e.message();
    }
    ADD_FAILURE() << "download succeeded";
    return {};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that could not be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sends the body exactly as given, so it can be broken JSON. The declared type is JSON by default:
// a bad body is then refused for what it holds and not for its label.
ScriptedAnswer raw(const std::string &body, const std::string &contentType = "application/json", int status = 200)
{
    ScriptedAnswer a;
    a.status = status;
    a.body = body;
    a.contentType = contentType;
    return a;
}

using HttpUtilsTest = LocalServiceFixture;

} // namespace

TEST_F(HttpUtilsTest, GetReturnsTheEnvelopeDataOnExactSuccess)
{
    s_service->scriptNext("nodelistv2", answer(200, Json{{"status", "success"}, {"code", 0}, {"data", {1, 2}}}));
    // Only the value of "data" comes back, without the envelope around it.
    EXPECT_EQ(runTask(HttpUtils().get(QStringLiteral("/v1/?op=nodelistv2&proto_type=2"))), Json({1, 2}));
}

TEST_F(HttpUtilsTest, GetFailureShapes)
{
    struct Case {
        const char *name;
        ScriptedAnswer script;
        QString status;
        int code;
        QString message;
    };
    // No usable answer carries no message: the screen says "no internet" in its own language.
    const QString noInternet;
    // A readable envelope that is not a success passes its own status, code and message on; the
    // status is compared exactly, so "Success" is a failure that keeps its code 7. Where no
    // envelope can be used, the result is "fail", 400 and no message, also for HTTP 500. HTTP 201
    // fails although its body says success, and gives the HTTP status and its phrase instead.
    const Case cases[] = {
        {"service failure", answer(200, Json{{"status", "fail"}, {"code", 500203}, {"message", "Upgrade to VIP"}}),
         "fail", 500203, "Upgrade to VIP"},
        {"Success in another case", answer(200, Json{{"status", "Success"}, {"code", 7}, {"data", 1}}), "Success", 7,
         QString()},
        {"not JSON", raw("<html>busy</html>"), "fail", 400, noInternet},
        {"code as a string", answer(200, Json{{"status", "success"}, {"code", "0"}}), "fail", 400, noInternet},
        {"a list, not an envelope", answer(200, Json::array({1})), "fail", 400, noInternet},
        {"envelope not declared JSON", raw(R"({"status":"success","data":1})", "text/plain"), "fail", 400, noInternet},
        {"HTTP 500", answer(500, Json{{"status", "fail"}}), "fail", 400, noInternet},
        {"HTTP 201", answer(201, Json{{"status", "success"}, {"data", 1}}), "fail", 201, "Created"},
        {"dropped mid-answer",
         [] {
             // The envelope itself would be a success; only the connection breaking off makes it
             // fail.
             ScriptedAnswer a = answer(200, Json{{"status", "success"}, {"data", std::string(4000, 'x')}});
             a.drop = true;
             return a;
         }(),
         "fail", 400, noInternet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_service->scriptNext("freevip", c.script);
        const RespSimple e = getError(HttpUtils().get(QStringLiteral("/v1/?op=freevip")));
        // The fields are optional. A missing message reads as an empty text here, which is what
        // noInternet is.
        EXPECT_EQ(e.status.value_or(QString()), c.status);
        EXPECT_EQ(e.code.value_or(0), c.code);
        EXPECT_EQ(e.message.value_or(QString()), c.message);
    }
}

TEST_F(HttpUtilsTest, HostileAnswersFailLikeMalformedOnesAndTheClientLivesOn)
{
    // Everything around the data is a proper success, so only the data can be the reason for a
    // refusal.
    const auto envelope = [](const std::string &data) {
        return R"({"status":"success","code":0,"message":"success","data":)" + data + "}";
    };
    // Builds {"k0":0,"k1":0,...} with a comma before every key but the first. All keys differ, so
    // none replaces another.
    std::string manyKeys = "{";
    for (int i = 0; i < 100000; ++i)
        manyKeys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    manyKeys += "}";
    struct Case {
        const char *name;
        std::string body;
        qint64 cap;
    };
    // The third value is the size limit handed to get() for that case. The last body is flat and
    // plain, so its 70 KB alone must be what goes over the session limit.
    const Case cases[] = {
        // Each of these crashed the client or held its event loop for seconds.
        {"nested 100,000 deep", envelope(std::string(100000, '[') + std::string(100000, ']')), HttpUtils::kAnswerBytes},
        {"objects nested 100,000 deep", envelope([] {
             // Each level adds five characters in front and one brace behind, about 600 KB for the
             // whole value.
             std::string deep;
             for (int i = 0; i < 100000; ++i)
                 deep += "{\"a\":";
             return deep + "0" + std::string(100000, '}');
         }()),
         HttpUtils::kNodeListAnswerBytes},
        {"an object of 100,000 keys", envelope(manyKeys), HttpUtils::kNodeListAnswerBytes},
        {"larger than the operation's cap", envelope('"' + std::string(70 * 1024, 'x') + '"'),
         HttpUtils::kSessionAnswerBytes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_service->scriptNext("nodelistv2", raw(c.body));
        const RespSimple e = getError(HttpUtils().get(QStringLiteral("/v1/?op=nodelistv2&proto_type=2"), {}, c.cap));
        // The same result as for an answer that is not JSON: the caller is not told which limit
        // was passed.
        EXPECT_EQ(e.code.value_or(0), 400);
        EXPECT_EQ(e.message.value_or(QString()), QString());
    }
    // Within the limits the same shapes are ordinary answers.
    s_service->scriptNext("nodelistv2", raw(envelope(std::string(60, '[') + std::string(60, ']'))));
    // The data is 60 arrays deep, 61 levels with the envelope's object, and no cap is given, so
    // the default one applies.
    EXPECT_TRUE(runTask(HttpUtils().get(QStringLiteral("/v1/?op=nodelistv2&proto_type=2"))).is_array());
}

TEST_F(HttpUtilsTest, PostFailureShapes)
{
    struct Case {
        const char *name;
        ScriptedAnswer script;
        QString text;
    };
    // A POST failure is only a text: the service's message if there is one, otherwise "error".
    // "SUCCESS" does not count as success, so its message "odd" becomes the error. HTTP 202 fails
    // despite the body and gives the phrase "Accepted", while HTTP 404 gives "error".
    const Case cases[] = {
        {"service message", answer(200, Json{{"status", "fail"}, {"code", 1}, {"message", "Wrong password"}}),
         "Wrong password"},
        {"no message", answer(200, Json{{"status", "fail"}, {"code", 1}}), "error"},
        {"Success in another case", answer(200, Json{{"status", "SUCCESS"}, {"message", "odd"}}), "odd"},
        {"not JSON", raw("oops"), "error"},
        {"HTTP 404", answer(404, Json{{"status", "fail"}}), "error"},
        {"HTTP 202", answer(202, Json{{"status", "success"}}), "Accepted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_service->scriptNext("login", c.script);
        EXPECT_EQ(textError(HttpUtils().post(QStringLiteral("/v1/?op=login"))), c.text);
    }
    s_service->scriptNext("article", answer(200, Json{{"status", "success"}, {"data", Json::array()}}));
    // An empty list is still data: the call succeeds and returns it.
    EXPECT_EQ(runTask(HttpUtils().post(QStringLiteral("/v1/?op=article"))), Json::array());
}

TEST_F(HttpUtilsTest, ClosedPortFailsAndIsToldInTheLanguageOfThatMoment)
{
    HttpUtils http(makeOverrides(options(true, test::closedPort())));
    // Kept after the catch, so that one and the same failure can be put into words twice, before
    // and after the language changes.
    std::exception_ptr failure;
    try {
        runTask(http.get(QStringLiteral("/v1/?op=keyinfo")));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failureText(failure), test::kNoInternetEn);
    ui::Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
    // No new request was made: the text is looked up when failureText is called and is not stored
    // in the exception. A stored text would still be English here.
    EXPECT_EQ(failureText(failure), test::kNoInternetZh);
    const RespSimple e = getError(http.get(QStringLiteral("/v1/?op=keyinfo")));
    EXPECT_EQ(e.code.value_or(0), 400);
    EXPECT_EQ(e.status.value_or(QString()), QStringLiteral("fail"));
    // The locale is Chinese by now, yet a POST without an answer gives the plain word "error".
    EXPECT_EQ(textError(http.post(QStringLiteral("/v1/?op=login"))), QStringLiteral("error"));
}

TEST_F(HttpUtilsTest, ConnectionClosedBeforeAnAnswerFailsAndTheRequestWentOutOnce)
{
    test::RawTlsEndpoint endpoint(test::RawTlsEndpoint::Mode::CloseWithoutAnswer);
    const QString ca = s_dir->filePath(QStringLiteral("raw-ca.pem"));
    ASSERT_TRUE(endpoint.writeCaPem(ca));
    api::MyHttpoverrides::Options o = options(true, endpoint.port());
    // The endpoint has a CA of its own. Without it among the trusted ones the handshake would fail
    // and no request would ever be counted.
    o.extraCaFile = ca;
    const HttpUtils http(makeOverrides(o));

    const RespSimple get = getError(http.get(QStringLiteral("/v1/?op=keyinfo")));
    EXPECT_EQ(get.code.value_or(0), 400);
    EXPECT_EQ(get.message.value_or(QString()), QString());
    // The counter runs on through the test: 1 after the GET, 2 after the POST and 3 after the
    // download. A request sent again after the lost connection would show as a higher number.
    EXPECT_EQ(endpoint.requests(), 1);

    EXPECT_EQ(
        textError(http.post(QStringLiteral("/v1/?op=signup"), {{QStringLiteral("email"), QStringLiteral("a@b.c")}})),
        QStringLiteral("error"));
    EXPECT_EQ(endpoint.requests(), 2) << "a sign-up must never reach the service twice";

    const QString target = s_dir->filePath(QStringLiteral("once.acl"));
    EXPECT_EQ(downloadError(http.downloadFile(
                  QStringLiteral("https://127.0.0.1:%1/files/once.acl").arg(endpoint.port()), target)),
              QStringLiteral("download file exception"));
    EXPECT_EQ(endpoint.requests(), 3);
    // The download ended before any content came, and no empty file is left in its place.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(HttpUtilsTest, IdleConnectionClosedByTheServerStillCarriesTheNextRequestOnce)
{
    // This endpoint answers each request and then closes the connection while it is idle, so the
    // client may still hold a connection that is already dead.
    test::RawTlsEndpoint endpoint(test::RawTlsEndpoint::Mode::AnswerThenCloseIdle);
    const QString ca = s_dir->filePath(QStringLiteral("raw-ca.pem"));
    ASSERT_TRUE(endpoint.writeCaPem(ca));
    api::MyHttpoverrides::Options o = options(true, endpoint.port());
    o.extraCaFile = ca;
    const HttpUtils http(makeOverrides(o));

    EXPECT_EQ(runTask(http.post(QStringLiteral("/v1/?op=login"))), Json(1));
    // Waits until the server has really closed its side. Without this the next request could still
    // go over the open connection, and the case would not be tested.
    ASSERT_TRUE(test::spinUntil([&endpoint] { return endpoint.closedConnections() == 1; }));
    EXPECT_EQ(runTask(http.post(QStringLiteral("/v1/?op=login"))), Json(1));
    ASSERT_TRUE(test::spinUntil([&endpoint] { return endpoint.closedConnections() == 2; }));
    EXPECT_EQ(runTask(http.get(QStringLiteral("/v1/?op=keyinfo"))), Json(1));
    // Three calls and three requests: none was lost on the closed connection, and none was sent
    // twice.
    EXPECT_EQ(endpoint.requests(), 3);
}

TEST_F(HttpUtilsTest, NetworkPicturesComeThroughTheClientBoundedAndCached)
{
    // The local service is trusted only through the client's extra CA: a fetch of its own would fail here.
    ui::ImageCache::instance().setFetcher(HttpUtils::imageFetcher());
    // The picture is made in memory, so the test needs no file and knows the colour to look for
    // afterwards.
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(icon.save(&buffer, "PNG"));
    s_service->putFile("icon.png", png.toStdString());
    // The same PNG bytes under a name that says SVG.
    s_service->putFile("named.svg", png.toStdString());
    // One byte more than the limit, the smallest size that has to be refused.
    s_service->putFile("huge.png", std::string(std::size_t(ui::ImageCache::maxImageBytes) + 1, 'x'));

    auto &cache = ui::ImageCache::instance();
    QObject view;
    QList<QUrl> loaded;
    QList<QUrl> failed;
    cache.loaded.watch(&view, [&loaded](const QUrl &u) { loaded << u; });
    cache.failed.watch(&view, [&failed](const QUrl &u) { failed << u; });
    const QUrl good(fileUrl(QStringLiteral("icon.png")));
    const QUrl huge(fileUrl(QStringLiteral("huge.png")));
    // A picture whose name says another format is still read by what it is.
    const QUrl misnamed(fileUrl(QStringLiteral("named.svg")));
    cache.request(good);
    cache.request(good); // already on its way
    cache.request(huge);
    cache.request(misnamed);
    // Four requests were made but only three results are due, as the repeated one joins the fetch
    // already running: two pictures load and one fails.
    ASSERT_TRUE(test::spinUntil([&] { return loaded.size() + failed.size() == 3; }));
    // Compared as sets, because the order in which the two fetches end is not fixed.
    EXPECT_EQ(QSet<QUrl>(loaded.begin(), loaded.end()), (QSet<QUrl>{good, misnamed}));
    EXPECT_EQ(failed, QList<QUrl>{huge});
    EXPECT_EQ(cache.cached(good).pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(cache.cached(misnamed).pixelColor(3, 3), QColor(Qt::red));
    // A picture that failed leaves nothing behind: asking for it gives a null image.
    EXPECT_TRUE(cache.cached(huge).isNull());

    cache.request(good); // cached: no second fetch
    int fetches = 0;
    for (const auto &r : s_service->requests())
        fetches += r.path == "/files/icon.png" ? 1 : 0;
    // The cache was asked three times for this picture, twice before it arrived and once after,
    // and the service saw a single request.
    EXPECT_EQ(fetches, 1);
}

TEST_F(HttpUtilsTest, NetworkPicturesOverPlainHttpAreNeverFetched)
{
    ui::ImageCache::instance().setFetcher(HttpUtils::imageFetcher());
    // A plain-HTTP server that would serve a picture to anyone who asks.
    QTcpServer plain;
    // Port 0 lets the system choose a free port; serverPort() gives it below.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&] {
        while (QTcpSocket *socket = plain.nextPendingConnection()) {
            // Counts connections and not requests, so even one opened and dropped without a word
            // would show.
            ++connections;
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    auto &cache = ui::ImageCache::instance();
    QObject view;
    QList<QUrl> failed;
    cache.failed.watch(&view, [&failed](const QUrl &u) { failed << u; });
    const QUrl address(QStringLiteral("http://127.0.0.1:%1/icon.png").arg(plain.serverPort()));
    cache.request(address);
    // The refusal is told through `failed` like any other failure, so a view waiting for the
    // picture hears of it.
    ASSERT_TRUE(test::spinUntil([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed, QList<QUrl>{address});
    // Zero connections mean that the address was refused for its scheme, before the network was
    // touched.
    EXPECT_EQ(connections, 0);
    // The same rule holds without the cache in between: fetchBytes throws by itself.
    EXPECT_THROW(runTask(HttpUtils().fetchBytes(address.toString(), 1024)), HttpTextError);
    EXPECT_EQ(connections, 0);
}

TEST_F(HttpUtilsTest, AnswerLaterThanTheTimeLimitFailsLikeNoAnswer)
{
    auto o = options();
    o.requestTimeout = std::chrono::milliseconds(500);
    ScriptedAnswer slow = answer(200, Json{{"status", "success"}, {"data", 1}});
    // The answer is held until the gate opens, which happens only after the checks. A fixed delay
    // could end too early on a slow machine.
    slow.gate = "past-the-time-limit";
    s_service->scriptNext("keyinfo", slow);
    s_service->scriptNext("login", slow);
    QElapsedTimer timer;
    timer.start();
    // Both in flight together, so the test waits one time-out, not two.
    const auto overrides = makeOverrides(o);
    // A QCoro task starts running when it is called and not when it is waited for, so both
    // requests are on their way before the first runTask.
    auto get = HttpUtils(overrides).get(QStringLiteral("/v1/?op=keyinfo"));
    auto post = HttpUtils(overrides).post(QStringLiteral("/v1/?op=login"));
    EXPECT_EQ(getError(std::move(get)).code.value_or(0), 400);
    EXPECT_EQ(textError(std::move(post)), QStringLiteral("error"));
    // The lower bound shows that the time limit ended the calls and not some immediate error. It
    // lies 50 ms under the limit to allow for coarse timers.
    EXPECT_GE(timer.elapsed(), 450);
    // Lets the service go on with the two answers it still holds.
    s_service->openGate("past-the-time-limit");
    // The test ran with 500 ms, so the default of 5 seconds is checked on its own.
    EXPECT_EQ(MyHttpoverrides::Options().requestTimeout, std::chrono::milliseconds(5000));
}

TEST_F(HttpUtilsTest, QueryCarriesBaseParametersInOrderAndDataReplacesInPlace)
{
    s_service->scriptNext("keyinfo", answer(200, Json{{"status", "success"}, {"data", Json::object()}}));
    // The key holds "&", "=" and a letter outside ASCII: unless it is escaped, it would split into
    // further parameters or arrive changed. `step` is not a base parameter.
    runTask(HttpUtils().get(QStringLiteral("/v1/?op=keyinfo"),
                            {{QStringLiteral("_key"), QStringLiteral("K&=é")}, {QStringLiteral("step"), "1"}}));
    const auto reqs = s_service->requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The order expected: the path's own `op`, then the base parameters in theirs, with `_key`
    // given the new value in its old place, and last `step`, which replaces nothing. A second
    // `_key` at the end would make the lists differ.
    localservice::Params expected{{"op", "keyinfo"}};
    for (const auto &[n, v] : baseParameters())
        expected.emplace_back(n.toStdString(), n == "_key" ? "K&=é" : v.toStdString());
    expected.emplace_back("step", "1");
    EXPECT_EQ(reqs[0].query, expected);
    EXPECT_EQ(reqs[0].method, "GET");
}

TEST_F(HttpUtilsTest, PostSendsTheDataFormEncoded)
{
    s_service->scriptNext("common", answer(200, Json{{"status", "success"}, {"data", Json::array()}}));
    runTask(HttpUtils().post(QStringLiteral("/v1/?op=common"),
                             {{QStringLiteral("cfg_key"), QStringLiteral("main tip&x=1")}, {"b", "ü"}}));
    const auto reqs = s_service->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    // A space becomes %20 and not "+". The "&" and "=" inside the value are escaped, so they do
    // not end it, and "ü" goes out as its two UTF-8 bytes, C3 and BC.
    EXPECT_EQ(reqs[0].body, "cfg_key=main%20tip%26x%3D1&b=%C3%BC");
    const auto *type = localservice::findParam(reqs[0].headers, "Content-Type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(*type, "application/x-www-form-urlencoded");
    // Base parameters travel in the query of a POST too, in their order after the path's own.
    ASSERT_EQ(reqs[0].query.size(), 1u + baseParameters().size());
    // Entry 0 is the path's own `op`, so the base parameters begin at 1.
    EXPECT_EQ(reqs[0].query[1].first, "_key");
    EXPECT_EQ(reqs[0].query.back().first, "timezone");
}

TEST_F(HttpUtilsTest, LanguageChangeAffectsOnlyLaterRequests)
{
    // The delay keeps one request open while the other is answered, so the two overlap.
    ScriptedAnswer slow = answer(200, Json{{"status", "success"}, {"data", 1}});
    slow.delayMs = 300;
    // Whichever arrives first takes the slow answer; both succeed.
    s_service->scriptNext("accountv2", slow);
    s_service->scriptNext("accountv2", answer(200, Json{{"status", "success"}, {"data", 2}}));
    auto first = HttpUtils().get(QStringLiteral("/v1/?op=accountv2"));
    // Has to stand between the two calls: the first get() has already built its query when it
    // returns its task, so only the second one can pick up the new language.
    HttpUtils::setParameter(QStringLiteral("lang"), QStringLiteral("zh"));
    auto second = HttpUtils().get(QStringLiteral("/v1/?op=accountv2"));
    runTask(std::move(first));
    runTask(std::move(second));
    auto reqs = s_service->requests();
    ASSERT_EQ(reqs.size(), 2u);
    // Had the change reached the request already built, both would say "zh".
    std::vector<std::string> langs;
    for (const auto &r : reqs)
        langs.push_back(*localservice::findParam(r.query, "lang"));
    // The two may arrive in either order, so the languages are sorted before they are compared.
    std::sort(langs.begin(), langs.end());
    EXPECT_EQ(langs, (std::vector<std::string>{"en", "zh"}));
    // "lang" kept its place among the base parameters.
    EXPECT_EQ(HttpUtils::parameters().at(3), qMakePair(QStringLiteral("lang"), QStringLiteral("zh")));
}

TEST_F(HttpUtilsTest, MissingBaseParameterIsRefusedByTheService)
{
    // Empties the whole list first, so that `_key`, with an empty value, is the only base
    // parameter sent.
    HttpUtils::clearParameters();
    HttpUtils::setParameter(QStringLiteral("_key"), QString());
    const RespSimple e = getError(HttpUtils().get(QStringLiteral("/v1/?op=keyinfo")));
    // This code and message come from the service. The client's own failure would be 400 without a
    // message, so the request did arrive and was refused there.
    EXPECT_EQ(e.code.value_or(0), 400101);
    EXPECT_TRUE(e.message.value_or(QString()).contains(QStringLiteral("UUID")));
}

TEST_F(HttpUtilsTest, CertificateOfAnUntrustedCaIsRefused)
{
    // Here the client is built without trust in the service's CA; the service itself is the one
    // the other tests use.
    HttpUtils http(makeOverrides(options(false)));
    EXPECT_EQ(getError(http.get(QStringLiteral("/v1/?op=keyinfo"))).code.value_or(0), 400);
    EXPECT_EQ(textError(http.post(QStringLiteral("/v1/?op=signin"))), QStringLiteral("error"));
    // The connection ended in the handshake, so neither the query nor the body reached the
    // service.
    EXPECT_TRUE(s_service->requests().empty());
}

TEST_F(HttpUtilsTest, CertificateThatIsExpiredOrNamesAnotherHostIsRefused)
{
    for (const auto kind : {localservice::ServerCertificate::Expired, localservice::ServerCertificate::OtherHost}) {
        SCOPED_TRACE(int(kind));
        // Each kind of certificate needs a service of its own, started on a free port that
        // start(0) returns.
        localservice::LocalService other(kind);
        const int port = other.start(0);
        QTemporaryDir dir;
        auto o = options(true, port);
        // Its own CA is trusted: only the certificate itself is wrong.
        o.extraCaFile = dir.filePath(QStringLiteral("ca.pem"));
        ASSERT_TRUE(other.writeCaPem(o.extraCaFile.toStdString()));
        HttpUtils http(makeOverrides(o));
        const RespSimple e = getError(http.get(QStringLiteral("/v1/?op=keyinfo")));
        EXPECT_EQ(e.code.value_or(0), 400);
        EXPECT_EQ(e.message.value_or(QString()), QString());
        // A POST is refused as well, so neither way of asking skips the certificate check.
        EXPECT_EQ(textError(http.post(QStringLiteral("/v1/?op=signin"))), QStringLiteral("error"));
        // Asks the second service and not the fixture's: the requests would have gone there.
        EXPECT_TRUE(other.requests().empty());
    }
}

TEST_F(HttpUtilsTest, RedirectIsNotFollowed)
{
    // To the same service under another name: a followed redirect would arrive there as a second request.
    ScriptedAnswer moved = raw("moved", "text/plain", 302);
    moved.headers = {{"Location", "https://localhost:" + std::to_string(s_service->port()) + "/v1/?op=keyinfo"}};
    s_service->scriptNext("freevip", moved);
    // The 302 is not passed on as a code; it counts as an answer that cannot be used.
    EXPECT_EQ(getError(HttpUtils().get(QStringLiteral("/v1/?op=freevip"))).code.value_or(0), 400);
    s_service->scriptNext("article", moved);
    EXPECT_EQ(textError(HttpUtils().post(QStringLiteral("/v1/?op=article"))), QStringLiteral("error"));
    // One request for each of the two calls. Following either redirect would add a third.
    EXPECT_EQ(s_service->requests().size(), 2u);
}

TEST_F(HttpUtilsTest, TwentyMegabyteAnswerIsRefusedUnderTheDefaultLimit)
{
    // 20 MiB of text, above the 16 MiB that the options allow unless told otherwise.
    const Json huge{{"status", "success"}, {"data", std::string(20 * 1024 * 1024, 'x')}};
    s_service->scriptNext("nodelistv2", answer(200, huge));
    EXPECT_EQ(getError(HttpUtils().get(QStringLiteral("/v1/?op=nodelistv2"))).code.value_or(0), 400);
}

TEST_F(HttpUtilsTest, OversizedAnswerIsUnusable)
{
    auto o = options();
    // The answers below hold 5,000 characters of data and are proper successes, so only this limit
    // can refuse them.
    o.maxBodyBytes = 1000;
    HttpUtils http(makeOverrides(o));
    const Json big{{"status", "success"}, {"data", std::string(5000, 'x')}};
    s_service->scriptNext("nodelistv2", answer(200, big));
    EXPECT_EQ(getError(http.get(QStringLiteral("/v1/?op=nodelistv2"))).code.value_or(0), 400);
    s_service->scriptNext("article", answer(200, big));
    EXPECT_EQ(textError(http.post(QStringLiteral("/v1/?op=article"))), QStringLiteral("error"));
    // The limit above was lowered for the test, so the default is checked here: 16,777,216 bytes.
    EXPECT_EQ(MyHttpoverrides::Options().maxBodyBytes, 16 * 1024 * 1024);
}

TEST_F(HttpUtilsTest, LogLinesCarryNoKeyOrPassword)
{
    QStringList lines;
    // Set before the first parameter, because setting one writes a log line too, and that line is
    // among those checked.
    logger().setOutput([&lines](const QString &line) { lines << line; });
    HttpUtils::setParameter(QStringLiteral("_key"), QStringLiteral("SECRETKEY1"));
    // The texts differ by the place they pass through: 1 is a base parameter, 2 an answer's data,
    // 3 an error page, 4 a request's own data, and DIGEST9 a form field. A failed check then names
    // the place.
    s_service->scriptNext(
        "login", answer(200, Json{{"status", "success"}, {"data", {{"_key", "SECRETKEY2"}, {"password", "pw"}}}}));
    runTask(HttpUtils().post(QStringLiteral("/v1/?op=login"), {{QStringLiteral("passwd"), QStringLiteral("DIGEST9")}}));
    // Here the key stands in the middle of plain text and not in a JSON field, so hiding fields by
    // name in parsed answers would not be enough.
    s_service->scriptNext("keyinfo", raw("bad _key=SECRETKEY3 here", "text/html", 500));
    getError(
        HttpUtils().get(QStringLiteral("/v1/?op=keyinfo"), {{QStringLiteral("_key"), QStringLiteral("SECRETKEY4")}}));
    logger().setOutput({});

    const QString all = lines.join(u'\n');
    // Shows that lines were logged at all; with an empty log the checks below would pass and prove
    // nothing. The parameter's name may appear, its value may not.
    EXPECT_TRUE(all.contains(QStringLiteral("set http param _key:")));
    EXPECT_TRUE(all.contains(QStringLiteral("op=login")));
    for (const char *secret : {"SECRETKEY1", "SECRETKEY2", "SECRETKEY3", "SECRETKEY4", "DIGEST9"})
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret << " in\n" << all.toStdString();
}

TEST_F(HttpUtilsTest, DownloadWritesTheFile)
{
    const std::string content(100000, 'r');
    s_service->putFile("rules.acl", content);
    const QString target = s_dir->filePath(QStringLiteral("ok.acl"));
    EXPECT_TRUE(runTask(HttpUtils().downloadFile(fileUrl(QStringLiteral("rules.acl")), target)));
    // The whole content is compared, so a file cut short fails even though the call returned true.
    EXPECT_EQ(readAll(target), QByteArray::fromStdString(content));
}

TEST_F(HttpUtilsTest, TheExtraCaVouchesForTheApiHostOnly)
{
    // The service's certificate is good for both names, and the extra CA signed it; the API host is 127.0.0.1.
    s_service->putFile("trust.acl", "rules");
    const QString target = s_dir->filePath(QStringLiteral("trust.acl"));
    // The plain case first: it shows that the file is there and that the certificate is accepted
    // under the API host's address.
    EXPECT_TRUE(runTask(HttpUtils().downloadFile(fileUrl(QStringLiteral("trust.acl")), target)));
    QString other = fileUrl(QStringLiteral("trust.acl"));
    other.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    ASSERT_NE(other, fileUrl(QStringLiteral("trust.acl")));
    EXPECT_EQ(downloadError(HttpUtils().downloadFile(other, target)), QStringLiteral("download file exception"));
}

TEST_F(HttpUtilsTest, FailedDownloadLeavesTheTargetAsItWas)
{
    // A directory of its own, so that the listing at the end shows only what these downloads left.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.acl"));
    // An HTTP error gives its phrase as the text; a transfer that breaks off gives "download file
    // exception".
    EXPECT_EQ(downloadError(HttpUtils().downloadFile(fileUrl(QStringLiteral("absent.acl")), fresh)),
              QStringLiteral("Not Found"));
    EXPECT_FALSE(QFile::exists(fresh));

    const QString older = dir.filePath(QStringLiteral("older.acl"));
    {
        // The inner block closes the file before the download starts, so the old text is really on
        // disk.
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old rules");
    }
    // The connection drops during a body of 200,000 bytes, so the download begins and cannot
    // finish.
    ScriptedAnswer drop;
    drop.body = std::string(200000, 'n');
    drop.contentType = "application/octet-stream";
    drop.drop = true;
    s_service->scriptNext("/files/new.acl", drop);
    EXPECT_EQ(downloadError(HttpUtils().downloadFile(fileUrl(QStringLiteral("new.acl")), older)),
              QStringLiteral("download file exception"));
    // Set again because the first download used the script up. This time the target does not exist
    // yet, so the failure must not create it.
    s_service->scriptNext("/files/new.acl", drop);
    EXPECT_EQ(downloadError(HttpUtils().downloadFile(fileUrl(QStringLiteral("new.acl")), fresh)),
              QStringLiteral("download file exception"));
    // The old rules are still whole: the target is not emptied or overwritten before the new
    // content is complete.
    EXPECT_EQ(readAll(older), QByteArray("old rules"));
    // Nothing half-written is left beside it either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("older.acl")});
}

TEST_F(HttpUtilsTest, StalledDownloadGivesUp)
{
    auto o = options();
    // A limit separate from requestTimeout, which this test leaves alone.
    o.downloadStallTimeout = std::chrono::milliseconds(400);
    ScriptedAnswer stall;
    // The gate opens only after the download has failed, so the answer cannot arrive in time to
    // end the stall.
    stall.gate = "stalled-download";
    s_service->putFile("slow.acl", "x");
    // A file is scripted under its path, where the other requests are scripted under their
    // operation's name.
    s_service->scriptNext("/files/slow.acl", stall);
    QElapsedTimer timer;
    timer.start();
    const QString target = s_dir->filePath(QStringLiteral("slow.acl"));
    EXPECT_EQ(downloadError(HttpUtils(makeOverrides(o)).downloadFile(fileUrl(QStringLiteral("slow.acl")), target)),
              QStringLiteral("download file exception"));
    // The failure must come from the 400 ms limit and not at once; 50 ms are allowed for coarse
    // timers.
    EXPECT_GE(timer.elapsed(), 350);
    s_service->openGate("stalled-download");
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(MyHttpoverrides::Options().downloadStallTimeout, std::chrono::milliseconds(30000));
}
