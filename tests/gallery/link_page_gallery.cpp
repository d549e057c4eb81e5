// Renders the link page in its states to build/gallery/link_*.png, in English and Chinese, for review.

#include "app/api/vpn/speed_test.h"
#include "app/api/vpn/vpn_api.h"
#include "app/config/locale_string.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/desktop/link/link_page.h"
#include "app/ui/themes/app_theme.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/ui/design_units.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/translator.h"
#include "tests/common/coro_test.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace larkvale;
using larkvale::test::runTask;
using larkvale::test::spinFor;

namespace {

QString galleryPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("LARKVALE_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    return dir + u'/' + name + QStringLiteral(".png");
}

// A plain two-band flag for every icon address.
QCoro::Task<QByteArray> flagFetcher(QUrl, qint64)
{
    co_return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 30 20'>"
                         "<rect width='30' height='20' fill='#ffffff'/><rect width='30' height='10' fill='#5078DB'/>"
                         "</svg>");
}

api::NodeLink tokyo()
{
    api::NodeLink n;
    n.node_id = 1;
    n.node_name_en = QStringLiteral("Tokyo");
    n.node_name_cn = QStringLiteral("东京");
    n.node_icon = QStringLiteral("https://icons.example/flag.svg");
    n.node_type = 0;
    n.latency = 42;
    api::AclGroup group;
    group.group_id = 1;
    api::AclConfig smart;
    smart.mode = api::LinkMode();
    smart.mode->id = QStringLiteral("smart");
    smart.mode->icon = QStringLiteral("https://icons.example/smart.svg");
    smart.mode->name_en = QStringLiteral("Smart");
    smart.mode->name_cn = QStringLiteral("智能模式");
    smart.mode->desc_en = QStringLiteral("Local sites direct, the rest via the tunnel");
    smart.mode->desc_cn = QStringLiteral("国内网站直连，其他走代理");
    smart.file_name = QStringLiteral("smart.acl");
    group.acl_config = QList<api::AclConfig>{smart};
    n.acl_group = group;
    return n;
}

class LinkPageGallery : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        AppTheme::apply(*qApp);
        LocaleString().install();
        ui::DesignUnits::instance().setWindowSize({720, 500});
        const bool zh = GetParam() == QLatin1String("zh");
        ui::Translator::instance().setLocale(zh ? QLocale(QLocale::Chinese, QLocale::China)
                                                : QLocale(QLocale::English, QLocale::UnitedStates));
        m_native.setMethodCallHandler([](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            if (call.method() == "get_time_zone")
                r->success(engine::EncodableValue(std::string("Asia/Shanghai")));
            else if (call.method() == "status")
                r->success(engine::EncodableValue(std::string("closed")));
            else
                r->success(engine::EncodableValue(std::string("success")));
        });
        m_vpnApi = std::make_unique<VpnApi>(&m_pair.app());
        m_vpnApi->setStatPort(0);
        AppService::Options o;
        o.dataDir = m_data.path();
        o.systemLocale = QLocale(QLocale::English);
        o.credentials = std::make_shared<MemoryCredentialStore>();
        m_app = std::make_unique<AppService>(m_vpnApi.get(), o);
        runTask(m_app->init());
        // After the store's start, which plugs in the HTTP client.
        ui::ImageCache::instance().setFetcher(flagFetcher);
        LinkCtrl::Options lo;
        lo.app = m_app.get();
        lo.vpnApi = m_vpnApi.get();
        m_update = std::make_unique<UpdateCtrl>(UpdateCtrl::Options{m_data.path(), {}});
        lo.updateCtrl = m_update.get();
        lo.speedTest = &m_speed;
        m_link = std::make_unique<LinkCtrl>(lo);
        runTask(m_vpnApi->status());
        m_nodes = std::make_unique<NodeListCtrl>(&m_speed, []() -> QCoro::Task<NodeListCtrl::NodeList> { co_return {}; });
        LinkPage::Options po;
        po.linkCtrl = m_link.get();
        po.nodeListCtrl = m_nodes.get();
        po.now = [] { return qint64(1'700'000'000'000); };
        m_page = std::make_unique<LinkPage>(po);
        m_page->resize(550, 444);
        m_page->show();
    }

    void TearDown() override
    {
        m_page.reset();
        m_nodes.reset();
        m_link.reset();
        m_update.reset();
        m_app.reset();
        m_vpnApi.reset();
    }

    bool save(const char *name)
    {
        spinFor(80);
        return m_page->grab().save(galleryPath(QStringLiteral("link_") + QString::fromLatin1(name) + u'_' + GetParam()));
    }

    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    QTemporaryDir m_data;
    SpeedTest m_speed;
    std::unique_ptr<VpnApi> m_vpnApi;
    std::unique_ptr<AppService> m_app;
    std::unique_ptr<UpdateCtrl> m_update;
    std::unique_ptr<LinkCtrl> m_link;
    std::unique_ptr<NodeListCtrl> m_nodes;
    std::unique_ptr<LinkPage> m_page;
};

} // namespace

TEST_P(LinkPageGallery, States)
{
    m_link->defaultNodeState = LinkCtrl::DefaultNodeState::success({});
    EXPECT_TRUE(save("no_node"));

    m_link->currentNode = tokyo();
    m_link->freeTime = QStringLiteral("00:42:17");
    EXPECT_TRUE(save("closed"));

    m_link->_updateStatus(QStringLiteral("opening"));
    EXPECT_TRUE(save("opening"));

    m_link->internetAdapter = NetworkAdapter(QStringLiteral("eth0"), QStringLiteral("192.168.1.23"));
    m_link->_updateStatus(QStringLiteral("opened"));
    Statdata stats;
    stats.beginTime = 1'700'000'000'000 - (3 * 3600 + 5 * 60 + 7) * 1000;
    stats.tRecvData = 734'003'200;
    stats.tSentData = 52'428'800;
    stats.rx = 1536;
    stats.tx = 512;
    m_link->statistics = stats;
    EXPECT_TRUE(save("opened"));

    m_link->_updateStatus(QStringLiteral("closed"));
    m_link->freeTime = QStringLiteral("Expired");
    m_link->defaultNodeState = LinkCtrl::DefaultNodeState::error(QStringLiteral("error"));
    EXPECT_TRUE(save("default_node_error"));
}

INSTANTIATE_TEST_SUITE_P(Languages, LinkPageGallery, ::testing::Values(QStringLiteral("en"), QStringLiteral("zh")),
                         [](const auto &info) { return info.param.toStdString(); });
