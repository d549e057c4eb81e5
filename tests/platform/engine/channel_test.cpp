/*
 * Joins a host side and an app side in one process through a MessengerPair and sends calls,
 * replies and events between them. A test usually puts a handler on one end and a caller or
 * listener on the other, both under the same channel name. Answers and events may start on worker
 * threads, but the callbacks run on the main thread, so the tests spin until a condition holds
 * instead of checking at once. The last test covers the registry that hands out one registrar for
 * each plug-in name.
 */
#include "platform/engine/event_channel.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/method_result_functions.h"
#include "platform/engine/missing_plugin_exception.h"
#include "platform/engine/platform_exception.h"
#include "platform/engine/plugin_registry.h"
#include "tests/common/coro_test.h"

#include <gtest/gtest.h>

#include <QThread>

#include <mutex>
#include <thread>

using namespace larkvale::engine;
using larkvale::test::runTask;
using larkvale::test::spinFor;
using larkvale::test::spinUntil;

namespace {

const QString kMethods = QStringLiteral("test/methods");
const QString kEvents = QStringLiteral("test/events");

// Host handler covering the reply shapes: immediate, error, not implemented, later from a worker thread.
void installHostHandler(MethodChannel &channel)
{
    // The handler owns the result and may keep it after returning. Letting it go unanswered also
    // ends the call: the caller of "silent" gets a MissingPluginException.
    channel.setMethodCallHandler([](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (call.method() == "echo") {
            result->success(call.arguments());
        } else if (call.method() == "fail") {
            result->error("E42", "it failed", EncodableValue(EncodableMap{{"why", EncodableValue("test")}}));
        } else if (call.method() == "later") {
            // The worker takes the result over, which keeps it alive once the handler has
            // returned. The sleep makes this answer later than those given inside the handler.
            std::thread([r = std::shared_ptr<MethodResult>(std::move(result))]() {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                r->success(EncodableValue("from worker"));
                // A call takes one answer, so this one must have no effect; the callback test
                // would otherwise record a second entry for its tag.
                r->success(EncodableValue("ignored second reply"));
            }).detach();
        } else if (call.method() == "silent") {
            // Dropped without a reply.
        } else {
            result->notImplemented();
        }
    });
}

} // namespace

TEST(MethodChannel, CoroutineCallsSeeSuccessErrorAndMissing)
{
    MessengerPair link;
    MethodChannel host(&link.host(), kMethods);
    installHostHandler(host);
    MethodChannel app(&link.app(), kMethods);

    const EncodableValue args(EncodableMap{{"config", EncodableValue("x")}, {"n", EncodableValue(std::int64_t{5})}});
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("echo"), args)), args);
    EXPECT_EQ(runTask(app.invokeMethod(QStringLiteral("later"))), EncodableValue("from worker"));

    // Caught by hand because the code, message and details are checked too; the failure line
    // covers a call that returns normally.
    try {
        runTask(app.invokeMethod(QStringLiteral("fail")));
        ADD_FAILURE() << "no exception";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), "E42");
        EXPECT_EQ(e.message(), "it failed");
        EXPECT_EQ(*e.details().findString("why"), "test");
    }
    // To the caller, a method the handler does not know, a dropped result and a channel without a
    // handler all look the same.
    EXPECT_THROW(runTask(app.invokeMethod(QStringLiteral("unknown"))), MissingPluginException);
    EXPECT_THROW(runTask(app.invokeMethod(QStringLiteral("silent"))), MissingPluginException);

    // Nobody on this channel at all.
    MethodChannel nobody(&link.app(), QStringLiteral("test/nobody"));
    EXPECT_THROW(runTask(nobody.invokeMethod(QStringLiteral("echo"))), MissingPluginException);
    // The reverse direction works the same way.
    MethodChannel appServer(&link.app(), QStringLiteral("test/reverse"));
    // Either side can serve: here the app end has the handler and the host end calls. The separate
    // name keeps it clear of the host's own handler.
    installHostHandler(appServer);
    MethodChannel hostClient(&link.host(), QStringLiteral("test/reverse"));
    EXPECT_EQ(runTask(hostClient.invokeMethod(QStringLiteral("echo"), EncodableValue(true))), EncodableValue(true));
}

TEST(MethodChannel, CallbackRepliesArriveOnTheMainThreadAfterTheCall)
{
    MessengerPair link;
    MethodChannel host(&link.host(), kMethods);
    installHostHandler(host);
    MethodChannel app(&link.app(), kMethods);

    // Needs no lock, since record() expects to run on the main thread only.
    std::vector<std::string> seen;
    auto record = [&seen](std::string what) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        seen.push_back(std::move(what));
    };
    // Each callback holds its own copy of record and tag, because the reply comes after this
    // function has returned.
    auto result = [&record](std::string tag) {
        return std::make_unique<MethodResultFunctions>(
            [record, tag](const EncodableValue &v) { record(tag + ":ok:" + v.toDebugString()); },
            [record, tag](const std::string &code, const std::string &, const EncodableValue &) {
                record(tag + ":err:" + code);
            },
            [record, tag]() { record(tag + ":missing"); });
    };
    app.invokeMethod(QStringLiteral("later"), {}, result("a"));
    app.invokeMethod(QStringLiteral("fail"), {}, result("b"));
    app.invokeMethod(QStringLiteral("nope"), {}, result("c"));
    EXPECT_TRUE(seen.empty()) << "replies never arrive inside the call";
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 3; }));
    // The calls went out as a, b, c, but "later" answers from its thread after 50 ms, so b and c
    // overtake it. Replies follow the order of the answers, not of the calls.
    EXPECT_EQ(seen, (std::vector<std::string>{"b:err:E42", "c:missing", "a:ok:\"from worker\""}));
}

TEST(MethodChannel, MalformedCallGetsAnErrorReply)
{
    MessengerPair link;
    MethodChannel host(&link.host(), kMethods);
    bool reached = false;
    host.setMethodCallHandler([&reached](const MethodCall &, std::unique_ptr<MethodResult> r) {
        reached = true;
        r->success();
    });
    QByteArray reply;
    bool replied = false;
    // Goes through the bare messenger, since invokeMethod() would encode a proper call. These
    // bytes do not decode as one, so the channel has to answer by itself without running the
    // handler.
    link.app().send(kMethods, QByteArray("\x07\xFF\xFF\xFF\xFF\x7F", 6), [&](const QByteArray &bytes) {
        reply = bytes;
        replied = true;
    });
    ASSERT_TRUE(spinUntil([&] { return replied; }));
    EXPECT_FALSE(reached);
    // Stops the test here if there is no first byte to look at below.
    ASSERT_FALSE(reply.isEmpty());
    EXPECT_EQ(reply[0], char(1)) << "an error envelope";
}

namespace {

// Records listen/cancel and hands the sink to the test.
class RecordingStreamHandler : public StreamHandler {
public:
    std::optional<StreamHandlerError> onListen(const EncodableValue &arguments,
                                               std::unique_ptr<EventSink> events) override
    {
        // The lock covers the sink and the counters, because send() is called from worker threads
        // while listen and cancel come in through the channel.
        std::lock_guard lock(mutex);
        // A refusal returns before anything is stored: the new sink is destroyed with the
        // parameter, and listens stays as it was.
        if (arguments == EncodableValue("refuse"))
            return StreamHandlerError{"refused", "not now", {}};
        sink = std::move(events);
        ++listens;
        return std::nullopt;
    }
    std::optional<StreamHandlerError> onCancel(const EncodableValue &) override
    {
        std::lock_guard lock(mutex);
        // Done under the lock, so the sink cannot disappear while a worker is inside send().
        sink.reset();
        ++cancels;
        return std::nullopt;
    }
    void send(const EncodableValue &event)
    {
        std::lock_guard lock(mutex);
        // Before the first listen and after a cancel there is no sink, and the event is dropped
        // without an error.
        if (sink)
            sink->success(event);
    }

    std::mutex mutex;
    std::unique_ptr<EventSink> sink;
    int listens = 0;
    int cancels = 0;
};

} // namespace

TEST(EventChannel, EventsFromWorkerThreadsArriveInOrderOnTheMainThread)
{
    MessengerPair link;
    EventChannel host(&link.host(), kEvents);
    auto handlerOwned = std::make_unique<RecordingStreamHandler>();
    // Taken before ownership moves to the channel; it is valid for as long as the channel keeps
    // the handler.
    RecordingStreamHandler &handler = *handlerOwned;
    host.setStreamHandler(std::move(handlerOwned));

    EventChannel app(&link.app(), kEvents);
    std::vector<std::int32_t> events;
    bool done = false;
    std::vector<std::string> errors;
    app.listen(
        [&events](const EncodableValue &e) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            events.push_back(std::get<std::int32_t>(e));
        },
        [&errors](const PlatformException &e) { errors.push_back(e.code()); }, [&done] { done = true; });
    // The request reaches the host only while the loop runs. Events sent before that would find no
    // sink and be lost.
    ASSERT_TRUE(spinUntil([&] { return handler.listens == 1; }));
    EXPECT_TRUE(events.empty()) << "listening sends nothing by itself";

    // Four threads interleave; the order in which they took the lock is the order that must arrive.
    std::mutex orderMutex;
    std::int32_t next = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                // Taking the number and sending it must be one step. If only the increment were
                // locked, a thread could take 7 and be overtaken by the one that sends 8.
                std::lock_guard lock(orderMutex);
                handler.send(EncodableValue(next++));
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // Four threads with 250 events each. With exactly 1000 entries, finding i at index i rules out
    // loss and repetition as well as a wrong order.
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1000; }));
    for (std::int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(events[std::size_t(i)], i);

    {
        // The sink is used directly here, so the test takes the handler's lock itself. The block
        // releases it before the spin, during which a call into the handler would need the same
        // mutex.
        std::lock_guard lock(handler.mutex);
        handler.sink->error("E", "bad", {});
        handler.sink->endOfStream();
    }
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(errors, std::vector<std::string>{"E"});

    // After cancel nothing reaches the old callbacks, and the host released its sink.
    app.cancel();
    // Cancelling also travels as a message. The handler resets its sink before it counts, so once
    // the count is 1 the sink must be gone.
    ASSERT_TRUE(spinUntil([&] { return handler.cancels == 1; }));
    EXPECT_EQ(handler.sink, nullptr);
    handler.send(EncodableValue(-1));
    // Leaves time for a stray event to arrive, as its absence cannot be waited for.
    spinFor(50);
    EXPECT_EQ(events.size(), 1000u);

    // Listening again gets only what is sent afterwards.
    std::vector<std::int32_t> later;
    // The same channel object is used again, and the host gets a new sink. The error and end
    // callbacks may be left out.
    app.listen([&later](const EncodableValue &e) { later.push_back(std::get<std::int32_t>(e)); });
    ASSERT_TRUE(spinUntil([&] { return handler.listens == 2; }));
    handler.send(EncodableValue(77));
    ASSERT_TRUE(spinUntil([&] { return !later.empty(); }));
    // Just 77: neither the -1 sent between the two listens nor any earlier event is delivered
    // late.
    EXPECT_EQ(later, std::vector<std::int32_t>{77});
}

TEST(EventChannel, RefusedOrUnservedListenReportsAnError)
{
    MessengerPair link;
    EventChannel host(&link.host(), kEvents);
    host.setStreamHandler(std::make_unique<RecordingStreamHandler>());
    EventChannel app(&link.app(), kEvents);
    std::string code;
    // The handler turns down exactly this argument, and the code it returns must reach the error
    // callback of the listener.
    app.listen([](const EncodableValue &) {}, [&code](const PlatformException &e) { code = e.code(); }, {},
               EncodableValue("refuse"));
    ASSERT_TRUE(spinUntil([&] { return !code.empty(); }));
    EXPECT_EQ(code, "refused");

    // With no stream handler on the host there is nobody to refuse, and the listener still gets an
    // error instead of waiting for ever.
    EventChannel nobody(&link.app(), QStringLiteral("test/no-stream"));
    std::string missing;
    nobody.listen([](const EncodableValue &) {}, [&missing](const PlatformException &e) { missing = e.code(); });
    ASSERT_TRUE(spinUntil([&] { return !missing.empty(); }));
    EXPECT_EQ(missing, "no_listener");
}

TEST(EventChannel, SinkOutlivingTheMessengersIsHarmless)
{
    // Declared outside the block so that the sink outlives the link, both channels and the handler
    // it was given to.
    std::unique_ptr<EventSink> kept;
    {
        MessengerPair link;
        EventChannel host(&link.host(), kEvents);
        auto handler = std::make_unique<RecordingStreamHandler>();
        RecordingStreamHandler *raw = handler.get();
        host.setStreamHandler(std::move(handler));
        EventChannel app(&link.app(), kEvents);
        app.listen([](const EncodableValue &) {});
        ASSERT_TRUE(spinUntil([&] { return raw->listens == 1; }));
        // Declared last, so it unlocks first when the block ends, before the host channel destroys
        // the handler and the mutex in it.
        std::lock_guard lock(raw->mutex);
        kept = std::move(raw->sink);
    }
    kept->success(EncodableValue("nobody hears this"));
    // Runs whatever the send may have queued, so that a late use of the destroyed messengers would
    // show up here.
    spinFor(20);
}

TEST(PluginRegistry, OneRegistrarPerNameInFirstUseOrder)
{
    // Outlives the registry, whose plug-in clears it when destroyed.
    bool alive = false;
    MessengerPair link;
    PluginRegistry registry(&link.host());
    PluginRegistrar *a = registry.registrarForPlugin(QStringLiteral("A"));
    PluginRegistrar *b = registry.registrarForPlugin(QStringLiteral("B"));
    // Asking again returns the registrar already there and adds no second "A" to names().
    EXPECT_EQ(registry.registrarForPlugin(QStringLiteral("A")), a);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->messenger(), &link.host());
    EXPECT_EQ(registry.names(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    struct Probe : Plugin {
        explicit Probe(bool *alive) : m_alive(alive) { *m_alive = true; }
        ~Probe() override { *m_alive = false; }
        bool *m_alive;
    };
    // The registrar takes the plug-in over. The flag is still true after the call, so the plug-in
    // was kept and not destroyed on the way in.
    a->addPlugin(std::make_unique<Probe>(&alive));
    EXPECT_TRUE(alive);
    EXPECT_EQ(a->pluginCount(), 1u);
}
