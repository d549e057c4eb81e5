// Renders the welcome screen (loading and failed) and the main window's shell for each kind of user to
// build/gallery, in English and Chinese.

#include "app/api/http/my_httpoverrides.h"
#include "app/main/main.h"
#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/desktop/main/left_navigation_bar.h"
#include "app/ui/desktop/main/main_page.h"
#include "app/ui/desktop/main/welcome_page.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/overlay_host.h"
#include "tests/gallery/gallery_app.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace larkvale;

namespace {

// The parameter is a language code, "en" or "zh". It goes to galleryLook and to the end of each
// picture's name, so the two runs write separate images.
class MainGallery : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        test::galleryLook(GetParam());
        // Nothing here reaches a service: requests go to a loopback port nobody serves.
        QTcpServer probe;
        // Port 0 makes the system pick a free port, so serverPort() has a number only after this
        // call. Closing the probe then leaves that port without a listener, and a connection to it
        // is refused at once instead of hanging.
        probe.listen(QHostAddress::LocalHost, 0);
        api::MyHttpoverrides::Options o;
        o.apiHost = QStringLiteral("127.0.0.1");
        o.apiPort = probe.serverPort();
        probe.close();
        api::MyHttpoverrides::install(std::make_shared<api::MyHttpoverrides>(o));
        m_stack = std::make_unique<test::GalleryApp>();
        ui::ImageCache::instance().setFetcher(test::flagFetcher);
        // services() and welcomePage() look this controller up with find(), so it has to be
        // registered before either runs. It takes its path from m_stack, which must therefore
        // exist first.
        state::ServiceRegistry::emplace<UpdateCtrl>(UpdateCtrl::Options{m_stack->data.path(), {}});
        m_window.resize(720, 500);
        ui::OverlayHost::setWindow(&m_window);
    }
    void TearDown() override
    {
        // Deleting a layout does not delete the widgets it arranged, so the pages are removed
        // separately on the next line. They have to go before m_stack is reset, because they work
        // with its services. Member destruction alone would get this backwards: m_stack is
        // declared after m_window and would be destroyed first.
        delete m_window.layout();
        qDeleteAll(m_window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        ui::OverlayHost::setWindow(nullptr);
        api::MyHttpoverrides::install(nullptr);
        m_stack.reset();
    }
    // With "zh" as the parameter, name("main_vip") gives "main_vip_zh".
    QString name(const char *base) const { return QString::fromLatin1(base) + u'_' + GetParam(); }
    AppServices services() const
    {
        return {&m_stack->vpnApi, m_stack->app, state::ServiceRegistry::find<UpdateCtrl>()};
    }
    WelcomePage *welcomePage(WelcomeCtrl::Options o)
    {
        o.app = m_stack->app;
        o.update = state::ServiceRegistry::find<UpdateCtrl>();
        SmartHostService::Options host;
        host.dataDir = m_stack->data.path();
        // The options are captured by value, since the local variable is gone by the time the
        // controller asks for its host service.
        o.hostService = [host] { return state::ServiceRegistry::put(std::make_unique<SmartHostService>(host)); };
        // The page has no parent yet. Adding it to the window's layout gives it one, and that is
        // how TearDown finds it.
        return new WelcomePage(state::ServiceRegistry::put(std::make_unique<WelcomeCtrl>(std::move(o))));
    }
    void fill(QWidget *page)
    {
        // A widget accepts only one layout, so this runs once per test; a second page is added to
        // the layout already there.
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        m_window.show();
    }

    QWidget m_window;
    std::unique_ptr<test::GalleryApp> m_stack;
};

} // namespace

TEST_P(MainGallery, WelcomeLoadingAndFailed)
{
    WelcomeCtrl::Options held;
    // The agreement step finishes at once, so the start-up sequence does not wait for a user to
    // answer.
    held.showAgreement = []() -> QCoro::Task<void> { co_return; };
    // The check stays on its first step for the picture.
    held.connectionKinds = []() -> QCoro::Task<QStringList> {
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return QStringList{};
    };
    auto *page = welcomePage(held);
    fill(page);
    EXPECT_TRUE(test::saveGallery(m_window, name("welcome_loading")));
    EXPECT_EQ(page->ctrl()->message(), ui::tr(QStringLiteral("Check network status")));

    // The first controller leaves the registry here, before welcomePage() puts another of the same
    // type in.
    state::ServiceRegistry::remove<WelcomeCtrl>();
    delete page;
    ui::DesignUnits::instance().reset();
    // The size is given again after the reset and matches the 720 by 500 window, before the second
    // page is built.
    ui::DesignUnits::instance().setWindowSize({720, 500});
    WelcomeCtrl::Options offline;
    offline.showAgreement = []() -> QCoro::Task<void> { co_return; };
    offline.connectionKinds = []() -> QCoro::Task<QStringList> { co_return QStringList{QStringLiteral("none")}; };
    page = welcomePage(offline);
    m_window.layout()->addWidget(page);
    ASSERT_TRUE(test::spinUntil([&] { return page->ctrl()->failed(); }));
    EXPECT_TRUE(test::saveGallery(m_window, name("welcome_failed")));
}

TEST_P(MainGallery, ShellForEachUser)
{
    // Ownership moves to the registry before the page and its controllers are made. The stack's
    // own pointer is empty from here on, which is why the test fetches LinkCtrl from the registry
    // below.
    state::ServiceRegistry::put(std::move(m_stack->link));
    state::ServiceRegistry::put(std::move(m_stack->nodes));
    auto *main = new MainPage(services(), makeMainControllers(services()));
    fill(main);
    auto *link = state::ServiceRegistry::find<LinkCtrl>();
    // Its own first fetch fails against the closed port; the picture's state goes in after that.
    ASSERT_TRUE(test::spinUntil([&] { return !link->defaultNodeState().isLoading(); }));
    link->defaultNodeState = LinkCtrl::DefaultNodeState::success({});
    link->currentNode = test::tokyoNode();
    link->freeTime = QStringLiteral("00:42:17");
    link->currentMode = test::smartMode();

    // One window serves all the pictures. Nothing is rebuilt between them, so the shell has to
    // follow each setUser() call by itself.
    m_stack->setUser(0);
    EXPECT_TRUE(test::saveGallery(m_window, name("main_guest")));
    m_stack->setUser(1, QStringLiteral("member@larkvale.example"));
    EXPECT_TRUE(test::saveGallery(m_window, name("main_member")));
    m_stack->setUser(2, QStringLiteral("vip@larkvale.example"), QStringLiteral("2999-03-01 12:30:00"));
    EXPECT_TRUE(test::saveGallery(m_window, name("main_vip")));
    // Another page selected.
    QTest::mouseClick(main->navigation()->entry(3), Qt::LeftButton);
    EXPECT_TRUE(test::saveGallery(m_window, name("main_settings")));
}

// The last argument names each case after its language, giving
// "Languages/MainGallery.ShellForEachUser/en" in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Languages, MainGallery, ::testing::Values(QStringLiteral("en"), QStringLiteral("zh")),
                         [](const auto &info) { return info.param.toStdString(); });
