// The Larkvale executable: console decision, single instance, main window, event loop.

#include "host/tunnel/host_console.h"
#include "host/window/command_line.h"
#include "host/window/host_window.h"
#include "host/window/window_geometry.h"
#include "platform/engine/engine_project.h"
#include "platform/os/free_memory.h"
#include "platform/os/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace larkvale;

namespace {

int g_closeSignalFds[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_closeSignalFds[0], &byte, 1);
}

// A termination request (SIGTERM, SIGINT) ends the process without asking the user: every event loop ends, also a
// question that is open, and the window is destroyed on the way out of main, which ends the tunnel programs. Only
// the user's own close of the window asks first.
void endOnTermination()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_closeSignalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_closeSignalFds[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, []() {
        char byte;
        [[maybe_unused]] auto n = ::read(g_closeSignalFds[1], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

host::WindowGeometry initialGeometry()
{
    QScreen *screen = QGuiApplication::screenAt(QPoint(100, 100));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const QSize desktop = screen ? screen->geometry().size() * scale : QSize(1920, 1080);
    const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return host::WindowGeometry::compute(caption, scale, desktop);
}

} // namespace

int main(int argc, char **argv)
{
    // Decided once, before anything can write a host line.
    host::HostConsole::setEnabled(host::CommandLine::consoleRequested(argc, argv));
    // Taken before Qt sees the command line: the application gets every argument as it was given.
    const QStringList entryArguments = host::CommandLine::entryArguments(argc, argv);

    QApplication app(argc, argv);
    // The window's destruction ends the loop, not its disappearance (it may hide in the tray).
    QApplication::setQuitOnLastWindowClosed(false);

    os::SingleInstance instance(QString::fromLatin1(host::HostWindow::kTitle));
    if (!instance.becomePrimary())
        return 1;

    engine::EngineProject project(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));
    project.setEntryArguments(entryArguments);

    const host::WindowGeometry geometry = initialGeometry();
    auto owned = std::make_unique<host::HostWindow>(project);
    host::HostWindow &window = *owned;
    // Before the window exists, so a termination during start-up is still handled once the loop runs.
    endOnTermination();
    if (!window.create(QString::fromLatin1(host::HostWindow::kTitle), geometry.origin,
                       host::WindowGeometry::kClientSize)) {
        std::fprintf(stderr, "Larkvale: cannot open the main window: %s\n", qPrintable(window.errorString()));
        return 1;
    }
    window.removeSizing();
    window.setQuitOnClose(true);
    if (host::CommandLine::minimizedRequested(argc, argv)) {
        host::HostConsole::write("window minimized at start\n");
        window.handle()->showMinimized();
    }

    // What start-up freed (the checks, the pages it built and dropped) goes back once it is over.
    os::releaseFreeMemorySoon();

    QObject::connect(&instance, &os::SingleInstance::showRequested, &app, [&owned]() {
        if (!owned)
            return;
        host::HostWindow &window = *owned;
        host::HostConsole::write("show window: asked by another start\n");
        window.bringToFront();
    });

    const int code = QApplication::exec();
    owned.reset();
    // Dialogs that closed with the window answer the flows that awaited them through the event queue; let those
    // flows end while the application object still exists.
    QCoreApplication::sendPostedEvents();
    return code;
}
