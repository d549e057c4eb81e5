#pragma once
// Loads the node list and measures its nodes one after another, redrawing the list after each.

#include "app/api/http/model/node_link.h"
#include "platform/state/broadcast.h"
#include "platform/state/controller.h"
#include "platform/state/load_state.h"
#include "platform/state/observable.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace larkvale {

class SpeedTest;

class NodeListCtrl : public state::Controller {
    Q_OBJECT
public:
    using NodeList = QList<api::NodeLink>;
    using ListSource = std::function<QCoro::Task<NodeList>()>;

    // Null speedTest: the process's one instance. Empty source: NodeHelper::queryNodeListV2.
    explicit NodeListCtrl(SpeedTest *speedTest = nullptr, ListSource source = {}, QObject *parent = nullptr);
    ~NodeListCtrl() override;

    // Loads the list when none is loaded or when asked to reload, then starts a measurement pass without waiting.
    QCoro::Task<void> queryNodeList(bool isFirst = true, bool isReload = false);
    // One pass over the current list; an error of a measurement ends the pass and is passed on.
    QCoro::Task<void> _testSpeed();

    // The list together with its load status: loading (no list), success (the list), empty (an empty list counts
    // as loaded), or error "error" (no list). A change of status or of the whole list notifies here; a latency
    // result changes its one row in place and is told through rowChanged instead.
    state::Observable<state::LoadState<NodeList>> state;
    // The row whose latency a measurement just wrote; the list on screen redraws that row only.
    state::Broadcast<int> rowChanged;
    // True while the node list overlay is open; the pages set it, this controller only holds it.
    state::Observable<bool> listVisible{false};

    // The list on screen, absent until the first successful load.
    std::optional<NodeList> nodeList() const;

private:
    void publish(state::LoadState<NodeList> next);
    void startPass();

    SpeedTest *m_speedTest;
    ListSource m_source;
};

} // namespace larkvale
