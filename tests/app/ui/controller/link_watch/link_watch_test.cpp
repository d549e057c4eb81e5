// The passive watch on a verified tunnel, fed statistics reports by a timer the way the proxy sends them: it asks for
// a check when reports stop, when bytes go out and nothing comes back, or when nothing comes in for long, and never
// while traffic flows both ways.
#include "app/ui/controller/link_watch.h"
#include "tests/common/coro_test.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace larkvale {
namespace {

using namespace std::chrono_literals;

TEST(LinkWatch, AsksForACheckOnlyWhenTheReportsSaySomethingIsWrong)
{
    struct Case {
        const char *name;
        // The report of tick n (every 20 ms); false: no report then.
        std::function<bool(int n, Statdata &report)> report;
        const char *due; // nullptr: none within the ticks
    };
    const auto totals = [](std::int64_t sent, std::int64_t received) {
        Statdata d;
        d.tSentData = sent;
        d.tRecvData = received;
        return d;
    };
    const Case cases[] = {
        {"reports stop", [](int n, Statdata &) { return n < 5; }, "no statistics report"},
        {"bytes out, nothing back",
         [&](int n, Statdata &d) {
             d = totals(100 + n * 10, 500);
             return true;
         },
         "bytes sent, nothing received"},
        {"nothing at all",
         [&](int, Statdata &d) {
             d = totals(100, 500);
             return true;
         },
         "idle"},
        {"traffic both ways",
         [&](int n, Statdata &d) {
             d = totals(100 + n * 10, 500 + n * 30);
             return true;
         },
         nullptr},
        {"a new proxy starts from zero",
         [&](int n, Statdata &d) {
             d = n < 10 ? totals(5000 + n, 9000 + n) : totals(n, n);
             return true;
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString due;
        LinkWatch watch({200ms, 200ms, 500ms}, [&due](const char *why) { due = QString::fromLatin1(why); });
        watch.start();
        int tick = 0;
        QTimer reports;
        QObject::connect(&reports, &QTimer::timeout, [&] {
            Statdata d;
            if (c.report(tick++, d))
                watch.onStatistics(d);
        });
        reports.start(20);
        // Long enough for every bound to pass twice over.
        test::spinUntil([&] { return !due.isEmpty() || tick >= 60; }, 10000);
        EXPECT_EQ(due, c.due ? QString::fromLatin1(c.due) : QString());
        // Once due, it waits to be started again.
        EXPECT_EQ(watch.watching(), c.due == nullptr);
    }
}

} // namespace
} // namespace larkvale
