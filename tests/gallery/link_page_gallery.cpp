// Renders the link page in its states to build/gallery/link_*.png, in English and Chinese, for review.

#include "app/ui/desktop/link/link_page.h"
#include "app/ui/desktop/main/tray_menu.h"
#include "platform/ui/image_cache.h"
#include "tests/gallery/gallery_app.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace larkvale;

namespace {

// Takes one link page, or the tray menu, through the states of a connection by writing to the link
// controller and saving a picture after each change. SetUp builds the look, then the controllers,
// then the page that points to them, and TearDown goes the other way. The states build on one
// another, so a field set for one picture stays for the next until it is changed.
class LinkPageGallery : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        test::galleryLook(GetParam());
        // Comes after the look, because the GalleryApp constructor copies the current language
        // into the app.
        m_stack = std::make_unique<test::GalleryApp>();
        // After the store's start, which plugs in the HTTP client.
        ui::ImageCache::instance().setFetcher(test::flagFetcher);
        LinkPage::Options po;
        po.linkCtrl = m_stack->link.get();
        po.nodeListCtrl = m_stack->nodes.get();
        // A fixed clock in milliseconds, so the connection time in the pictures does not depend on
        // when they are drawn.
        po.now = [] { return qint64(1'700'000'000'000); };
        m_page = std::make_unique<LinkPage>(po);
        m_page->resize(550, 444);
        m_page->show();
    }

    void TearDown() override
    {
        // The page holds plain pointers to the stack's controllers, so it has to go first.
        m_page.reset();
        m_stack.reset();
    }

    bool save(const char *name)
    {
        return test::saveGallery(*m_page, QStringLiteral("link_") + QString::fromLatin1(name) + u'_' + GetParam());
    }

    std::unique_ptr<test::GalleryApp> m_stack;
    std::unique_ptr<LinkPage> m_page;
};

} // namespace

TEST_P(LinkPageGallery, States)
{
    LinkCtrl &link = *m_stack->link;
    link.defaultNodeState = LinkCtrl::DefaultNodeState::success({});
    EXPECT_TRUE(save("no_node"));

    link.currentNode = test::tokyoNode();
    link.freeTime = QStringLiteral("00:42:17");
    EXPECT_TRUE(save("closed"));

    link._updateStatus(LinkStatus::Opening);
    EXPECT_TRUE(save("opening"));

    link.internetAdapter = NetworkAdapter(QStringLiteral("eth0"), QStringLiteral("192.168.1.23"));
    // Set directly: the controller would first ask the host what the tunnel protects.
    link.linkStatus = LinkStatus::Opened;
    Statdata stats;
    // Counts back from the page's fixed clock: 10800 + 300 + 7 = 11107 seconds, so the connection
    // has lasted 03:05:07.
    stats.beginTime = 1'700'000'000'000 - (3 * 3600 + 5 * 60 + 7) * 1000;
    // 700 x 1048576, so exactly 700 MiB; the next value is 50 MiB.
    stats.tRecvData = 734'003'200;
    stats.tSentData = 52'428'800;
    stats.rx = 1536;
    stats.tx = 512;
    link.statistics = stats;
    EXPECT_TRUE(save("opened"));
    link.proxyOnly = true;
    EXPECT_TRUE(save("opened_proxy_only"));
    link.proxyOnly = false;

    // Beyond the host's word: the check under way, a failed one, and the healing.
    link.health = LinkHealth::Checking;
    EXPECT_TRUE(save("checking"));
    // Set before the health, so that whatever reacts to the health change already reads the new
    // attempt number.
    link.reconnectAttempt = 1;
    link.health = LinkHealth::NoTraffic;
    EXPECT_TRUE(save("no_traffic"));
    link.reconnectAttempt = 2;
    link.health = LinkHealth::Reconnecting;
    link.linkStatus = LinkStatus::Opening;
    link.statistics = Statdata();
    EXPECT_TRUE(save("reconnecting"));
    // Clears the health and the attempt count, so the error picture below shows no trace of the
    // reconnect.
    link.health = LinkHealth::Idle;
    link.reconnectAttempt = 0;

    link._updateStatus(LinkStatus::Closed);
    link.freeTime = QStringLiteral("Expired");
    link.defaultNodeState = LinkCtrl::DefaultNodeState::error(QStringLiteral("error"));
    EXPECT_TRUE(save("default_node_error"));
}

TEST_P(LinkPageGallery, TrayMenu)
{
    LinkCtrl &link = *m_stack->link;
    link.currentNode = test::tokyoNode();
    TrayMenu::Options o;
    o.link = &link;
    o.app = m_stack->app;
    TrayMenu tray(o);
    struct Shot {
        const char *name;
        LinkStatus status;
        LinkHealth health;
    };
    // The status alone does not decide the picture: Opened appears twice, as connecting while the
    // health is Checking and as connected once it is Passing.
    const Shot shots[] = {{"closed", LinkStatus::Closed, LinkHealth::Idle},
                          {"connecting", LinkStatus::Opened, LinkHealth::Checking},
                          {"connected", LinkStatus::Opened, LinkHealth::Passing},
                          {"reconnecting", LinkStatus::Closed, LinkHealth::Reconnecting},
                          {"error", LinkStatus::Other, LinkHealth::Idle}};
    for (const Shot &s : shots) {
        link.reconnectAttempt = 2;
        link.health = s.health;
        link.linkStatus = s.status;
        // The menu is not popped up here, so it is fitted by hand to its current entries before it
        // is grabbed.
        tray.menu()->adjustSize();
        EXPECT_TRUE(test::saveGallery(*tray.menu(),
                                      QStringLiteral("tray_menu_") + QString::fromLatin1(s.name) + u'_' + GetParam()));
    }
    link.health = LinkHealth::Idle;
    link.linkStatus = LinkStatus::Closed;
}

INSTANTIATE_TEST_SUITE_P(Languages, LinkPageGallery, ::testing::Values(QStringLiteral("en"), QStringLiteral("zh")),
                         [](const auto &info) { return info.param.toStdString(); });
