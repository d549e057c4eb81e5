// The shell: controllers registered in order, the top bar per user type, page refreshes and kept scroll positions.

#include "app/main/main.h"
#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/controller/tray_service.h"
#include "app/ui/desktop/main/left_navigation_bar.h"
#include "app/ui/desktop/main/main_page.h"
#include "app/ui/desktop/main/tray_menu.h"
#include "app/ui/format/locale_string.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/service_registry.h"
#include "platform/ui/design_units.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/tray_manager.h"
#include "platform/ui/window_manager.h"
#include "tests/app/ui/controller/link/link_fixture.h"
#include "tests/common/idle_host.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace larkvale {
namespace {

using test::runTask;
using test::spinUntil;

// The service objects start as LinkFixture's members and SetUp moves them into the
// ServiceRegistry, so from then on m_app, m_vpnApi and m_update are spent. Test bodies and helpers
// must reach the services through the registry, as app() and services() do. The page goes into
// m_main so that TearDown can delete it before the services it points to.
class MainPageTest : public test::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        LocaleString().install();
        ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // The host end needs its answers in place before startApp hands the app end of the same
        // pair to the application; otherwise a call made during start would have nobody to reply.
        test::answerAsIdleHost(m_native);
        startApp(&m_pair.app());
        // This has to come before m_vpnApi is moved into the registry below, because a moved-from
        // owning pointer can no longer be used. The app is registered first of the three, since
        // app() on the next lines already looks it up there. If the login check fails, the ASSERT
        // ends SetUp, the test body is skipped and TearDown still runs, which is why TearDown
        // copes with a missing HelpCtrl and a null m_main.
        m_vpnApi->setStatPort(0);
        state::ServiceRegistry::put(std::move(m_app));
        ASSERT_TRUE(runTask(app().checkLoginKey()));
        state::ServiceRegistry::put<VpnApi>(std::move(m_vpnApi));
        state::ServiceRegistry::put(std::move(m_update));
    }

    void TearDown() override
    {
        // A help fetch still under way would reach the service during the next test.
        if (auto *help = state::ServiceRegistry::find<HelpCtrl>())
            spinUntil([&] { return help->pendingRequests() == 0; });
        // The page was given raw service pointers, so it goes while the registry still holds them.
        // Deleting it also takes it out of m_window, its parent. A test that never made a page
        // leaves m_main null, and deleting null does nothing.
        delete m_main;
        // The registered services hold this fixture's messenger.
        state::ServiceRegistry::clear();
        LinkFixture::TearDown();
    }

    AppService &app() { return *state::ServiceRegistry::find<AppService>(); }
    AppServices services()
    {
        // The pointers are looked up on each call and are not owned. A service registered after
        // this call is absent from the result, so whatever a page should see must be in the
        // registry before newMainPage runs.
        return {state::ServiceRegistry::find<VpnApi>(), &app(), state::ServiceRegistry::find<UpdateCtrl>(),
                state::ServiceRegistry::find<TrayService>()};
    }
    // The controllers as the application makes them, and the page opened as when the router shows it.
    MainPage *newMainPage(MainPage::PageFactory pages = {})
    {
        // Function arguments are evaluated before the constructor runs, so the controllers exist
        // by the time the page is built. An empty factory, the default, leaves the page to make
        // its real pages; a test passes its own when only the shell matters.
        auto *page = new MainPage(services(), makeMainControllers(services()), std::move(pages), &m_window);
        page->open();
        return page;
    }

    // Plain pages: a tall scrolling column for the scroll-position check.
    MainPage &mainPage()
    {
        // The column is 3000 high inside a page at most 500 high, so the scroll range is at least
        // 2500 once laid out, far above the position 700 used in the scroll test. The scroll area
        // takes ownership of the column, and the parent passed in owns the scroll area.
        m_main = newMainPage([](int index, QWidget *parent) -> QWidget * {
            auto *scroll = new QScrollArea(parent);
            auto *tall = new QWidget;
            tall->setMinimumHeight(3000);
            tall->setObjectName(QStringLiteral("page%1").arg(index));
            scroll->setWidget(tall);
            return scroll;
        });
        m_main->setGeometry(0, 0, 720, 500);
        m_main->show();
        return *m_main;
    }

    // The index is the page index, not the place on screen: entry 1 is the fourth button down. The
    // click goes through the button's own mouse handling and returns after it was delivered, so
    // callers may read the current page at once.
    void press(MainPage &main, int index) { QTest::mouseClick(main.navigation()->entry(index), Qt::LeftButton); }

    engine::MessengerPair m_pair;
    // Built on the host end of m_pair, so it must stay declared after it: members are constructed
    // in this order and destroyed in reverse.
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    MainPage *m_main = nullptr;

    // Every watcher held by the long-lived broadcasts a page may watch.
    int storedWatchers()
    {
        // The four controllers are used without a null check, so call this only after newMainPage
        // has registered them. Only the total is returned; it means something when compared with
        // another total taken while the same page is showing.
        auto *link = state::ServiceRegistry::find<LinkCtrl>();
        auto *nodes = state::ServiceRegistry::find<NodeListCtrl>();
        auto *help = state::ServiceRegistry::find<HelpCtrl>();
        auto *plan = state::ServiceRegistry::find<DataPlanCtrl>();
        return ui::Translator::instance().localeChanged.watcherCount() +
               ui::DesignUnits::instance().scaleChanged.watcherCount() +
               ui::ImageCache::instance().loaded.watcherCount() + ui::ImageCache::instance().failed.watcherCount() +
               app().session.watcherCount() + app().language.watcherCount() + link->linkStatus.watcherCount() +
               link->currentNode.watcherCount() + link->defaultNodeState.watcherCount() +
               link->currentMode.watcherCount() + link->internetAdapter.watcherCount() +
               link->statistics.watcherCount() + link->freeTime.watcherCount() + nodes->state.watcherCount() +
               nodes->rowChanged.watcherCount() + nodes->listVisible.watcherCount() + help->state.watcherCount() +
               help->mainTip.watcherCount() + help->mineTip.watcherCount() + help->shopTip.watcherCount() +
               plan->state.watcherCount();
    }
};

} // namespace

// A page that added a watcher on every visit and never removed it would raise the total with each
// of the 1000 switches. Real pages are used here, because plain widgets from a test factory would
// watch nothing.
TEST_F(MainPageTest, NavigationLeavesNoWatcherBehind)
{
    m_main = newMainPage();
    m_main->setGeometry(0, 0, 720, 500);
    m_main->show();
    // One round first: what a page watches once for the run (a cache, a controller) is there from then on.
    for (int index = 0; index < MainPage::pageCount; ++index)
        m_main->onChangePage(index);
    // Both counts are taken on page 0, since the page on show may hold watchers that the others do
    // not. Without this return the two totals would describe different pages.
    m_main->onChangePage(0);
    const int before = storedWatchers();
    // Guards against an empty comparison: if nothing were watched at all, 0 would equal 0 and the
    // test would prove nothing.
    ASSERT_GT(before, 0);
    for (int i = 0; i < 1000; ++i)
        m_main->onChangePage(i % MainPage::pageCount);
    m_main->onChangePage(0);
    EXPECT_EQ(storedWatchers(), before);
}

TEST_F(MainPageTest, TheTopBarFollowsTheSession)
{
    MainPage &main = mainPage();
    // The four controllers are there and started.
    EXPECT_TRUE(state::ServiceRegistry::isRegistered<LinkCtrl>());
    EXPECT_TRUE(state::ServiceRegistry::isRegistered<NodeListCtrl>());
    EXPECT_TRUE(state::ServiceRegistry::isRegistered<HelpCtrl>());
    EXPECT_TRUE(state::ServiceRegistry::isRegistered<DataPlanCtrl>());

    struct Case {
        int userType;
        const char *email;
        const char *expiry;
        MainPage::TopBar bar;
    };
    // User type 0 gets both the upgrade pill and the login button, type 1 loses the login button,
    // and type 2 loses the pill as well and gains a badge. The badge cuts the expiry to minutes,
    // so 03:04:05 is shown as 03:04.
    const Case cases[] = {
        {0, nullptr, nullptr, {"guest", "Visitor", "", true, true}},
        {1, "m@example.com", nullptr, {"m@example.com", "Member", "", true, false}},
        {2,
         "v@example.com",
         "2999-01-02 03:04:05",
         {"v@example.com", "VIP Member", "VIP Expire Date:2999-01-02 03:04", false, false}},
        {2, "v@example.com", "", {"v@example.com", "VIP Member", "VIP Expire Date:Expired", false, false}},
    };
    for (const auto &c : cases) {
        // The session is copied, changed and handed back whole. Each case writes all three fields,
        // with nullptr becoming nullopt, so no email or expiry is carried over from the case
        // before. The bar is read straight after setSession, so it must follow without a turn of
        // the event loop.
        api::Session s = app().session();
        s.user_type = c.userType;
        s.email = c.email ? std::optional<QString>(QString::fromLatin1(c.email)) : std::nullopt;
        s.vip_expired_date = c.expiry ? std::optional<QString>(QString::fromLatin1(c.expiry)) : std::nullopt;
        app().setSession(s);
        const MainPage::TopBar bar = main.topBar();
        EXPECT_EQ(bar.name, c.bar.name) << c.userType;
        EXPECT_EQ(bar.userType, c.bar.userType) << c.userType;
        EXPECT_EQ(bar.badge, c.bar.badge) << c.userType;
        EXPECT_EQ(bar.upgradePill, c.bar.upgradePill) << c.userType;
        EXPECT_EQ(bar.loginButton, c.bar.loginButton) << c.userType;
    }
}

TEST_F(MainPageTest, DataPlanFetchesOnEveryPressHelpOncePerLanguage)
{
    MainPage &main = mainPage();
    HelpCtrl *help = state::ServiceRegistry::find<HelpCtrl>();
    ASSERT_TRUE(spinUntil([&] { return help->state().isSuccess(); }));
    EXPECT_EQ(requestCount("article"), 1);

    press(main, 2);
    // The second press lands on the page that is already open. It must still fetch, which is why
    // two accountv2 requests are expected although the page changed only once.
    press(main, 2);
    EXPECT_EQ(main.currentIndex(), 2);
    EXPECT_EQ(main.navigation()->selectedIndex(), 2);
    ASSERT_TRUE(spinUntil([&] { return requestCount("accountv2") == 2; }));

    press(main, 1);
    press(main, 1);
    EXPECT_EQ(requestCount("article"), 1);
    // A language change fetches at once, whatever page shows; "Help" then fetches nothing more.
    press(main, 3);
    app().updateLanguage(QStringLiteral("zh"));
    EXPECT_EQ(main.navigation()->entry(0)->text(), QStringLiteral("连接"));
    ASSERT_TRUE(spinUntil([&] { return requestCount("article") == 2 && help->state().isSuccess(); }));
    press(main, 1);
    // The count is already 2 here, so waiting for 2 would succeed at once. Spinning for a while
    // instead gives an unwanted third request time to show up.
    test::spinFor(50);
    EXPECT_EQ(requestCount("article"), 2);
}

TEST_F(MainPageTest, PagesAreMadeOnceAndTheTopBarChangesInPlace)
{
    QList<int> made;
    m_main = newMainPage([&made](int index, QWidget *parent) {
        made << index;
        return new QWidget(parent);
    });
    m_main->setGeometry(0, 0, 720, 500);
    m_main->show();
    QWidget *link = m_main->currentPage();
    for (int round = 0; round < 2; ++round) {
        for (int index : {3, 1, 0, 4, 2})
            press(*m_main, index);
    }
    // Opening the page makes 0. The first round asks for 3, 1, 0, 4, 2 and adds all but 0, which
    // exists; the second round adds nothing. A page rebuilt on a later visit would appear in the
    // list twice.
    EXPECT_EQ(made, (QList<int>{0, 3, 1, 4, 2}));
    press(*m_main, 0);
    EXPECT_EQ(m_main->currentPage(), link);
    EXPECT_TRUE(link->isVisible());

    auto *login = m_main->findChild<QPushButton *>(QStringLiteral("topBarLogin"));
    auto *pill = m_main->findChild<QPushButton *>(QStringLiteral("topBarUpgrade"));
    ASSERT_NE(login, nullptr);
    // Focus is the witness that the button survives: a bar that rebuilt its buttons on a session
    // or language change would drop the keyboard focus even if it looked the same. The login
    // button is still found afterwards although the bar no longer offers it, so it is hidden
    // rather than deleted.
    pill->setFocus();
    api::Session s = app().session();
    s.user_type = 1;
    s.email = QStringLiteral("m@example.com");
    app().setSession(s);
    app().updateLanguage(QStringLiteral("zh"));
    EXPECT_EQ(m_main->findChild<QPushButton *>(QStringLiteral("topBarLogin")), login);
    EXPECT_EQ(m_main->findChild<QPushButton *>(QStringLiteral("topBarUpgrade")), pill);
    EXPECT_EQ(QApplication::focusWidget(), pill);
    EXPECT_FALSE(m_main->topBar().loginButton);
    EXPECT_EQ(pill->text(), ui::tr(QStringLiteral("Upgrade VIP")));
    // The check above would also hold if the translator handed back the English key unchanged.
    // This one proves that the text really became another language.
    EXPECT_NE(pill->text(), QStringLiteral("Upgrade VIP"));
}

TEST_F(MainPageTest, TheArrowKeysMoveAlongTheNavigationColumnAndOpenWhatTheyReach)
{
    m_main = newMainPage([](int, QWidget *parent) { return new QWidget(parent); });
    m_main->setGeometry(0, 0, 720, 500);
    m_main->show();
    // QApplication::focusWidget() is null while no window of the application is active, and every
    // step below sends its key to that widget.
    m_main->activateWindow();
    LeftNavigationBar *nav = m_main->navigation();
    nav->entry(0)->setFocus();
    // Screen order: Link, Data Plan, Setting, Help, About (pages 0, 2, 3, 1, 4).
    struct Step {
        Qt::Key key;
        int page;
    };
    // Following the screen order 0, 2, 3, 1, 4: Up on the first entry stays at 0, two Downs reach
    // 2 and 3, End jumps to 4, Down there stays at 4, Up goes to 1 and Home returns to 0. The
    // column does not wrap at either end. Each step starts where the last one left the focus, so
    // the order of the rows matters.
    const Step steps[] = {{Qt::Key_Up, 0},   {Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_End, 4},
                          {Qt::Key_Down, 4}, {Qt::Key_Up, 1},   {Qt::Key_Home, 0}};
    for (const Step &s : steps) {
        QTest::keyClick(QApplication::focusWidget(), s.key);
        EXPECT_EQ(m_main->currentIndex(), s.page) << s.key;
        EXPECT_EQ(nav->selectedIndex(), s.page) << s.key;
        EXPECT_EQ(QApplication::focusWidget(), nav->entry(s.page)) << s.key;
        EXPECT_EQ(nav->entry(s.page)->accessibleDescription(), QStringLiteral("Selected")) << s.key;
    }
}

TEST_F(MainPageTest, APageGetsItsScrollPositionBack)
{
    MainPage &main = mainPage();
    press(main, 1);
    auto *scroll = qobject_cast<QScrollArea *>(main.currentPage());
    ASSERT_NE(scroll, nullptr);
    // A scroll bar clamps setValue to its maximum, which stays small until the page has been laid
    // out. Setting 700 before that would store a lower number and the later comparison would fail.
    ASSERT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->maximum() > 1000; }));
    scroll->verticalScrollBar()->setValue(700);
    press(main, 4);
    press(main, 1);
    scroll = qobject_cast<QScrollArea *>(main.currentPage());
    // The position may come back only after the event loop has turned, so it is awaited rather
    // than read once.
    ASSERT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->value() == 700; }));
    // Another page keeps its own.
    press(main, 4);
    EXPECT_EQ(qobject_cast<QScrollArea *>(main.currentPage())->verticalScrollBar()->value(), 0);
}

namespace {

// Adds the tray to the shell fixture. TrayService needs the VpnApi that the base SetUp registers,
// and it must itself be registered before a page is made, because services() passes it on to the
// page. Notification texts are collected in m_messages instead of being shown.
class TrayMenuTest : public MainPageTest {
protected:
    void SetUp() override
    {
        MainPageTest::SetUp();
        ui::WindowManager::instance().ensureInitialized(&m_window);
        state::ServiceRegistry::emplace<TrayService>(state::ServiceRegistry::find<VpnApi>());
        ui::TrayManager::instance().setMessageSink(
            [this](const QString &, const QString &text) { m_messages.append(text); });
    }
    LinkCtrl &link() { return *state::ServiceRegistry::find<LinkCtrl>(); }
    QAction *action(const char *name) const
    {
        // The context menu must already be set, so make a page with a tray menu first. Entries are
        // found by object name, which stays the same when the texts are translated.
        return ui::TrayManager::instance().contextMenu()->findChild<QAction *>(QString::fromLatin1(name));
    }
    // The attempt and the health are written before the status, so whatever reacts to the status
    // change already reads the matching values. The function's name does not hide the state
    // namespace, because a name in front of :: is looked up among namespaces and types only.
    void state(LinkStatus status, LinkHealth health, int attempt = 0)
    {
        link().reconnectAttempt = attempt;
        link().health = health;
        link().linkStatus = status;
    }
    QStringList m_messages;
};

} // namespace

TEST_F(TrayMenuTest, TheMenuTellsTheHonestStateAndItsIconFollowsForGuestsAndMembers)
{
    m_main = newMainPage();
    ASSERT_NE(m_main->trayMenu(), nullptr);
    ASSERT_EQ(ui::TrayManager::instance().contextMenu(), m_main->trayMenu()->menu());
    link().currentNode = demoNode(1);
    struct Case {
        const char *name;
        LinkStatus status;
        LinkHealth health;
        const char *line;
        const char *press; // the connect entry, as the page's button
        bool pressable;
        const char *icon;
    };
    // Health refines the status. Opened counts as connected in the icon only while traffic passes,
    // and Closed with Reconnecting offers Disconnect instead of Connect. Only Opening and Closing
    // disable the entry. The texts hold an ellipsis character, so they are compared through
    // fromUtf8; fromLatin1 would break it.
    const Case cases[] = {
        {"closed", LinkStatus::Closed, LinkHealth::Idle, "Disconnected", "Connect", true, "disconnected"},
        {"opening", LinkStatus::Opening, LinkHealth::Idle, "Connecting…", "Connecting…", false, "disconnected"},
        {"opened, checking", LinkStatus::Opened, LinkHealth::Checking, "Connecting…", "Connecting…", true,
         "disconnected"},
        {"opened, traffic passes", LinkStatus::Opened, LinkHealth::Passing, "Connected to Tokyo", "Disconnect", true,
         "connected"},
        {"opened, no traffic", LinkStatus::Opened, LinkHealth::NoTraffic, "Connected, but no traffic passes",
         "Disconnect", true, "disconnected"},
        {"reconnecting", LinkStatus::Closed, LinkHealth::Reconnecting, "Reconnecting (attempt 2)…", "Disconnect", true,
         "disconnected"},
        {"closing", LinkStatus::Closing, LinkHealth::Idle, "Disconnecting…", "Disconnecting…", false, "disconnected"},
        {"error", LinkStatus::Other, LinkHealth::Idle, "Status unknown", "Connect", true, "disconnected"},
    };
    // The whole table runs once per user type, with the same expectations for both.
    for (const int userType : {0, 1}) {
        api::Session session = app().session();
        session.user_type = userType;
        app().setSession(session);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (userType ? " (member)" : " (guest)"));
            state(c.status, c.health, 2);
            EXPECT_EQ(action("trayStatus")->text(), QString::fromUtf8(c.line));
            EXPECT_FALSE(action("trayStatus")->isEnabled());
            EXPECT_EQ(action("trayConnect")->text(), QString::fromUtf8(c.press));
            EXPECT_EQ(action("trayConnect")->isEnabled(), c.pressable);
            EXPECT_TRUE(action("trayNode")->text().startsWith(QStringLiteral("Node: Tokyo")));
            EXPECT_TRUE(action("trayMode")->text().startsWith(QStringLiteral("Connection Mode: ")));
            EXPECT_EQ(ui::TrayManager::instance().iconKey(), QString::fromLatin1(c.icon));
            EXPECT_TRUE(ui::TrayManager::instance().toolTip().contains(QString::fromUtf8(c.line)));
        }
    }
    state(LinkStatus::Closed, LinkHealth::Idle);
    ui::Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
    // No link value is written after the locale change, so the menu must translate its entries in
    // answer to that change alone.
    EXPECT_EQ(action("trayStatus")->text(), QStringLiteral("未连接"));
    EXPECT_EQ(action("trayQuit")->text(), QStringLiteral("退出"));
}

TEST_F(TrayMenuTest, ConnectFromTheMenuTakesTheButtonsPath)
{
    m_main = newMainPage();
    m_main->setGeometry(0, 0, 720, 500);
    m_main->show();
    auto *nodes = state::ServiceRegistry::find<NodeListCtrl>();
    ASSERT_TRUE(spinUntil([&] { return link().defaultNodeState().isSuccess(); }, 10000));
    // Without a node the button asks for one and opens the list, in the window.
    link().currentNode = api::NodeLink();
    // Minimized on purpose: the list opens inside the window, so the menu has to bring the window
    // back for the user to see it. The status check that follows makes sure no connection was
    // started without a node.
    m_window.showMinimized();
    action("trayConnect")->trigger();
    EXPECT_TRUE(nodes->listVisible());
    EXPECT_FALSE(ui::WindowManager::instance().isMinimized());
    EXPECT_EQ(link().linkStatus(), LinkStatus::Closed);
    nodes->listVisible = false;

    // With one it connects, as the button does.
    link().currentNode = demoNode(1);
    action("trayConnect")->trigger();
    EXPECT_EQ(link().linkStatus(), LinkStatus::Opening);
}

TEST_F(TrayMenuTest, TheTooltipShowsTheSpeedAtMostOnceASecond)
{
    // The controllers alone: this menu is the only one that writes the tooltip.
    makeMainControllers(services());
    // The clock is a local variable, so the test sets the time instead of waiting. It is declared
    // before the menu and therefore outlives it, and the menu itself ends with the test body,
    // before TearDown clears the controllers it points to.
    qint64 now = 0;
    TrayMenu::Options o;
    o.link = &link();
    o.app = &app();
    o.nowMs = [&now] { return now; };
    TrayMenu menu(o);
    link().currentNode = demoNode(1);
    state(LinkStatus::Opened, LinkHealth::Passing);
    const auto report = [&](qint64 rx, qint64 tx) {
        Statdata d;
        d.rx = rx;
        d.tx = tx;
        link().statistics = d;
        return ui::TrayManager::instance().toolTip();
    };
    now = 5000;
    EXPECT_TRUE(report(2048, 512).contains(QStringLiteral("↓ 2.0 KB/s  ↑ 512.0 B/s")));
    // Only 600 ms after the last shown speed, so the report of 4096 is not shown and 2.0 KB/s
    // stays. At 6000 exactly 1000 ms have passed since 5000, which is enough: 8192 / 1024 gives
    // 8.0 KB/s. The interval runs from the last shown speed, not from the report held back at
    // 5600.
    now = 5600;
    EXPECT_TRUE(report(4096, 0).contains(QStringLiteral("↓ 2.0 KB/s")));
    now = 6000;
    EXPECT_TRUE(report(8192, 0).contains(QStringLiteral("↓ 8.0 KB/s  ↑ 0 B/s")));
}

TEST_F(TrayMenuTest, NotificationsOnlyForWhatTheUserDidNotJustDoInTheWindow)
{
    m_main = newMainPage();
    link().currentNode = demoNode(1);
    struct Case {
        const char *name;
        bool notifications;
        bool windowSeen;
        LinkHealth from;
        LinkHealth to;
        const char *told; // nullptr: nothing
    };
    // A first connection is told only when the window is not seen, while a loss and a recovery are
    // told even to a user who is looking. Both ways of losing traffic share one text, and the
    // setting silences everything.
    const Case cases[] = {
        {"connected from the window", true, true, LinkHealth::Checking, LinkHealth::Passing, nullptr},
        {"connected from the tray or at start", true, false, LinkHealth::Checking, LinkHealth::Passing,
         "Connected to Tokyo"},
        {"lost while looking", true, true, LinkHealth::Passing, LinkHealth::NoTraffic,
         "The connection was lost; reconnecting"},
        {"lost", true, false, LinkHealth::Passing, LinkHealth::Reconnecting, "The connection was lost; reconnecting"},
        {"healed while looking", true, true, LinkHealth::Reconnecting, LinkHealth::Passing, "Connected to Tokyo"},
        {"turned off", false, false, LinkHealth::Passing, LinkHealth::Reconnecting, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app().setNotifications(c.notifications);
        if (c.windowSeen) {
            m_window.showNormal();
            QApplication::setActiveWindow(&m_window);
        } else {
            m_window.showMinimized();
        }
        // Window activation depends on the platform, so the precondition is checked first;
        // otherwise a case could fail, or pass, for the wrong reason.
        ASSERT_EQ(TrayMenu::windowSeen(), c.windowSeen);
        state(LinkStatus::Opened, c.from, 1);
        // Moving from the last case's health to this one's starting value can itself cause a
        // notification. Clearing here leaves just what the single health change below produces,
        // and comparing the whole list also catches a message sent twice.
        m_messages.clear();
        link().health = c.to;
        EXPECT_EQ(m_messages, c.told ? QStringList{QString::fromUtf8(c.told)} : QStringList());
    }
}

} // namespace larkvale
