#pragma once
// The account's data plan as the service lists it: groups of title/value lines, each group opened by a "line".

#include "app/api/http/model/pair_value.h"
#include "platform/state/controller.h"
#include "platform/state/load_state.h"
#include "platform/state/observable.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace larkvale {

class DataPlanCtrl : public state::Controller {
    Q_OBJECT
public:
    using Lines = QList<api::PairValue>;

    using state::Controller::Controller;

    // Loading, then success with the lines (an empty plan too), or error "error".
    QCoro::Task<void> queryInfo();

    state::Observable<state::LoadState<Lines>> state;

private:
    // Only the latest request may set the state.
    quint64 m_request = 0;
};

} // namespace larkvale
