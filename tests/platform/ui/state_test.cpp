/*
 * These tests pin down the state layer's lifetimes and notifications: controllers registered by
 * type, scopes that own sets of objects, observable values, load states and window-based scaling.
 * The controllers and scope pieces append to the shared list g_events as they start and end, so
 * the tests can compare the exact order of events. Tests that compare the list clear it first. The
 * two ScopePerTest cases belong together: the second means something only when the first has run
 * before it in the same process.
 */
#include "platform/state/load_state.h"
#include "platform/state/observable.h"
#include "platform/state/scope.h"
#include "platform/state/service_registry.h"
#include "platform/ui/design_units.h"
#include "platform/ui/translator.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

using namespace larkvale::ui;
using namespace larkvale::state;

namespace {

// A plain global, held by no scope, so it can still be read after a scope has ended and its pieces
// have logged their destruction.
QStringList g_events;

// The tag tells instances apart in the log. The constructor logs nothing, so an instance that is
// never registered shows up as a missing "init" line.
class FirstCtrl : public Controller {
public:
    // Inside the initializer's parentheses, tag is the parameter, which hides the member of the
    // same name; the argument is therefore moved into the member.
    explicit FirstCtrl(QString tag) : tag(std::move(tag)) {}
    void onInit() override { g_events << QStringLiteral("init ") + tag; }
    void onClose() override { g_events << QStringLiteral("close ") + tag; }
    QString tag;
};

// Looks up another controller from its own onInit, so the lookup runs while this registration is
// still under way.
class SecondCtrl : public Controller {
public:
    void onInit() override
    {
        // Registration may rely on what was registered before.
        g_events << QStringLiteral("second sees first: %1").arg(ServiceRegistry::find<FirstCtrl>() ? 1 : 0);
    }
    void onClose() override { g_events << QStringLiteral("close second"); }
};

} // namespace

TEST(ServiceRegistry, RegistersOncePerTypeAndClosesOnRemoval)
{
    g_events.clear();
    EXPECT_EQ(ServiceRegistry::find<FirstCtrl>(), nullptr);
    FirstCtrl *first = ServiceRegistry::put(std::make_unique<FirstCtrl>(QStringLiteral("a")));
    // The second put returns the instance already there. "b" is never initialized: the exact list
    // compared below has no "init b".
    FirstCtrl *again = ServiceRegistry::put(std::make_unique<FirstCtrl>(QStringLiteral("b")));
    EXPECT_EQ(first, again);
    EXPECT_EQ(ServiceRegistry::find<FirstCtrl>()->tag, QStringLiteral("a"));
    ServiceRegistry::emplace<SecondCtrl>();
    EXPECT_EQ(g_events, QStringList({QStringLiteral("init a"), QStringLiteral("second sees first: 1")}));

    // The first removal closes the controller and returns true; the second finds nothing, returns
    // false and logs nothing, so "close a" stays the last event.
    EXPECT_TRUE(ServiceRegistry::remove<FirstCtrl>());
    EXPECT_FALSE(ServiceRegistry::remove<FirstCtrl>());
    EXPECT_EQ(ServiceRegistry::find<FirstCtrl>(), nullptr);
    EXPECT_EQ(g_events.last(), QStringLiteral("close a"));

    ServiceRegistry::put(std::make_unique<FirstCtrl>(QStringLiteral("c")));
    ServiceRegistry::clear();
    // mid(3) skips "init a", "second sees first: 1" and "close a". SecondCtrl was registered
    // before "c", so clearing newest first closes "c" ahead of it.
    EXPECT_EQ(g_events.mid(3),
              QStringList({QStringLiteral("init c"), QStringLiteral("close c"), QStringLiteral("close second")}));
    EXPECT_FALSE(ServiceRegistry::isRegistered<SecondCtrl>());
}

TEST(Scope, PiecesAreMadeOnFirstUseAndGoNewestFirstRegistryIncluded)
{
    // Logs its own end under a name set after creation, as Scope::get takes no arguments. Early
    // and Late are separate types because a scope keeps one object per type.
    struct Piece {
        QString name;
        ~Piece() { g_events << QStringLiteral("drop ") + name; }
    };
    struct Early : Piece {};
    struct Late : Piece {};
    g_events.clear();
    {
        Scope run;
        Scope::get<Early>().name = QStringLiteral("early");
        // The registry is first used in this scope between Early and Late, which fixes its place
        // in the teardown order: "drop late", "close ctrl", "drop early".
        ServiceRegistry::put(std::make_unique<FirstCtrl>(QStringLiteral("ctrl")));
        Scope::get<Late>().name = QStringLiteral("late");
        EXPECT_EQ(&Scope::get<Early>(), &Scope::get<Early>());
        Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
        {
            // The inner scope hides the outer one's locale and controller without destroying them;
            // the locale is back once the inner scope ends.
            Scope inner;
            EXPECT_FALSE(Translator::instance().locale()) << "a new scope starts from a fresh set";
            EXPECT_EQ(ServiceRegistry::find<FirstCtrl>(), nullptr);
        }
        EXPECT_TRUE(Translator::instance().locale());
    }
    EXPECT_EQ(g_events, QStringList({QStringLiteral("init ctrl"), QStringLiteral("drop late"),
                                     QStringLiteral("close ctrl"), QStringLiteral("drop early")}));
}

// Each test runs in its own scope: what one leaves behind, the next never sees.
TEST(ScopePerTest, FirstLeavesStateBehind)
{
    Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
    ServiceRegistry::put(std::make_unique<FirstCtrl>(QStringLiteral("left")));
    // Units that stayed frozen would ignore the window sizes set by the DesignUnits test further
    // down.
    DesignUnits::instance().freeze();
}

TEST(ScopePerTest, SecondStartsFresh)
{
    EXPECT_FALSE(Translator::instance().locale());
    EXPECT_FALSE(ServiceRegistry::isRegistered<FirstCtrl>());
    EXPECT_FALSE(DesignUnits::instance().frozen());
}

TEST(Observable, NotifiesOnChangeAndOnRefresh)
{
    Observable<QString> status(QStringLiteral("closed"));
    QObject context;
    QStringList seen;
    // Watching does not report the current value: "closed" never appears in seen. The two
    // "opening" entries come from the first real change and from refresh(); setting or assigning
    // an equal value is silent.
    status.watch(&context, [&seen](const QString &v) { seen << v; });
    status.set(QStringLiteral("closed"));
    status.set(QStringLiteral("opening"));
    status = QStringLiteral("opening");
    status.refresh();
    EXPECT_EQ(seen, QStringList({QStringLiteral("opening"), QStringLiteral("opening")}));
    EXPECT_EQ(status(), QStringLiteral("opening"));

    Observable<QList<int>> list;
    int told = 0;
    list.watch(&context, [&told](const QList<int> &) { ++told; });
    // update() edits the list in place through the callback and notifies once.
    list.update([](QList<int> &l) { l << 1; });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(list().size(), 1);
}

TEST(Observable, WatcherOfADeadContextIsDropped)
{
    Observable<int> value(0);
    int live = 0;
    int dead = 0;
    QObject keeper;
    value.watch(&keeper, [&live](int) { ++live; });
    {
        QObject gone;
        // Counts one notification, for the value 1, before its context dies at the end of the
        // block.
        value.watch(&gone, [&dead](int) { ++dead; });
        value.set(1);
    }
    // Gone with its context, not only at the next notification.
    EXPECT_EQ(value.watcherCount(), 1);
    value.set(2);
    EXPECT_EQ(live, 2);
    EXPECT_EQ(dead, 1);
    EXPECT_EQ(value.watcherCount(), 1);

    const int id = value.watch(&keeper, [&dead](int) { ++dead; });
    value.unwatch(id);
    value.set(3);
    EXPECT_EQ(dead, 1);
}

TEST(Observable, ContextMayOutliveTheValue)
{
    // QObject::receivers() is protected, so a subclass is needed to count the connections to
    // destroyed.
    struct Context : QObject {
        int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject *))); }
    } context;
    {
        Observable<int> value(0);
        value.watch(&context, [](int) {});
        // One watcher is removed by hand and one is left for the value's destructor, so a count of
        // zero afterwards covers both ways of disconnecting.
        const int id = value.watch(&context, [](int) {});
        value.unwatch(id);
        EXPECT_EQ(value.watcherCount(), 1);
    }
    // The value is gone: the context's end must not reach into it.
    EXPECT_EQ(context.destroyedReceivers(), 0);
}

TEST(Observable, WatcherMayUnwatchAnotherWhileNotified)
{
    Observable<int> value(0);
    QObject context;
    int second = 0;
    int secondId = 0;
    // secondId is captured by reference because the id exists only after the next watch() call.
    // The removed watcher must be skipped even in the round already running.
    value.watch(&context, [&value, &secondId](int) { value.unwatch(secondId); });
    secondId = value.watch(&context, [&second](int) { ++second; });
    value.set(1);
    EXPECT_EQ(second, 0);
}

TEST(LoadState, HoldsOneOfFourStates)
{
    using State = LoadState<QStringList>;
    const State loading;
    EXPECT_TRUE(loading.isLoading());
    EXPECT_THROW((void)loading.value(), std::logic_error);

    const State ok = State::success({QStringLiteral("a")});
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value(), QStringList{QStringLiteral("a")});
    // A success with an empty list is still a success, not the empty state.
    EXPECT_TRUE(State::success({}).isSuccess());
    EXPECT_TRUE(State::empty().isEmpty());

    const State failed = State::error(QStringLiteral("error"));
    EXPECT_TRUE(failed.isError());
    EXPECT_EQ(failed.message(), QStringLiteral("error"));
    EXPECT_EQ(failed.status(), LoadStatus::Error);

    Observable<State> state;
    QObject context;
    int told = 0;
    state.watch(&context, [&told](const State &) { ++told; });
    // A default state is already loading, so this set is silent. The first error notifies and the
    // equal second one does not, which leaves told at 1.
    state.set(State::loading());
    state.set(State::error(QStringLiteral("error")));
    state.set(State::error(QStringLiteral("error")));
    EXPECT_EQ(told, 1);
}

TEST(DesignUnits, ScalesByWidthAndClampedHeightUntilFrozen)
{
    DesignUnits &units = DesignUnits::instance();
    units.setWindowSize({720, 500});
    // The height factor is 28 / 20 = 1.4 here and 40 / 20 = 2.0 in the larger window, so it does
    // not simply halve with the height, while the width factor goes from 2.0 to 1.0.
    EXPECT_DOUBLE_EQ(units.h(20), 28.0);
    EXPECT_DOUBLE_EQ(units.w(20), 20.0);
    EXPECT_DOUBLE_EQ(units.sp(14), 14.0);

    units.setWindowSize({1440, 1000});
    EXPECT_DOUBLE_EQ(units.w(20), 40.0);
    EXPECT_DOUBLE_EQ(units.h(20), 40.0);

    units.freeze();
    units.setWindowSize({720, 500});
    EXPECT_DOUBLE_EQ(units.w(20), 40.0);
}
