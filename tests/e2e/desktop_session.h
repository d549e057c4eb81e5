#pragma once
// A real X display for the end-to-end tests: Xvfb with a window manager and a tray host, the real Larkvale binary
// started as a user starts it, and X input and screenshots to drive and watch it. Every wait is bounded and ends on
// something observable; every process started here is ended here.

#include "tests/common/coro_test.h"
#include "tests/common/standin_processes.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <sys/prctl.h>

namespace larkvale::e2e {

inline QString buildDir()
{
    return qEnvironmentVariable("LARKVALE_BUILD_DIR", QDir::currentPath());
}

// A started helper gets SIGTERM when the test process dies, however it dies.
inline void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Waits at most `ms` for `pred`, asking every 50 ms: the predicates here start programs (xdotool, import).
inline bool waitFor(const std::function<bool()> &pred, int ms)
{
    return test::spinUntil(pred, ms, 50);
}

// Runs a short helper program to its end (bounded) and returns its standard output.
inline QString run(const QString &program, const QStringList &args, const QString &display, int ms = 15000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(1000);
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Xvfb, openbox and trayer on a free display, for the whole suite.
class XDisplay {
public:
    bool start()
    {
        for (int n = 60; n < 100; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_name = QStringLiteral(":%1").arg(n);
            startDetached(m_xvfb, QStringLiteral("Xvfb"),
                          {m_name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            // Ours only if our server still runs once the socket is there (another may have taken the number).
            if (waitFor([&] { return QFile::exists(socket); }, 10000) && m_xvfb && !m_xvfb->waitForFinished(300))
                break;
            stop();
            m_name.clear();
        }
        if (m_name.isEmpty() || !m_xvfb)
            return false;
        startDetached(m_wm, QStringLiteral("openbox"), {});
        // The window manager is ready once it names its check window on the root window.
        const bool managed = waitFor(
            [&] {
                return run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, m_name)
                    .contains(QStringLiteral("window id"));
            },
            10000);
        if (!managed)
            return false;
        startDetached(m_tray, QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                       QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24"),
                       QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                       QStringLiteral("120")});
        return true;
    }

    void stop()
    {
        for (auto *p : {&m_tray, &m_wm, &m_xvfb}) {
            if (*p) {
                (*p)->terminate();
                if (!(*p)->waitForFinished(3000)) {
                    (*p)->kill();
                    (*p)->waitForFinished(3000);
                }
                p->reset();
            }
        }
    }

    ~XDisplay() { stop(); }
    const QString &name() const { return m_name; }

private:
    void startDetached(std::unique_ptr<QProcess> &slot, const QString &program, const QStringList &args)
    {
        slot = std::make_unique<QProcess>();
        endWithTheTest(*slot);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        slot->setProcessEnvironment(env);
        slot->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        slot->setStandardOutputFile(QProcess::nullDevice());
        slot->start(program, args);
        if (!slot->waitForStarted(5000))
            slot.reset();
    }

    QString m_name;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QProcess> m_tray;
};

// One run of the real client: its console ("-d"), its window, X input and screenshots.
class Client {
public:
    static constexpr const char *windowTitle = "LarkVale-Wrenfold";

    // `home`: the user's home (settings persist there across runs); `env`: deployment settings and the like.
    Client(const QString &display, const QString &home, const QProcessEnvironment &extra, const QString &shotPrefix)
        : m_display(display), m_shotPrefix(shotPrefix)
    {
        QDir().mkpath(home);
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test binary runs offscreen; the client must use the display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        m_console = home + QStringLiteral("/console-") + shotPrefix + QStringLiteral(".txt");
        QFile::remove(m_console);
        m_process.setProcessEnvironment(env);
        endWithTheTest(m_process);
        m_process.setWorkingDirectory(home);
        m_process.setStandardOutputFile(m_console);
        m_process.setStandardErrorFile(m_console, QIODevice::Append);
        // LARKVALE_E2E_CLIENT runs an installed client instead of the build tree's.
        m_process.start(qEnvironmentVariable("LARKVALE_E2E_CLIENT", buildDir() + QStringLiteral("/Larkvale")),
                        {QStringLiteral("-d")});
    }

    ~Client()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    QString console() const
    {
        QFile f(m_console);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool waitForConsole(const QString &text, int ms = 20000, int count = 1)
    {
        return waitFor([&] { return console().count(text) >= count; }, ms);
    }
    bool running() { return m_process.state() == QProcess::Running && !m_process.waitForFinished(0); }
    // Waits for the process to end; its exit code, or -1 when it did not end in time or crashed.
    int waitForExit(int ms = 15000)
    {
        // waitForFinished is false for a process that already ended.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void terminate() { m_process.terminate(); }
    qint64 pid() const { return m_process.processId(); }

    // The main window, once mapped.
    bool waitForWindow(int ms = 20000)
    {
        return waitFor(
            [&] {
                m_window = run(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QString::fromLatin1(windowTitle)},
                               m_display)
                               .section(u'\n', 0, 0);
                return !m_window.isEmpty();
            },
            ms);
    }
    bool windowShown()
    {
        return !run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QString::fromLatin1(windowTitle)},
                    m_display)
                    .isEmpty();
    }

    // A left click at a point of the window's client area (pixels of the 720 x 500 window).
    void click(int x, int y)
    {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")},
            m_display);
    }
    // The mouse wheel turned down `notches` times over a point of the client area: a page that scrolls moves.
    void wheelDown(int x, int y, int notches)
    {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches), QStringLiteral("5")},
            m_display);
    }
    void type(const QString &text)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text},
            m_display);
    }
    void key(const QString &keys) { run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, m_display); }
    // The user's close: the window manager's close key on the active window.
    void closeWindow()
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window},
            m_display, 5000);
        key(QStringLiteral("alt+F4"));
    }
    bool waitForQuestion(int ms = 10000)
    {
        return waitFor(
            [&] {
                return !run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("Exit App")},
                            m_display)
                            .isEmpty();
            },
            ms);
    }

    // The whole screen, kept as build/e2e/<prefix>_screen.png.
    QImage screen()
    {
        const QString path = buildDir() + QStringLiteral("/e2e/") + m_shotPrefix + QStringLiteral("_screen.png");
        QFile::remove(path);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, m_display);
        return QImage(path);
    }
    void minimize()
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), m_window},
            m_display, 5000);
    }
    // The tray icon's centre on the screen: the client's picture in the tray host's strip (top right, 120 x 24),
    // or a null point while there is none.
    QPoint trayIcon()
    {
        const QImage screen = this->screen();
        if (screen.isNull())
            return {};
        const QRect strip(screen.width() - 120, 0, 120, 24);
        const QColor background = screen.pixelColor(strip.right(), strip.bottom());
        QRect found;
        for (int y = strip.top(); y <= strip.bottom(); ++y) {
            for (int x = strip.left(); x <= strip.right(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) >
                    60)
                    found |= QRect(x, y, 1, 1);
            }
        }
        return found.isValid() && found.width() >= 8 ? found.center() : QPoint();
    }
    // The tray icon's menu, then `downs` presses of Down and Enter: the entry that many enabled rows down. False,
    // with no key pressed, when no menu opened.
    [[nodiscard]] bool trayMenuChoose(QPoint icon, int downs)
    {
        const auto shownWindows = [&] {
            const QStringList ids = run(QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--class"), QStringLiteral("Larkvale")},
                                        m_display)
                                        .split(u'\n', Qt::SkipEmptyParts);
            return QSet<QString>(ids.begin(), ids.end());
        };
        // Seen before the click: the tray icon, the window unless it is minimized, and short-lived windows of Qt.
        const QSet<QString> before = shownWindows();
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()), QStringLiteral("click"),
             QStringLiteral("3")},
            m_display);
        // The menu is a new window of menu size; the main window may be minimized, so the count alone says nothing.
        const auto menuShown = [&] {
            for (const QString &id : shownWindows() - before) {
                const QSize size = windowSize(id);
                if (size.width() >= 100 && size.height() >= 40)
                    return true;
            }
            return false;
        };
        // The menu takes the keyboard once it is up.
        if (!waitFor(menuShown, 5000))
            return false;
        for (int i = 0; i < downs; ++i)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        return true;
    }

    // A screenshot of the client area, kept as build/e2e/<prefix>_<name>.png for a person to look at.
    QImage shot(const QString &name)
    {
        const QString dir = buildDir() + QStringLiteral("/e2e");
        QDir().mkpath(dir);
        const QString path = dir + u'/' + m_shotPrefix + u'_' + name + QStringLiteral(".png");
        QFile::remove(path);
        run(QStringLiteral("import"), {QStringLiteral("-window"), m_window, path}, m_display);
        return QImage(path);
    }
    QColor pixel(int x, int y)
    {
        const QImage image = shot(QStringLiteral("probe"));
        return image.isNull() ? QColor() : image.pixelColor(x, y);
    }
    bool waitForPixel(int x, int y, const std::function<bool(QColor)> &pred, int ms = 15000)
    {
        return waitFor([&] { return pred(pixel(x, y)); }, ms);
    }

private:
    // A window's size as xdotool reports it ("Geometry: 214x172"), or an empty size once it is gone.
    QSize windowSize(const QString &id)
    {
        static const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
        const QRegularExpressionMatch m =
            geometry.match(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id}, m_display));
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    }

    QString m_display;
    QString m_shotPrefix;
    QString m_console;
    QString m_window;
    QProcess m_process;
};

inline bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether two screenshots differ inside `area`.
inline bool differs(const QImage &a, const QImage &b, QRect area)
{
    if (a.isNull() || b.isNull())
        return false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
        }
    }
    return false;
}

} // namespace larkvale::e2e
