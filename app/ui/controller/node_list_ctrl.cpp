#include "app/ui/controller/node_list_ctrl.h"

#include "app/api/http/node_helper.h"
#include "app/api/vpn/speed_test.h"
#include "app/ui/controller/bound_task.h"
#include "app/utils/log_utils.h"

#include <QPointer>

namespace larkvale {

namespace {

QCoro::Task<NodeListCtrl::NodeList> queryFromService()
{
    co_return co_await api::NodeHelper().queryNodeListV2();
}

} // namespace

NodeListCtrl::NodeListCtrl(SpeedTest *speedTest, ListSource source, QObject *parent)
    : state::Controller(parent), m_speedTest(speedTest ? speedTest : &SpeedTest::instance()),
      m_source(source ? std::move(source) : ListSource(&queryFromService))
{
}

NodeListCtrl::~NodeListCtrl() = default;

std::optional<NodeListCtrl::NodeList> NodeListCtrl::nodeList() const
{
    const auto &s = state.value();
    if (s.isSuccess())
        return s.value();
    if (s.isEmpty())
        return NodeList{};
    return std::nullopt;
}

void NodeListCtrl::publish(state::LoadState<NodeList> next)
{
    state.update([&next](state::LoadState<NodeList> &s) { s = std::move(next); });
}

QCoro::Task<void> NodeListCtrl::queryNodeList(bool isFirst, bool isReload)
{
    if (nodeList() && !isReload) {
        startPass();
        co_return;
    }
    QPointer<NodeListCtrl> self(this);
    // Without isFirst the old list stays on screen while the new one loads.
    if (isFirst)
        publish(state::LoadState<NodeList>::loading());
    NodeList list;
    try {
        list = co_await m_source();
    } catch (const std::exception &e) {
        if (self) {
            logger().e(QStringLiteral("node list: ") + QString::fromUtf8(e.what()));
            publish(state::LoadState<NodeList>::error(QStringLiteral("error")));
        }
        co_return;
    }
    if (!self)
        co_return;
    if (list.isEmpty()) {
        publish(state::LoadState<NodeList>::empty());
        co_return;
    }
    publish(state::LoadState<NodeList>::success(std::move(list)));
    startPass();
}

void NodeListCtrl::startPass()
{
    // The pass outlives this call; it checks that the controller is still there after every measurement. A
    // measurement error ends it with a log line: the list keeps the values it has.
    startBound(this, _testSpeed(), on_failure::logOnly);
}

QCoro::Task<void> NodeListCtrl::_testSpeed()
{
    QPointer<NodeListCtrl> self(this);
    state.refresh();
    std::optional<NodeList> list = nodeList();
    if (!list)
        co_return;
    // Slow results are measured again; until then they show as unmeasured. Time-outs keep showing.
    for (auto &node : *list) {
        if (node.latency > 100)
            node.forgetLatency();
    }
    publish(state::LoadState<NodeList>::success(*list));

    SpeedTest *speedTest = m_speedTest;
    for (qsizetype i = 0; i < list->size(); ++i) {
        const int latency = co_await speedTest->ping((*list)[i]);
        if (!self)
            co_return;
        // A reload may have replaced the list meanwhile: write only into the same node, and stop once the list
        // is no longer on screen.
        const auto &s = state.value();
        if (!s.isSuccess())
            co_return;
        const int row = int(i);
        if (i < s.value().size() && s.value()[i].node_id == (*list)[i].node_id) {
            state.updateQuietly([row, latency](state::LoadState<NodeList> &current) {
                NodeList nodes = current.value();
                nodes[row].setMeasuredLatency(latency);
                current = state::LoadState<NodeList>::success(std::move(nodes));
            });
            rowChanged.notify(row);
        }
    }
}

} // namespace larkvale
