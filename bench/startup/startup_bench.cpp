// Start-up time and resident memory of the real client against a bare Qt window, both started the same way on the
// same X display in the same run.
//
//   start-up: wall time from process start to the first frame (the main page's, against the local service, not the
//   first
//       run) against the bare window's start to its first frame.
//   memory: resident memory of the client on the main page, connected, statistics flowing, after 30 s (steady) and its
//       peak, against the bare window's after 30 s.
//
// Usage: startup_bench [runs (default 5)] [seconds before the memory is read (default 30)]

#include "tests/e2e/desktop_session.h"
#include "tools/local-service/local_service.h"
#include "tools/local-service/node_store.h"
#include "tools/local-service/plain_pages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace larkvale;
using namespace larkvale::e2e;

namespace {

// kB of a /proc/<pid>/status field (VmRSS, VmHWM), or -1.
long statusKb(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Bare {
    double firstFrameMs = 0;
    long rssKb = 0;
    // Of which private, anonymous memory (the rest is mapped files: libraries, fonts).
    long anonKb = 0;
};

Bare runBare(const QString &display, int settleSeconds)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(buildDir() + QStringLiteral("/bench/bare_window"), {});
    Bare b;
    QByteArray out;
    const bool painted = test::spinUntil(
        [&] {
            p.waitForReadyRead(2);
            out += p.readAllStandardOutput();
            return out.contains("first frame");
        },
        20000, 2);
    b.firstFrameMs = painted ? t.nsecsElapsed() / 1e6 : -1;
    if (settleSeconds > 0) {
        QThread::sleep(settleSeconds);
        b.rssKb = statusKb(p.processId(), "VmRSS:");
        b.anonKb = statusKb(p.processId(), "RssAnon:");
    }
    p.terminate();
    p.waitForFinished(5000);
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int settle = argc > 2 ? std::max(0, atoi(argv[2])) : 30;

    XDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    localservice::LocalService service;
    service.seedDemo();
    localservice::seedNodeDemo(service);
    const int port = service.start(0);
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    service.writeCaPem(ca.toStdString());
    QProcessEnvironment env;
    env.insert(QStringLiteral("LARKVALE_API_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("LARKVALE_API_PORT"), QString::number(port));
    env.insert(QStringLiteral("LARKVALE_EXTRA_CA_FILE"), ca);
    env.insert(QStringLiteral("LARKVALE_PROBE_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("LARKVALE_PROBE_PORT"), QString::number(port));
    // Connected means a page came back through the tunnel: the page server's, by a name the node resolves.
    localservice::PlainPages pages;
    env.insert(QStringLiteral("LARKVALE_LINK_CHECK_HOST"), QStringLiteral("localhost"));
    env.insert(QStringLiteral("LARKVALE_LINK_CHECK_PORT"), QString::number(pages.start()));
    // The benchmark measures the client, never the machine's routes.
    env.insert(QStringLiteral("LARKVALE_TUN_PROXY_ONLY"), QStringLiteral("1"));
    const QString home = dir.filePath(QStringLiteral("home"));

    // The first run accepts the agreement; the measured runs are not first runs.
    {
        Client first(display.name(), home, env, QStringLiteral("bench_first"));
        const auto agreementShown = [&] {
            const QColor p = first.pixel(60, 470);
            return p.isValid() && !near(p, Qt::white, 8) && !near(p, Qt::black, 8);
        };
        if (!first.waitForWindow() || !waitFor(agreementShown, 20000)) {
            std::fprintf(stderr, "the client did not show its agreement:\n%s\n", qPrintable(first.console()));
            return 1;
        }
        first.click(527, 401);
        if (!first.waitForConsole(QStringLiteral("main page first frame"))) {
            std::fprintf(stderr, "the client did not reach its main page\n");
            return 1;
        }
    }

    std::vector<double> clientStart, bareStart, clientRss, clientPeak, bareRss, clientAnon, bareAnon;
    for (int i = 0; i < runs; ++i) {
        const Bare bare = runBare(display.name(), 0);
        if (bare.firstFrameMs < 0) {
            std::fprintf(stderr, "run %d: the bare window never drew a frame\n", i);
            return 1;
        }
        bareStart.push_back(bare.firstFrameMs);

        QElapsedTimer t;
        t.start();
        Client c(display.name(), home, env, QStringLiteral("bench"));
        if (!test::spinUntil([&] { return c.console().contains(QStringLiteral("main page first frame")); }, 30000, 2)) {
            std::fprintf(stderr, "run %d: no main page\n", i);
            return 1;
        }
        clientStart.push_back(t.nsecsElapsed() / 1e6);
        std::printf("run %d: start to first frame: client %.0f ms, bare window %.0f ms\n", i, clientStart.back(),
                    bareStart.back());
        std::fflush(stdout);
    }

    // Memory: a few runs, each connected with statistics flowing.
    const int memoryRuns = std::min(runs, 3);
    for (int i = 0; settle > 0 && i < memoryRuns; ++i) {
        Client c(display.name(), home, env, QStringLiteral("bench_memory"));
        if (!c.waitForConsole(QStringLiteral("main page first frame"), 30000) ||
            !c.waitForConsole(QStringLiteral("set defaultNodeV2"), 20000)) {
            std::fprintf(stderr, "memory run %d: no main page\n", i);
            return 1;
        }
        c.waitForWindow();
        c.click(445, 215);
        if (!c.waitForConsole(QStringLiteral("c++ layer changeStatus:opened"), 30000)) {
            std::fprintf(stderr, "memory run %d: not connected:\n%s\n", i, qPrintable(c.console()));
            return 1;
        }
        QThread::sleep(settle);
        clientRss.push_back(statusKb(c.pid(), "VmRSS:"));
        clientPeak.push_back(statusKb(c.pid(), "VmHWM:"));
        clientAnon.push_back(statusKb(c.pid(), "RssAnon:"));
        const Bare bare = runBare(display.name(), settle);
        bareRss.push_back(bare.rssKb);
        bareAnon.push_back(bare.anonKb);
        std::printf("memory run %d: client %.0f kB (peak %.0f kB, anonymous %.0f kB), bare window %.0f kB "
                    "(anonymous %.0f kB)\n",
                    i, clientRss.back(), clientPeak.back(), clientAnon.back(), bareRss.back(), bareAnon.back());
        std::fflush(stdout);
    }
    service.stop();

    const double startRatio = median(clientStart) / median(bareStart);
    std::printf("\nstart-up, start to first frame (median of %d): client %.0f ms, bare window %.0f ms, ratio %.2f\n",
                runs, median(clientStart), median(bareStart), startRatio);
    if (!clientRss.empty()) {
        std::printf("memory, resident after %d s connected (median of %d): client %.0f kB, peak %.0f kB, "
                    "bare window %.0f kB, ratio %.2f steady, %.2f peak\n",
                    settle, memoryRuns, median(clientRss), median(clientPeak), median(bareRss),
                    median(clientRss) / median(bareRss), median(clientPeak) / median(bareRss));
        std::printf("   anonymous (private) memory: client %.0f kB, bare window %.0f kB, ratio %.2f\n",
                    median(clientAnon), median(bareAnon), median(clientAnon) / median(bareAnon));
    }
    return 0;
}
