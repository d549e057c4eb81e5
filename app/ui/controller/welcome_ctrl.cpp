#include "app/ui/controller/welcome_ctrl.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/utils/log_utils.h"
#include "platform/os/connectivity.h"
#include "platform/state/required.h"
#include "platform/ui/translator.h"

#include <QPointer>

#include <stdexcept>

namespace larkvale {

WelcomeCtrl::WelcomeCtrl(Options options, QObject *parent) : state::Controller(parent), m_options(std::move(options))
{
    state::required(m_options.app, "the start-up check", "the settings store");
    state::required(m_options.update, "the start-up check", "the update controller");
    if (!m_options.hostService)
        throw std::logic_error("the start-up check needs the API host service");
}

QCoro::Task<void> WelcomeCtrl::check()
{
    QPointer<WelcomeCtrl> self(this);
    failed = false;
    // A new service resets the host configuration; on a retry the registry keeps the first one.
    m_host = m_options.hostService();
    message = ui::tr(QStringLiteral("Check network status"));
    m_kinds.clear();
    try {
        co_await runSteps();
    } catch (...) {
        if (!self)
            co_return;
        QString text = ui::tr(QStringLiteral("Startup failed"));
        if (m_kinds.contains(QStringLiteral("none")))
            text += QLatin1Char('\n') + ui::tr(QStringLiteral("Maybe No Internet,Please retry"));
        message = text;
        failed = true;
        detail::logFailure(std::current_exception());
    }
}

void WelcomeCtrl::start()
{
    if (m_started)
        return;
    m_started = true;
    startBound(this, check(), on_failure::logOnly);
}

QCoro::Task<void> WelcomeCtrl::runSteps()
{
    QPointer<WelcomeCtrl> self(this);
    AppService *app = m_options.app;
    UpdateCtrl *update = m_options.update;
    SmartHostService *host = m_host;

    // Plain ifs: g++ 12 evaluates both arms of a conditional under co_await.
    if (app->firstRun()) {
        // Nobody may start without having accepted it.
        if (!m_options.showAgreement)
            throw std::logic_error("first run without an agreement prompt");
        co_await m_options.showAgreement();
        if (!self)
            co_return;
    }
    QStringList kinds;
    if (m_options.connectionKinds)
        kinds = co_await m_options.connectionKinds();
    else
        kinds = os::Connectivity::connectionKinds();
    if (!self)
        co_return;
    m_kinds = kinds;
    logger().d(QStringLiteral("connection kinds: ") + kinds.join(QLatin1Char(',')));
    if (kinds.contains(QStringLiteral("none")))
        throw std::runtime_error("no network");

    co_await host->initHostConfig();
    if (!self)
        co_return;
    message = ui::tr(QStringLiteral("Check login status"));
    co_await app->checkLoginKey();
    if (!self)
        co_return;
    message = ui::tr(QStringLiteral("Check for updates"));
    // Asked first, so that the connection already open carries it: start-up waits for this answer, not for the
    // refresh below.
    QCoro::Task<void> updated = update->checkUpdate();
    // The candidates refresh in the background; the next start reads what it stored.
    startBound(host, host->makeHostConfig(), on_failure::logOnly);
    if (m_options.prepareHome)
        m_options.prepareHome();
    co_await std::move(updated);
    if (!self)
        co_return;
    if (m_options.openHome)
        m_options.openHome();
}

} // namespace larkvale
