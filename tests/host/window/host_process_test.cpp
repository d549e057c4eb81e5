#include "host/tunnel/tunnel_supervisor.h"
#include "platform/os/immortal.h"
#include "tests/common/coro_test.h"
#include "tests/common/standin_processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace larkvale::test;

namespace {

// A copy of the executable, its data/ and the stand-ins, with a home and runtime directory of its own.
class HostProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(killAllStandins());
        const QDir build(qEnvironmentVariable("LARKVALE_BUILD_DIR"));
        QDir root(m_dir.path());
        for (const char *name : {"app", "home", "run"})
            ASSERT_TRUE(root.mkpath(name));
        ASSERT_TRUE(root.mkpath("app/data"));
        for (const char *name : {"Larkvale", "lark-proxy", "lark-tun"})
            ASSERT_TRUE(QFile::copy(build.filePath(name), root.filePath(QString("app/") + name))) << name;
        ASSERT_TRUE(QFile::copy(build.filePath("data/libapp.so"), root.filePath("app/data/libapp.so")));
        QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (auto *p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
            delete p;
        }
        EXPECT_TRUE(killAllStandins());
    }

    QString appDir() const { return m_dir.filePath("app"); }

    // `run` names the runtime directory, which holds the single-instance name: separate ones let hosts run side
    // by side.
    QProcess *start(const QStringList &args, const QString &run = QStringLiteral("run"))
    {
        auto *p = new QProcess();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.filePath("home"));
        QDir(m_dir.path()).mkpath(run);
        QFile::setPermissions(m_dir.filePath(run), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", m_dir.filePath(run));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // In a sanitizer build: a termination at any moment leaves the flows that awaited an answer suspended, and
        // their frames go with the process, which the leak check would report as leaks.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(appDir());
        p->start(QDir(appDir()).filePath("Larkvale"), args);
        m_processes.push_back(p);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    // Waits until the process has written text to its standard output; keeps what was read in m_out.
    bool waitForOutput(QProcess *p, const QString &text, int timeoutMs = 8000)
    {
        return spinUntil(
            [&] {
                m_out[p] += QString::fromUtf8(p->readAllStandardOutput());
                return m_out[p].contains(text);
            },
            timeoutMs);
    }

    QString output(QProcess *p)
    {
        m_out[p] += QString::fromUtf8(p->readAllStandardOutput());
        return m_out[p];
    }

    static bool waitForExit(QProcess *p, int timeoutMs = 8000)
    {
        return spinUntil([&] { return p->state() == QProcess::NotRunning; }, timeoutMs);
    }

    QTemporaryDir m_dir;
    std::vector<QProcess *> m_processes;
    std::map<QProcess *, QString> m_out;
};

} // namespace

TEST_F(HostProcessTest, SecondStartShowsTheFirstAndLeaves)
{
    QProcess *first = start({"-d"});
    ASSERT_TRUE(waitForOutput(first, "c++ layer call:VPNApiPlugin()\n"));

    QProcess *second = start({"-d", "passed-on?"});
    ASSERT_TRUE(waitForExit(second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_FALSE(QString::fromUtf8(second->readAllStandardOutput()).contains("VPNApiPlugin"));
    EXPECT_TRUE(waitForOutput(first, "show window: asked by another start\n"));
    EXPECT_FALSE(output(first).contains("passed-on?")) << "the command line is not passed on";

    // A crashed first instance leaves its socket behind; it must not block the next start.
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(waitForExit(first));
    QProcess *third = start({"-d"});
    EXPECT_TRUE(waitForOutput(third, "c++ layer call:VPNApiPlugin()\n"));
    ::kill(pid_t(third->processId()), SIGTERM);
    ASSERT_TRUE(waitForExit(third));
    EXPECT_EQ(third->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third->exitCode(), 0);
}

TEST_F(HostProcessTest, HostLinesOnlyWithExactlyDashD)
{
    struct Case {
        QStringList args;
        bool lines;
    };
    const Case cases[] = {{{"-d"}, true}, {{}, false}, {{"-D"}, false}, {{"-d", "-d"}, false}};
    std::vector<QProcess *> started;
    for (const auto &c : cases)
        started.push_back(start(c.args, "run-" + QString::number(started.size())));
    // All started together: once the one with lines reports its start-up check, the others have run theirs too
    // (a margin for a slower start).
    ASSERT_TRUE(waitForOutput(started[0], "c++ layer changeStatus:closed\n"));
    spinFor(300);
    for (std::size_t i = 0; i < started.size(); ++i) {
        const auto &c = cases[i];
        QProcess *p = started[i];
        ASSERT_EQ(p->state(), QProcess::Running) << c.args.join(' ').toStdString();
        ::kill(pid_t(p->processId()), SIGTERM);
        ASSERT_TRUE(waitForExit(p));
        EXPECT_EQ(p->exitCode(), 0);
        const QString out = output(p);
        EXPECT_EQ(out.contains("c++ layer call:VPNApiPlugin()\n"), c.lines) << c.args.join(' ').toStdString();
        EXPECT_EQ(out.contains("c++ layer changeStatus:closed\n"), c.lines) << c.args.join(' ').toStdString();
        if (!c.lines) {
            EXPECT_FALSE(out.contains("c++")) << out.toStdString();
        }
    }
}

TEST_F(HostProcessTest, AdoptsRunningProgramsAndEndsThemWithTheWindow)
{
    // Left over from an earlier run: a tunnel brought up before the host starts.
    // Reaps its children until the end of the process.
    auto *earlier = larkvale::os::immortal(new larkvale::host::TunnelSupervisor());
    earlier->setDirectory(appDir().toStdString());
    ASSERT_TRUE(earlier->openWithConfig(R"({"server":"203.0.113.5","server_port":443,"password":"p",)"
                                        R"("stat_address":"127.0.0.1:1090"})"));
    auto ended = [earlier] {
        // Our own children: collecting them is what lets them vanish from the process list.
        for (const auto *program : {&earlier->proxy, &earlier->tunnel}) {
            const auto handle = program->processInfo.load();
            if (handle && !handle->hasEnded())
                return false;
        }
        return true;
    };

    QProcess *host = start({"-d"});
    ASSERT_TRUE(waitForOutput(host, "c++ layer changeStatus:opened\n"));
    EXPECT_TRUE(standinsRunning());

    ::kill(pid_t(host->processId()), SIGTERM);
    ASSERT_TRUE(waitForExit(host));
    EXPECT_EQ(host->exitCode(), 0);
    EXPECT_TRUE(spinUntil(ended, 5000)) << "the host must end the programs it adopted";
    EXPECT_TRUE(spinUntil([] { return !standinsRunning(); }, 5000));
}

TEST_F(HostProcessTest, MissingApplicationLibraryExitsWithOne)
{
    ASSERT_TRUE(QFile::remove(QDir(appDir()).filePath("data/libapp.so")));
    QProcess *p = start({});
    ASSERT_TRUE(waitForExit(p));
    EXPECT_EQ(p->exitCode(), 1);
    const QString err = QString::fromUtf8(p->readAllStandardError());
    EXPECT_TRUE(err.contains("application library not found")) << err.toStdString();
    EXPECT_TRUE(err.contains("libapp.so")) << err.toStdString();
}
