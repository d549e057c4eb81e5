/*
 * Drives what the application lays over or swaps inside its window, using real widgets with
 * simulated clicks and keys. The fixture registers its window with OverlayHost first, and the
 * static calls of Dialogs, Loading and Snackbar then put their overlays there without being handed
 * a window. Dialog results come back through a coroutine that writes into a variable of the test,
 * so the tests run the event loop until the value changes. Settings such as the notification time
 * are static and outlive a single test.
 */
#include "platform/ui/dialog_card.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/loading.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/router.h"
#include "platform/ui/snackbar.h"
#include "tests/common/coro_test.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace larkvale::ui;
using larkvale::test::spinFor;
using larkvale::test::spinUntil;

namespace {

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(720, 500);
        m_window.show();
        OverlayHost::setWindow(&m_window);
    }
    // Runs while m_window is still alive, so the host lets go of the window before the fixture
    // destroys it.
    void TearDown() override { OverlayHost::setWindow(nullptr); }

    QWidget m_window;
};

// Started without waiting; records the dialog's result.
QCoro::Task<void> awaitDialog(QWidget *content, bool dismissible, int *result)
{
    *result = co_await Dialogs::show(content, dismissible);
}

} // namespace

TEST_F(OverlayTest, RouterReplacesWithoutStacking)
{
    Router router(&m_window);
    int welcomes = 0;
    router.addRoute(QStringLiteral("/"), [&welcomes](QWidget *parent) {
        ++welcomes;
        return new QLabel(QStringLiteral("welcome"), parent);
    });
    router.addRoute(QStringLiteral("/home"),
                    [](QWidget *parent) { return new QLabel(QStringLiteral("home"), parent); });
    ASSERT_TRUE(router.push(QStringLiteral("/")));
    // A QPointer turns null when its widget is destroyed, which lets the test see that the
    // replaced page is really gone.
    QPointer<QWidget> welcome = router.currentWidget();
    // An unknown route is refused.
    EXPECT_FALSE(router.push(QStringLiteral("/nowhere")));
    ASSERT_TRUE(router.replaceAll(QStringLiteral("/home")));
    EXPECT_EQ(router.currentRoute(), QStringLiteral("/home"));
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.count(), 1);
    // The last page cannot be popped, which would leave the window with nothing to show.
    EXPECT_FALSE(router.pop());
    // Widgets given to deleteLater() go only when their deferred delete event is handled. No event
    // loop runs here, so those events are delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(welcome.isNull());
    EXPECT_EQ(welcomes, 1);
}

TEST_F(OverlayTest, DialogCompletesWithTheActionPressed)
{
    // A focusable button outside the dialog, so that a Tab leaving the dialog would have somewhere
    // to go and be noticed.
    auto *under = new QPushButton(QStringLiteral("on the page"), &m_window);
    under->show();
    // Stands for no result yet; the buttons give their index, 0 or 1.
    int result = -100;
    auto *card = new DialogCard(QStringLiteral("Log Out"), QStringLiteral("Do you confirm logout?"),
                                {QStringLiteral("Cancel"), QStringLiteral("OK")});
    // The coroutine runs at once up to its co_await, so the dialog is already open on the next
    // line.
    auto task = awaitDialog(card, true, &result);
    EXPECT_EQ(Dialogs::openCount(), 1);
    EXPECT_EQ(Dialogs::topContent(), card);
    // A screen reader meets a dialog named by its title, not an unnamed pane that takes the focus.
    QAccessibleInterface *dialog =
        QAccessible::queryAccessibleInterface(m_window.findChild<QWidget *>(QStringLiteral("dialogOverlay")));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Log Out"));
    auto *ok = m_window.findChild<QPushButton *>(QStringLiteral("dialogAction1"));
    ASSERT_NE(ok, nullptr);
    auto *cancel = m_window.findChild<QPushButton *>(QStringLiteral("dialogAction0"));
    ASSERT_NE(cancel, nullptr);
    // The keyboard goes round the dialog's actions, never to the page under it.
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    // From Cancel, three Tabs should give OK, Cancel, OK, and one Backtab then returns to Cancel.
    // Three steps over two buttons prove that the focus wraps round.
    cancel->setFocus();
    QList<QWidget *> tabs;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        tabs << QApplication::focusWidget();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    tabs << QApplication::focusWidget();
    EXPECT_EQ(tabs, (QList<QWidget *>{ok, cancel, ok, cancel}));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&result] { return result != -100; }));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(spinUntil([] { return Dialogs::openCount() == 0; }));
}

TEST_F(OverlayTest, OutsideClickDismissesOnlyWhenAllowed)
{
    int kept = -100;
    auto *firm = new QLabel(QStringLiteral("must answer"));
    // Much smaller than the 720 by 500 window, so that the point (5, 5) used below falls outside
    // the content.
    firm->setFixedSize(200, 100);
    auto t1 = awaitDialog(firm, false, &kept);
    auto *overlay = m_window.findChild<QWidget *>(QStringLiteral("dialogOverlay"));
    ASSERT_NE(overlay, nullptr);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    // Nothing happening cannot be waited for, so the event loop gets a fixed time in which a wrong
    // dismissal would show.
    spinFor(50);
    EXPECT_EQ(kept, -100);
    // The number given to close() reaches the awaiting coroutine unchanged.
    EXPECT_TRUE(Dialogs::close(firm, 7));
    EXPECT_TRUE(spinUntil([&kept] { return kept == 7; }));

    int dismissed = -100;
    auto *soft = new QLabel(QStringLiteral("may dismiss"));
    soft->setFixedSize(200, 100);
    auto t2 = awaitDialog(soft, true, &dismissed);
    spinFor(20);
    // Taken from the content, as a search by name might still find the overlay of the first
    // dialog. The geometry of the content is in this parent's coordinates, so its centre can serve
    // directly as the click position.
    QWidget *softOverlay = soft->parentWidget();
    // A click on the dialog itself does not dismiss it; one outside does.
    QTest::mouseClick(softOverlay, Qt::LeftButton, {}, soft->geometry().center());
    spinFor(20);
    EXPECT_EQ(dismissed, -100);
    QTest::mouseClick(softOverlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(spinUntil([&dismissed] { return dismissed == Dialogs::Dismissed; }));
}

TEST_F(OverlayTest, DialogWhoseWindowDiesStillCompletes)
{
    // Declared outside the inner block because the coroutine may write to it after the window is
    // gone.
    int result = -100;
    {
        QWidget other;
        other.resize(300, 300);
        other.show();
        OverlayHost::setWindow(&other);
        // Not dismissible, so the Dismissed result can come only from the loss of the window and
        // not from a click.
        auto t = awaitDialog(new QLabel(QStringLiteral("x")), false, &result);
        spinFor(10);
    }
    EXPECT_TRUE(spinUntil([&result] { return result == Dialogs::Dismissed; }));
}

TEST_F(OverlayTest, BusyOverlayBlocksInputAndNotificationsExpire)
{
    int clicks = 0;
    auto *button = new QPushButton(QStringLiteral("under"), &m_window);
    button->setGeometry(10, 10, 100, 30);
    button->show();
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

    Loading::Busy busy = Loading::show(QStringLiteral("Login..."));
    EXPECT_EQ(Loading::kind(), Loading::Kind::Busy);
    EXPECT_EQ(Loading::text(), QStringLiteral("Login..."));
    // Input goes to what is on top at the point: the overlay.
    QWidget *top = m_window.childAt(QPoint(20, 20));
    ASSERT_NE(top, nullptr);
    // QTest sends the click straight to the widget it is given, so aiming at the button would
    // bypass the overlay. The topmost widget at the point is used instead, with the point mapped
    // into its own coordinates.
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(&m_window, QPoint(20, 20)));
    EXPECT_EQ(clicks, 0);

    Loading::setNotificationDuration(150);
    // Released before the notification, since a flow still running would bring the ring back
    // afterwards and the kind would never become None.
    busy.release();
    Loading::showSuccess(QStringLiteral("Login success"));
    EXPECT_EQ(Loading::kind(), Loading::Kind::Success);
    // Unlike the ring, a notification leaves the button beneath it within reach of the mouse.
    EXPECT_EQ(m_window.childAt(QPoint(20, 20)), button);
    EXPECT_TRUE(spinUntil([] { return Loading::kind() == Loading::Kind::None; }));
    Loading::setNotificationDuration(2000);

    Loading::showError(QStringLiteral("boom"));
    Loading::dismissNotification();
    EXPECT_EQ(Loading::kind(), Loading::Kind::None);
}

TEST_F(OverlayTest, OverlappingBusyFlowsEachEndOnlyTheirOwn)
{
    Loading::Busy first = Loading::show(QStringLiteral("Login..."));
    // Kept in an optional so that reset() can destroy it at a chosen moment, as leaving a scope
    // would.
    std::optional<Loading::Busy> second = Loading::show(QStringLiteral("Loading..."));
    EXPECT_EQ(Loading::text(), QStringLiteral("Loading..."));

    first.release();
    first.release(); // a second release of the same flow is no one else's
    EXPECT_EQ(Loading::kind(), Loading::Kind::Busy) << "the second flow is still running";
    EXPECT_EQ(Loading::text(), QStringLiteral("Loading..."));

    // A notification covers the ring for its time; the ring comes back while a flow still runs.
    Loading::setNotificationDuration(50);
    Loading::showError(QStringLiteral("boom"));
    EXPECT_EQ(Loading::kind(), Loading::Kind::Error);
    EXPECT_TRUE(spinUntil([] { return Loading::kind() == Loading::Kind::Busy; }));

    second.reset(); // a flow that ends by going out of scope releases too
    EXPECT_EQ(Loading::kind(), Loading::Kind::None);
    EXPECT_EQ(Loading::busyCount(), 0);
}

TEST_F(OverlayTest, SnackbarShowsTitleAndMessageThenGoes)
{
    // The first message would last 5000 ms and the second lasts 100. If the first were only
    // covered and not replaced, it would still count as visible below.
    Snackbar::show(QStringLiteral("Tips"), QStringLiteral("first"), 5000);
    Snackbar::show(QStringLiteral("Tips"), QStringLiteral("second"), 100);
    EXPECT_TRUE(Snackbar::isShowing());
    EXPECT_EQ(Snackbar::message(), QStringLiteral("second"));
    int visible = 0;
    // Replaced snackbars may still exist as hidden children, so the visible ones are counted and
    // not the children found.
    for (QWidget *w : m_window.findChildren<QWidget *>(QStringLiteral("snackbar")))
        visible += w->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(spinUntil([] { return !Snackbar::isShowing(); }));
}
