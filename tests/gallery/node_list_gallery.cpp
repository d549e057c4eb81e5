// Renders the node list overlay in its states and the connection-mode dialog to build/gallery/*.png.

#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/desktop/link/link_mode_dialog.h"
#include "app/ui/desktop/link/node_list_page.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_icons.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/asset_utils.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/translator.h"
#include "tests/common/coro_test.h"
#include "tests/gallery/gallery_app.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace larkvale;
using larkvale::test::runTask;
using larkvale::test::spinFor;

namespace {

// Encodes the picture in memory, so that it can be handed out as if it were a downloaded file.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pictures the rows ask for by address: the logo for node icons, glyphs for the modes.
QHash<QString, QByteArray> &pictures()
{
    // Created on first use and shared by preparePictures(), which fills it, and servePicture(),
    // which reads it.
    static QHash<QString, QByteArray> all;
    return all;
}

// Stands in for the network fetch of the image cache. An address that preparePictures() did not
// register yields an empty array, because QHash::value falls back to a default value. The URL is
// taken by value, so the coroutine frame keeps its own copy.
QCoro::Task<QByteArray> servePicture(QUrl url, qint64)
{
    co_return pictures().value(url.toString());
}

// Runs before every test. Inserting under an existing key replaces the entry, so the table stays
// at four pictures, the logo and three glyphs, however often this is called.
void preparePictures()
{
    QImage logo(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this the logo would be drawn over random
    // content.
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    QSvgRenderer(AssetUtils::path(QStringLiteral("icons/ic_logo.svg"))).render(&p);
    // The painter object lives until the function returns, so painting is ended by hand before the
    // image is encoded.
    p.end();
    pictures().insert(QStringLiteral("https://icons.test/node.png"), png(logo));
    const std::pair<const char *, AppIcons::Glyph> glyphs[] = {
        {"https://icons.test/smart.png", AppIcons::Refresh},
        {"https://icons.test/global.png", AppIcons::Power},
        {"https://icons.test/direct.png", AppIcons::ArrowUpward},
    };
    for (const auto &[url, glyph] : glyphs)
        pictures().insert(QString::fromLatin1(url), png(AppIcons::pixmap(glyph, AppTheme::lightBlue(), 64).toImage()));
}

// The icon address is built from the id: "smart" asks for smart.png. An id without a matching
// entry in preparePictures() would get empty picture data.
api::AclConfig mode(const QString &id, const QString &nameEn, const QString &nameCn, const QString &descEn,
                    const QString &descCn)
{
    api::LinkMode m;
    m.id = id;
    m.icon = QStringLiteral("https://icons.test/%1.png").arg(id);
    m.name_en = nameEn;
    m.name_cn = nameCn;
    m.desc_en = descEn;
    m.desc_cn = descCn;
    api::AclConfig c;
    c.mode = m;
    return c;
}

// Both languages are filled in for each mode, so the same data serves both runs. The order matters
// to the ModeDialog test, which takes index 1, Global, as the current mode.
QList<api::AclConfig> modes()
{
    return {mode(QStringLiteral("smart"), QStringLiteral("Smart"), QStringLiteral("智能模式"),
                 QStringLiteral("Only blocked sites go through the tunnel"), QStringLiteral("仅被屏蔽的网站走隧道")),
            mode(QStringLiteral("global"), QStringLiteral("Global"), QStringLiteral("全局模式"),
                 QStringLiteral("All traffic goes through the tunnel"), QStringLiteral("所有流量都走隧道")),
            mode(QStringLiteral("direct"), QStringLiteral("Streaming"), QStringLiteral("流媒体模式"),
                 QStringLiteral("Video sites through the tunnel, the rest direct"),
                 QStringLiteral("视频网站走隧道，其余直连"))};
}

// Nodes differ in id, type, names and latency only. They share one icon and carry the same group
// with the full set of modes.
api::NodeLink node(qint64 id, qint64 type, const QString &en, const QString &cn, int latency)
{
    api::NodeLink n;
    n.node_id = id;
    n.node_type = type;
    n.node_name_en = en;
    n.node_name_cn = cn;
    n.node_icon = QStringLiteral("https://icons.test/node.png");
    n.latency = latency;
    api::AclGroup g;
    g.group_id = 1;
    g.acl_config = modes();
    n.acl_group = g;
    return n;
}

// The rows mix the node types 0, 1 and 2 with latencies from -1 and 0 up to 250, and row 4 has a
// very long name to strain the layout. Tests pick rows by index: 0 is Hong Kong 01 and 1 is Tokyo
// 02, so new rows belong at the end.
NodeListCtrl::NodeList demoNodes()
{
    return {node(1, 0, QStringLiteral("Hong Kong 01"), QStringLiteral("香港 01"), 42),
            node(2, 1, QStringLiteral("Tokyo 02"), QStringLiteral("东京 02"), 150),
            node(3, 2, QStringLiteral("Singapore VIP 03"), QStringLiteral("新加坡 VIP 03"), 250),
            node(4, 2, QStringLiteral("Los Angeles Premium Streaming Optimised 04 (IPv4 and IPv6)"),
                 QStringLiteral("洛杉矶 流媒体优化 高级线路 04（IPv4 与 IPv6 双栈）"), -1),
            node(5, 0, QStringLiteral("Frankfurt 05"), QStringLiteral("法兰克福 05"), 0),
            node(6, 1, QStringLiteral("London 06"), QStringLiteral("伦敦 06"), 88),
            node(7, 0, QStringLiteral("Seoul 07"), QStringLiteral("首尔 07"), 12),
            node(8, 1, QStringLiteral("Sydney 08"), QStringLiteral("悉尼 08"), 201),
            node(9, 2, QStringLiteral("Toronto 09"), QStringLiteral("多伦多 09"), 0),
            node(10, 0, QStringLiteral("Paris 10"), QStringLiteral("巴黎 10"), 64)};
}

// The main window's frame around the link page's area, where the overlay sits.
class NodeListGallery : public ::testing::TestWithParam<QString> {
protected:
    // Runs once for the suite, while language, pictures and controllers are set up again for each
    // test.
    static void SetUpTestSuite() { test::galleryTheme(); }

    void SetUp() override
    {
        LocaleString().install();
        ui::DesignUnits::instance().setWindowSize({720, 500});
        const bool zh = GetParam() == QLatin1String("zh");
        ui::Translator::instance().setLocale(zh ? QLocale(QLocale::Chinese, QLocale::China)
                                                : QLocale(QLocale::English, QLocale::UnitedStates));
        preparePictures();
        // Plays the native side of the channel: "get_time_zone" is answered with "UTC" and any
        // other method with "closed". It is in place before VpnApi and AppService are created, so
        // calls they make while starting get an answer.
        m_native.setMethodCallHandler([](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            r->success(engine::EncodableValue(std::string(call.method() == "get_time_zone" ? "UTC" : "closed")));
        });
        m_vpnApi = std::make_unique<VpnApi>(&m_pair.app());
        AppService::Options o;
        o.dataDir = m_data.path();
        o.systemLocale = QLocale(QLocale::English);
        o.credentials = std::make_shared<MemoryCredentialStore>();
        m_app = std::make_unique<AppService>(m_vpnApi.get(), o);
        // Drives the asynchronous start to its end, so the language is set on a service that has
        // finished initialising.
        runTask(m_app->init());
        m_app->language.set(GetParam());
        // After the settings store, which plugs in the HTTP client.
        ui::ImageCache::instance().clear();
        // The cache was emptied just before, so pictures held from an earlier test are asked for
        // again through this fetcher.
        ui::ImageCache::instance().setFetcher(&servePicture);
        m_update = std::make_unique<UpdateCtrl>(UpdateCtrl::Options{m_app->dataDir, {}});
        LinkCtrl::Options lo;
        // LinkCtrl is given plain pointers. The fixture keeps ownership, so these objects must
        // outlive m_link.
        lo.app = m_app.get();
        lo.vpnApi = m_vpnApi.get();
        lo.updateCtrl = m_update.get();
        m_link = std::make_unique<LinkCtrl>(lo);
        m_window.show();
        ui::OverlayHost::setWindow(&m_window);
    }

    void TearDown() override
    {
        // The overlay host and the image cache are process-wide and outlive the fixture, so the
        // window and the fetcher are withdrawn from them before the members go.
        ui::OverlayHost::setWindow(nullptr);
        ui::ImageCache::instance().setFetcher({});
    }

    QString suffix() const { return u'_' + GetParam(); }

    // Members are destroyed from the bottom up: the window first, then the controllers, the app
    // service, the VPN API and finally the messenger pair. Keep a new member below whatever it
    // points to.
    engine::MessengerPair m_pair;
    // This is the host end, under the name VpnApi itself declares; with a different name the calls
    // would not reach the handler.
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    QTemporaryDir m_data;
    std::unique_ptr<VpnApi> m_vpnApi;
    std::unique_ptr<AppService> m_app;
    std::unique_ptr<UpdateCtrl> m_update;
    std::unique_ptr<LinkCtrl> m_link;
    test::ShellBackdrop m_window;
};

} // namespace

TEST_P(NodeListGallery, NodeList)
{
    NodeListCtrl nodes;
    const NodeListCtrl::NodeList list = demoNodes();
    m_link->currentNode = list[1];
    auto *page = new NodeListPage(&nodes, m_link.get(), m_app.get(), &m_window);
    // The page fills the window to its bottom right corner: 170 + 550 = 720 and 57 + 443 = 500.
    // The strips left free at the left and top show the surrounding frame.
    page->setGeometry(170, 57, 550, 443);
    page->show();

    // Taken before a state has been assigned, so this shows what a fresh NodeListCtrl starts with.
    EXPECT_TRUE(test::saveGallery(m_window, QStringLiteral("node_list_loading") + suffix()));
    // States are assigned directly, with no fetch involved, and the page already on screen has to
    // redraw itself for each one.
    nodes.state = state::LoadState<NodeListCtrl::NodeList>::success(list);
    EXPECT_TRUE(test::saveGallery(m_window, QStringLiteral("node_list") + suffix()));
    nodes.state = state::LoadState<NodeListCtrl::NodeList>::empty();
    EXPECT_TRUE(test::saveGallery(m_window, QStringLiteral("node_list_empty") + suffix()));
    nodes.state = state::LoadState<NodeListCtrl::NodeList>::error(QStringLiteral("error"));
    EXPECT_TRUE(test::saveGallery(m_window, QStringLiteral("node_list_error") + suffix()));
    // The page belongs to m_window but points to the local controller, so it must go before that
    // controller leaves scope.
    delete page;
}

TEST_P(NodeListGallery, ModeDialog)
{
    // The node brings its own group of modes, and the current mode is the second of that same set.
    m_link->currentNode = demoNodes()[0];
    m_link->currentMode = modes()[1];
    auto dialog = LinkModeDialog::show(m_link.get(), m_app.get());
    EXPECT_TRUE(test::saveGallery(m_window, QStringLiteral("dialog_link_mode") + suffix()));
    // The dialog is closed and the event loop then runs for a moment, so the closing can complete
    // while the controllers still exist.
    ui::Dialogs::close(ui::Dialogs::topContent());
    spinFor(30);
}

INSTANTIATE_TEST_SUITE_P(Languages, NodeListGallery, ::testing::Values(QStringLiteral("en"), QStringLiteral("zh")),
                         [](const auto &info) { return info.param.toStdString(); });
