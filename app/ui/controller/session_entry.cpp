#include "app/ui/controller/session_entry.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/widget/bound_task.h"
#include "platform/ui/loading.h"
#include "platform/ui/service_registry.h"

#include <stdexcept>

namespace larkvale::detail {

AppService &registeredAppService()
{
    AppService *app = ui::ServiceRegistry::find<AppService>();
    if (!app)
        throw std::logic_error("no AppService registered");
    return *app;
}

QCoro::Task<bool> enterSession(SessionEntry entry, QString email, QString password)
{
    ui::Loading::Busy busy = ui::Loading::show(entry.busyText);
    try {
        const api::Session session = co_await entry.request(email, password);
        busy.release();
        if (entry.infoOnSuccess)
            ui::Loading::showInfo(entry.successText);
        else
            ui::Loading::showSuccess(entry.successText);
        AppService &app = registeredAppService();
        app.loginSuccess(session);
        co_await app.saveAccountInfo(email, password);
        co_return true;
    } catch (...) {
        logFailure(std::current_exception());
        busy.release();
        ui::Loading::showError(failureText(std::current_exception()));
    }
    co_return false;
}

} // namespace larkvale::detail
