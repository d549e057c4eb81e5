// One latency result reaching the node list on screen: written in place, told as its row, repainted. The cost
// should not grow with the length of the list.

#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/desktop/link/node_list_page.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/asset_utils.h"
#include "app/utils/log_utils.h"
#include "platform/ui/design_units.h"

#include <QApplication>
#include <QEvent>
#include <QListView>

#include <benchmark/benchmark.h>

using namespace larkvale;

namespace {

using NodeList = NodeListCtrl::NodeList;

// Counts the paints of the list, so a figure without its repaint shows itself.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

NodeList nodes(int count)
{
    NodeList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        api::NodeLink n;
        n.node_id = i + 1;
        n.node_type = i % 3;
        n.node_name_en = QStringLiteral("Node %1").arg(i + 1);
        n.node_name_cn = QStringLiteral("节点 %1").arg(i + 1);
        n.hostname = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        n.speed_port = QStringLiteral("7");
        n.latency = 0;
        list.append(n);
    }
    return list;
}

// Writes one latency into the list held by the controller without copying the list: the state lets go of its
// reference first, so the element is edited where it is.
void writeLatency(NodeListCtrl &ctrl, int row, int latency)
{
    ctrl.state.updateQuietly([row, latency](state::LoadState<NodeList> &state) {
        NodeList list = state.value();
        state = state::LoadState<NodeList>::loading();
        list[row].latency = latency;
        state = state::LoadState<NodeList>::success(std::move(list));
    });
}

void BM_LatencyResultOnShownList(benchmark::State &state)
{
    const int count = int(state.range(0));
    NodeListCtrl ctrl(nullptr, [] { return QCoro::Task<NodeList>(); });
    ctrl.state = state::LoadState<NodeList>::success(nodes(count));
    NodeListPage page(&ctrl, nullptr, nullptr);
    page.resize(550, 444);
    page.show();
    QCoreApplication::processEvents();
    page.listView()->viewport()->repaint();
    // Rows on screen, so each result is painted.
    const int visible = std::max(1, page.listView()->viewport()->height() / page.listView()->sizeHintForRow(0));

    PaintCounter counter;
    page.listView()->viewport()->installEventFilter(&counter);
    int i = 0;
    for (auto _ : state) {
        const int row = i % visible;
        writeLatency(ctrl, row, 1 + i % 250);
        const int before = counter.paints;
        ctrl.rowChanged.notify(row);
        // Until the row is painted: the repaint may come a turn of the loop later.
        for (int turn = 0; turn < 1000 && counter.paints == before; ++turn)
            QCoreApplication::processEvents();
        ++i;
    }
    state.counters["rows_on_screen"] = visible;
    state.counters["paints_per_result"] = double(counter.paints) / std::max(1, i);
}

} // namespace

BENCHMARK(BM_LatencyResultOnShownList)->Arg(20)->Arg(500)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::useFontDir(AssetUtils::path(QStringLiteral("fonts")));
    AppTheme::apply(app);
    ui::DesignUnits::instance().setWindowSize({720, 500});
    logger().setOutput([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
