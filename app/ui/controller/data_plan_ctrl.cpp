/*
 * Fetches the plan lines and publishes loading, then success or error, numbering the requests so
 * that of two overlapping calls only the later one sets the outcome.
 */
#include "app/ui/controller/data_plan_ctrl.h"

#include "app/api/http/account_helper.h"
#include "app/ui/controller/bound_task.h"

#include <QPointer>

namespace larkvale {

QCoro::Task<void> DataPlanCtrl::queryInfo()
{
    const quint64 request = ++m_request;
    QPointer<DataPlanCtrl> self(this);
    state = state::LoadState<Lines>::loading();
    try {
        const Lines lines = co_await api::AccountHelper().queryDataPlanInfo();
        // self is tested first: m_request belongs to the controller and cannot be read once that
        // is gone.
        if (self && request == m_request)
            state = state::LoadState<Lines>::success(lines);
    } catch (...) {
        detail::logFailure(std::current_exception());
        if (self && request == m_request)
            state = state::LoadState<Lines>::error(QStringLiteral("error"));
    }
}

} // namespace larkvale
