// The wake and network-change watches on real sources: logind's signal on a private D-Bus daemon of the test's own,
// and the kernel's routing socket in a network namespace of the test's own (root only).
#include "platform/os/network_watch.h"
#include "platform/os/resume_watch.h"
#include "tests/common/coro_test.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace larkvale {
namespace {

// A bus daemon that anyone may own names on, ended with the test.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                m_dir.path().toUtf8() +
                "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                "<allow own=\"*\"/>"
                "</policy></busconfig>\n");
        f.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

void sendPrepareForSleep(QDBusConnection &from, bool sleeping)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    from.send(signal);
    // A round trip on the same connection: the daemon has routed the signal once it answers.
    from.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
}

TEST(ResumeWatch, TellsAWakeFromLogindOnlyNeitherSleepNorAnImpostor)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection impostor = QDBusConnection::connectToBus(bus.address(), QStringLiteral("impostor"));
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address(), QStringLiteral("logind"));
    // Owned before the watch starts, as logind's name is on a running system.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    os::ResumeWatch watch(bus.address());
    ASSERT_TRUE(watch.watching());
    int resumed = 0;
    QObject::connect(&watch, &os::ResumeWatch::resumed, [&resumed] { ++resumed; });

    sendPrepareForSleep(impostor, false);
    sendPrepareForSleep(logind, true);
    sendPrepareForSleep(logind, false);
    ASSERT_TRUE(test::spinUntil([&] { return resumed > 0; }));
    EXPECT_EQ(resumed, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
}

TEST(ResumeWatch, WithoutABusItWatchesNothing)
{
    os::ResumeWatch watch(QStringLiteral("unix:path=/nonexistent/larkvale-bus"));
    EXPECT_FALSE(watch.watching());
}

// A network namespace for the test, removed with it.
class TestNamespace {
public:
    TestNamespace() : m_name(QStringLiteral("lv-watch-%1").arg(::getpid()))
    {
        m_made = QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), m_name}) == 0;
    }
    ~TestNamespace()
    {
        if (m_made)
            QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), m_name});
    }
    bool made() const { return m_made; }
    int ip(QStringList arguments) const
    {
        return QProcess::execute(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), m_name} + arguments);
    }
    // A routing socket in the namespace: opened by a thread that moved there, while this thread stays put.
    int openWatchSocket() const
    {
        int fd = -1;
        std::thread([&] {
            const int ns = ::open(("/run/netns/" + m_name.toStdString()).c_str(), O_RDONLY | O_CLOEXEC);
            if (ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0)
                fd = os::NetworkWatch::openSocket();
            if (ns >= 0)
                ::close(ns);
        }).join();
        return fd;
    }

private:
    QString m_name;
    bool m_made = false;
};

TEST(NetworkWatch, TellsALinkAndAnAddressChangeInItsNamespace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    TestNamespace ns;
    ASSERT_TRUE(ns.made());
    const int fd = ns.openWatchSocket();
    ASSERT_GE(fd, 0);
    os::NetworkWatch watch(fd);
    ASSERT_TRUE(watch.watching());
    int changes = 0;
    QObject::connect(&watch, &os::NetworkWatch::changed, [&changes] { ++changes; });

    ASSERT_EQ(ns.ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}), 0);
    ASSERT_TRUE(test::spinUntil([&] { return changes == 1; }));
    ASSERT_EQ(ns.ip({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("10.9.8.7/32"),
                     QStringLiteral("dev"), QStringLiteral("lo")}),
              0);
    ASSERT_TRUE(test::spinUntil([&] { return changes == 2; }));
}

} // namespace
} // namespace larkvale
