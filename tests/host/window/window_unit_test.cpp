/*
 * Checks the parts of the window code that work without the application library: the placement
 * arithmetic, the reading of the command line and the bare window. The first two are static
 * functions run over tables of cases. The last drives a real widget through minimising, hiding and
 * closing.
 */
#include "host/window/command_line.h"
#include "host/window/win32_window.h"
#include "host/window/window_geometry.h"
#include "tests/common/coro_test.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace larkvale;
using host::WindowGeometry;

TEST(WindowGeometry, CentresTheWindowForEveryDesktopAndScale)
{
    struct Case {
        int caption;
        double scale;
        QSize desktop;
        QPoint origin;
    };
    // Half the desktop is divided by the scale, then 367 and 254 are taken off, the integer halves
    // of 735 and 509, and the fraction is dropped. The caption has no part in it: 540 - 254 = 286
    // with a caption of 23, and 432 - 254 = 178 with one of 30.
    const Case cases[] = {
        {23, 1.0, {1920, 1080}, {593, 286}},
        {30, 1.25, {1920, 1080}, {401, 178}},   // 768 - 367, 432 - 254
        {23, 1.5, {2560, 1440}, {486, 226}},
        {23, 2.0, {3840, 2160}, {593, 286}},
        {23, 1.0, {1366, 768}, {316, 130}},
        {23, 1.0, {1365, 767}, {315, 129}},     // odd sizes: integer halves first
        {23, 1.0, {640, 480}, {-47, -14}},      // smaller than the window: partly off screen, as computed
        {23, 1.75, {1920, 1200}, {181, 88}},    // 960/1.75 = 548.57 → 181.57 → 181
    };
    for (const auto &c : cases) {
        const WindowGeometry g = WindowGeometry::compute(c.caption, c.scale, c.desktop);
        EXPECT_EQ(g.origin, c.origin) << c.desktop.width() << "x" << c.desktop.height() << " @" << c.scale;
        // The client area plus 15 in width, and plus 9 and the caption in height: a caption of 23
        // gives 735 x 532. Scale and desktop do not change it.
        EXPECT_EQ(g.size, QSize(735, c.caption + 509));
    }
    EXPECT_EQ(WindowGeometry::kClientSize, QSize(720, 500));
}

TEST(CommandLine, ConsoleOnlyForExactlyDashD)
{
    struct Case {
        std::vector<const char *> argv;
        bool console;
    };
    const Case cases[] = {
        {{"Larkvale", "-d"}, true},      {{"Larkvale"}, false},           {{"Larkvale", "-D"}, false},
        {{"Larkvale", "-d", "x"}, false}, {{"Larkvale", "x", "-d"}, false}, {{"Larkvale", "--d"}, false},
        {{"Larkvale", "-d "}, false},
    };
    // These vectors have no null pointer at the end, so the reader must stop at the count it is
    // given.
    for (const auto &c : cases)
        EXPECT_EQ(host::CommandLine::consoleRequested(int(c.argv.size()), c.argv.data()), c.console)
            << c.argv.size();
}

TEST(CommandLine, MinimisedAtStartOnlyWhenAsked)
{
    struct Case {
        std::vector<const char *> argv;
        bool minimized;
    };
    // Unlike "-d", this flag also counts beside another argument, but its spelling must match
    // exactly.
    const Case cases[] = {
        {{"Larkvale", "--minimized"}, true},
        {{"Larkvale", "-d", "--minimized"}, true},
        {{"Larkvale"}, false},
        {{"Larkvale", "-d"}, false},
        {{"Larkvale", "--minimised"}, false},
        {{"Larkvale", "minimized"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::CommandLine::minimizedRequested(int(c.argv.size()), c.argv.data()), c.minimized)
            << c.argv.back();
}

TEST(CommandLine, EntryArgumentsAreEverythingAfterTheProgramName)
{
    // The third argument is one character of three UTF-8 bytes. The byte FF never occurs in UTF-8,
    // so the fourth becomes an empty string, which keeps its place in the list.
    const char *argv[] = {"Larkvale", "-d", "\xE4\xB8\xAD", "bad\xFF", "--x=1"};
    EXPECT_EQ(host::CommandLine::entryArguments(5, argv),
              (QStringList{"-d", QString::fromUtf8("\xE4\xB8\xAD"), QString(), "--x=1"}));
    EXPECT_TRUE(host::CommandLine::entryArguments(1, argv).isEmpty());
}

TEST(Win32Window, ComesBackFromHiddenOrMinimisedInNormalState)
{
    // Declared before the window, which refers to it, and so destroyed after it.
    host::TunnelSupervisor supervisor;
    host::Win32Window window(supervisor);
    ASSERT_TRUE(window.create("LarkVale-Wrenfold", {10, 10}, WindowGeometry::kClientSize));
    window.removeSizing();
    QWidget *w = window.handle();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "LarkVale-Wrenfold");
    EXPECT_EQ(w->size(), QSize(720, 500));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // Qt counts a minimised window as visible, so only the state flag shows that it was restored.
    w->showMinimized();
    window.bringToFront();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);

    w->hide();
    window.bringToFront();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));

    // A close nobody refuses destroys the window.
    window.close();
    EXPECT_TRUE(larkvale::test::spinUntil([&] { return window.handle() == nullptr; }, 2000));
}
