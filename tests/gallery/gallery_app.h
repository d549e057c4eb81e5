#pragma once
// The application's controllers for pictures of whole pages: a settings store, a link controller and a node list
// over a native side that answers at once; no service is asked for anything.

#include "app/api/vpn/speed_test.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/asset_utils.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/service_registry.h"
#include "platform/ui/design_units.h"
#include "platform/ui/translator.h"
#include "tests/common/coro_test.h"
#include "tests/common/idle_host.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace larkvale::test {

inline QString galleryPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("LARKVALE_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    // The same screens drawn at a higher scale go beside them, as name@2x.png.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    const QString tag = scale.isEmpty() || scale == QLatin1String("1") ? QString() : u'@' + scale + u'x';
    return dir + u'/' + name + tag + QStringLiteral(".png");
}

// The client's theme with its own interface face, as the desktop applies them.
inline void galleryTheme()
{
    AppTheme::useFontDir(AssetUtils::path(QStringLiteral("fonts")));
    AppTheme::apply(*qApp);
}

// Translations, theme and the 720 x 500 scale of a fresh scope, in "en" or "zh".
inline void galleryLook(const QString &language)
{
    galleryTheme();
    LocaleString().install();
    ui::DesignUnits::instance().setWindowSize({720, 500});
    ui::Translator::instance().setLocale(language == QLatin1String("zh")
                                             ? QLocale(QLocale::Chinese, QLocale::China)
                                             : QLocale(QLocale::English, QLocale::UnitedStates));
}

// A window like the main one behind a page or dialog: white, the navigation column's band and the top bar's line.
class ShellBackdrop : public QWidget {
public:
    ShellBackdrop() { resize(720, 500); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, 56, 170, height() - 56), AppTheme::listBackground());
        p.setPen(AppTheme::divider());
        p.drawLine(0, 56, width(), 56);
    }
};

// A plain two-band flag for every icon address.
inline QCoro::Task<QByteArray> flagFetcher(QUrl, qint64)
{
    co_return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 30 20'>"
                         "<rect width='30' height='20' fill='#ffffff'/><rect width='30' height='10' fill='#5078DB'/>"
                         "</svg>");
}

// The "smart" connection mode as the service describes it.
inline api::AclConfig smartMode()
{
    api::AclConfig smart;
    smart.mode = api::LinkMode();
    smart.mode->id = QStringLiteral("smart");
    smart.mode->icon = QStringLiteral("https://icons.example/smart.svg");
    smart.mode->name_en = QStringLiteral("Smart");
    smart.mode->name_cn = QStringLiteral("智能模式");
    smart.mode->desc_en = QStringLiteral("Local sites direct, the rest via the tunnel");
    smart.mode->desc_cn = QStringLiteral("国内网站直连，其他走代理");
    smart.file_name = QStringLiteral("smart.acl");
    return smart;
}

// A free node in Tokyo, 42 ms away, offering the smart mode.
inline api::NodeLink tokyoNode()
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
    group.acl_config = QList<api::AclConfig>{smartMode()};
    n.acl_group = group;
    return n;
}

inline bool saveGallery(QWidget &w, const QString &name)
{
    spinFor(80);
    return w.grab().save(galleryPath(name));
}

struct GalleryApp {
    GalleryApp()
    {
        test::answerAsIdleHost(native);
        vpnApi.setStatPort(0);
        AppService::Options o;
        o.dataDir = data.path();
        o.systemLocale = QLocale(QLocale::English);
        o.credentials = std::make_shared<MemoryCredentialStore>();
        app = state::ServiceRegistry::put(std::make_unique<AppService>(&vpnApi, o));
        runTask(app->init());
        app->language.set(LocaleString::currentLanguage());
        update = std::make_unique<UpdateCtrl>(UpdateCtrl::Options{data.path(), {}});
        LinkCtrl::Options lo;
        lo.app = app;
        lo.vpnApi = &vpnApi;
        lo.updateCtrl = update.get();
        lo.speedTest = &speed;
        link = std::make_unique<LinkCtrl>(lo);
        runTask(vpnApi.status());
        nodes = std::make_unique<NodeListCtrl>(&speed, []() -> QCoro::Task<NodeListCtrl::NodeList> { co_return {}; });
    }

    void setUser(int userType, const QString &email = {}, const QString &vipExpiry = {})
    {
        api::Session s = app->session();
        s.user_type = userType;
        s.email = email.isEmpty() ? std::nullopt : std::optional<QString>(email);
        s.vip_expired_date = vipExpiry.isEmpty() ? std::nullopt : std::optional<QString>(vipExpiry);
        app->setSession(s);
    }

    engine::MessengerPair pair;
    engine::MethodChannel native{&pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    QTemporaryDir data;
    SpeedTest speed;
    VpnApi vpnApi{&pair.app()};
    AppService *app = nullptr;
    std::unique_ptr<UpdateCtrl> update;
    std::unique_ptr<LinkCtrl> link;
    std::unique_ptr<NodeListCtrl> nodes;
};

} // namespace larkvale::test
