// The shell: controllers registered in order, the top bar per user type, page refreshes and kept scroll positions.

#include "app/main/main.h"
#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/desktop/main/left_navigation_bar.h"
#include "app/ui/desktop/main/main_page.h"
#include "app/ui/format/locale_string.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/service_registry.h"
#include "platform/ui/design_units.h"
#include "platform/ui/image_cache.h"
#include "tests/app/ui/controller/link/link_fixture.h"
#include "tests/common/idle_host.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace larkvale {
namespace {

using test::runTask;
using test::spinUntil;

class MainPageTest : public test::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        LocaleString().install();
        ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        test::answerAsIdleHost(m_native);
        startApp(&m_pair.app());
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
        delete m_main;
        // The registered services hold this fixture's messenger.
        state::ServiceRegistry::clear();
        LinkFixture::TearDown();
    }

    AppService &app() { return *state::ServiceRegistry::find<AppService>(); }
    AppServices services()
    {
        return {state::ServiceRegistry::find<VpnApi>(), &app(), state::ServiceRegistry::find<UpdateCtrl>()};
    }
    // The controllers as the application makes them when the main page first shows.
    MainPage *newMainPage(MainPage::PageFactory pages = {})
    {
        return new MainPage(services(), makeMainControllers(services()), std::move(pages), &m_window);
    }

    // Plain pages: a tall scrolling column for the scroll-position check.
    MainPage &mainPage()
    {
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

    void press(MainPage &main, int index) { QTest::mouseClick(main.navigation()->entry(index), Qt::LeftButton); }

    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    MainPage *m_main = nullptr;

    // Every watcher held by the long-lived broadcasts a page may watch.
    int storedWatchers()
    {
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

TEST_F(MainPageTest, NavigationLeavesNoWatcherBehind)
{
    m_main = newMainPage();
    m_main->setGeometry(0, 0, 720, 500);
    m_main->show();
    // One round first: what a page watches once for the run (a cache, a controller) is there from then on.
    for (int index = 0; index < MainPage::pageCount; ++index)
        m_main->onChangePage(index);
    m_main->onChangePage(0);
    const int before = storedWatchers();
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
    EXPECT_EQ(made, (QList<int>{0, 3, 1, 4, 2}));
    press(*m_main, 0);
    EXPECT_EQ(m_main->currentPage(), link);
    EXPECT_TRUE(link->isVisible());

    auto *login = m_main->findChild<QPushButton *>(QStringLiteral("topBarLogin"));
    auto *pill = m_main->findChild<QPushButton *>(QStringLiteral("topBarUpgrade"));
    ASSERT_NE(login, nullptr);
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
    EXPECT_NE(pill->text(), QStringLiteral("Upgrade VIP"));
}

TEST_F(MainPageTest, TheArrowKeysMoveAlongTheNavigationColumnAndOpenWhatTheyReach)
{
    m_main = newMainPage([](int, QWidget *parent) { return new QWidget(parent); });
    m_main->setGeometry(0, 0, 720, 500);
    m_main->show();
    m_main->activateWindow();
    LeftNavigationBar *nav = m_main->navigation();
    nav->entry(0)->setFocus();
    // Screen order: Link, Data Plan, Setting, Help, About (pages 0, 2, 3, 1, 4).
    struct Step {
        Qt::Key key;
        int page;
    };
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
    ASSERT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->maximum() > 1000; }));
    scroll->verticalScrollBar()->setValue(700);
    press(main, 4);
    press(main, 1);
    scroll = qobject_cast<QScrollArea *>(main.currentPage());
    ASSERT_TRUE(spinUntil([&] { return scroll->verticalScrollBar()->value() == 700; }));
    // Another page keeps its own.
    press(main, 4);
    EXPECT_EQ(qobject_cast<QScrollArea *>(main.currentPage())->verticalScrollBar()->value(), 0);
}

} // namespace larkvale
