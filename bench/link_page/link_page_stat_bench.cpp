// CPU time of one statistics datagram on its way to a shown link page while the tunnel is up: the UDP datagram,
// the receiver, the link controller and the traffic panel's repaint. At ten datagrams a second the page should
// stay below 0.5 % of one core, i.e. below 0.5 ms of CPU per datagram.

#include "app/api/vpn/speed_test.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/desktop/link/link_page.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/asset_utils.h"
#include "app/utils/log_utils.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/scope.h"
#include "platform/ui/design_units.h"
#include "tests/common/coro_test.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

using namespace larkvale;

namespace {

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

void BM_StatisticsDatagramToShownLinkPage(benchmark::State &state)
{
    state::Scope scope;
    LocaleString().install();
    ui::DesignUnits::instance().setWindowSize({720, 500});
    engine::MessengerPair pair;
    engine::MethodChannel native(&pair.host(), QString::fromLatin1(VpnApi::methodChannelName));
    native.setMethodCallHandler([](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
        r->success(engine::EncodableValue(std::string(call.method() == "get_time_zone" ? "Asia/Shanghai" : "closed")));
    });
    QTemporaryDir data;
    VpnApi vpnApi(&pair.app());
    const quint16 port = freeUdpPort();
    vpnApi.setStatPort(port);
    // The receiver takes only datagrams that carry the token of the proxy started last.
    vpnApi.setStatToken(QStringLiteral("bench"));
    AppService::Options o;
    o.dataDir = data.path();
    o.systemLocale = QLocale(QLocale::English);
    o.credentials = std::make_shared<MemoryCredentialStore>();
    AppService app(&vpnApi, o);
    test::runTask(app.init());
    UpdateCtrl update(UpdateCtrl::Options{data.path(), {}});
    SpeedTest speed;
    LinkCtrl::Options lo;
    lo.app = &app;
    lo.vpnApi = &vpnApi;
    lo.updateCtrl = &update;
    lo.speedTest = &speed;
    LinkCtrl link(lo);
    test::runTask(vpnApi.status());
    NodeListCtrl nodes(&speed, []() -> QCoro::Task<NodeListCtrl::NodeList> { co_return {}; });
    LinkPage::Options po;
    po.linkCtrl = &link;
    po.nodeListCtrl = &nodes;
    LinkPage page(po);
    page.resize(550, 444);
    page.show();
    api::NodeLink node;
    node.node_id = 1;
    node.node_name_en = QStringLiteral("Tokyo");
    link.currentNode = node;
    link.defaultNodeState = LinkCtrl::DefaultNodeState::success({});
    link._updateStatus(LinkStatus::Opened);
    test::spinFor(100);

    QUdpSocket sender;
    // Wakes the waits below now and then, so that a datagram that never arrives cannot hold them.
    QTimer wake;
    wake.start(250);
    const qint64 begin = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    qint64 n = 0;
    for (auto _ : state) {
        ++n;
        const QByteArray datagram =
            QStringLiteral(R"({"token":"bench","begin_time":%1,"t_sent_data":%2,"t_recv_data":%3,"tx":%4,"rx":%5})")
                .arg(begin)
                .arg(n * 1000)
                .arg(n * 4000)
                .arg(n % 2048)
                .arg(n % 8192)
                .toUtf8();
        sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
        const QDeadlineTimer deadline(5000);
        while (link.statistics().tSentData != n * 1000 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // A datagram the page never shows ends the run with an error rather than a wait without end.
        if (link.statistics().tSentData != n * 1000) {
            state.SkipWithError("a statistics datagram did not reach the page");
            break;
        }
        // The repaint the change asked for.
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_StatisticsDatagramToShownLinkPage)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->MinTime(2.0);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    AppTheme::useFontDir(AssetUtils::path(QStringLiteral("fonts")));
    AppTheme::apply(application);
    logger().setOutput([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
