/*
 * Puts the built application library into a real host window and checks that the tunnel programs
 * last as long as that window. The fixture gives each test a supervisor that works in an empty
 * temporary directory, and the window receives it by reference. The first test copies the programs
 * there and starts them before it creates the window, then tries a refused close and an outright
 * destroy. The second leaves the directory empty, so that creation has to fail.
 */
#include "host/window/host_window.h"
#include "host/window/published_plugin.h"
#include "host/window/window_geometry.h"
#include "platform/os/immortal.h"
#include "tests/common/coro_test.h"
#include "tests/common/standin_processes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

using namespace larkvale;
using larkvale::test::killAllStandins;
using larkvale::test::spinUntil;
using larkvale::test::standinsRunning;
namespace fs = std::filesystem;

namespace {

QString buildDir()
{
    return qEnvironmentVariable("LARKVALE_BUILD_DIR");
}

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // standinsRunning() cannot tell whose programs it sees, so one left by an earlier test
        // would count as this test's own.
        ASSERT_TRUE(killAllStandins());
        // Reached by detached worker threads after the test: never freed.
        m_supervisor = os::immortal(new host::TunnelSupervisor());
        m_supervisor->setDirectory(m_dir.path().toStdString());
    }
    void TearDown() override { EXPECT_TRUE(killAllStandins()); }

    QTemporaryDir m_dir;
    host::TunnelSupervisor *m_supervisor = nullptr;
};

} // namespace

TEST_F(HostWindowTest, EmbedsTheApplicationAndEndsTheProgramsWithTheWindow)
{
    // Must come before open(), which starts the programs from the supervisor's directory.
    for (const char *name : {"lark-proxy", "lark-tun"})
        fs::copy_file(fs::path(buildDir().toStdString()) / name, fs::path(m_dir.path().toStdString()) / name);
    ASSERT_TRUE(m_supervisor->open());
    ASSERT_TRUE(standinsRunning());

    host::HostWindow window(engine::EngineProject(QDir(buildDir()).filePath("data")), *m_supervisor);
    ASSERT_TRUE(window.create("LarkVale-Wrenfold", {593, 286}, host::WindowGeometry::kClientSize))
        << window.errorString().toStdString();
    window.removeSizing();

    QWidget *frame = window.handle();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->windowTitle(), "LarkVale-Wrenfold");
    QWidget *view = window.viewController()->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), frame);
    EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), QSize(720, 500)));
    EXPECT_EQ(frame->focusWidget(), view);
    // The application started and drew into the view.
    ASSERT_TRUE(spinUntil([&] { return view->findChild<QWidget *>("appRouter") != nullptr; }, 10000));

    // The order counts: VPNPlugin has to be registered ahead of the published ones for the lists
    // to be equal.
    QStringList expected{"VPNPlugin"};
    expected += host::PublishedPlugin::names();
    EXPECT_EQ(window.viewController()->engine()->plugins().names(), expected);

    // The user's close asks first; "No" keeps the window and the tunnel.
    int asked = 0;
    // Polls every 20 ms, so the button is pressed even if the dialog runs an event loop of its own
    // inside close().
    QTimer answerNo;
    QObject::connect(&answerNo, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++asked;
            box->button(QMessageBox::No)->click();
        }
    });
    answerNo.start(20);
    window.close();
    ASSERT_TRUE(spinUntil([&] { return asked == 1; }, 5000));
    // Gives a close that went ahead in spite of "No" time to show before the window and the
    // programs are checked.
    test::spinFor(100);
    EXPECT_NE(window.handle(), nullptr);
    EXPECT_TRUE(standinsRunning());

    // Destroying the window in any other way ends the tunnel programs with it.
    window.destroy();
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_EQ(window.viewController(), nullptr);
    EXPECT_TRUE(spinUntil([] { return !standinsRunning(); }, 5000));
    // The welcome flow that awaited the agreement ends once its dismissal, queued by the closing dialog, is read.
    QCoreApplication::sendPostedEvents();
}

TEST_F(HostWindowTest, MissingApplicationLibraryFailsTheWindow)
{
    // The temporary directory has no data/ in it, so create() must return false, leave no handle
    // and name the library in errorString().
    host::HostWindow window(engine::EngineProject(m_dir.filePath("data")), *m_supervisor);
    EXPECT_FALSE(window.create("LarkVale-Wrenfold", {0, 0}, host::WindowGeometry::kClientSize));
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_TRUE(window.errorString().contains("libapp.so")) << window.errorString().toStdString();
}
