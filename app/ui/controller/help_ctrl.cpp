/*
 * Publishes the help articles and the tips, at the start and again on each language notification.
 * Articles pass through queryHelpList, which decides whether a fetch is needed, and fetchArticles,
 * which sets the outcome. Both coroutines count themselves as pending and check after each wait
 * that the controller still exists.
 */
#include "app/ui/controller/help_ctrl.h"

#include "app/api/http/help_helper.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/utils/log_utils.h"
#include "platform/state/required.h"

#include <QPointer>

namespace larkvale {

HelpCtrl::HelpCtrl(AppService *app, QObject *parent)
    : state::Controller(parent), m_app(state::required(app, "HelpCtrl", "the settings store"))
{
}

void HelpCtrl::onInit()
{
    m_app->language.watch(this, [this](const QString &) { didChangeLanguage(); });
    queryHelpList();
    startBound(this, queryCommonTips(), on_failure::logOnly);
}

QString HelpCtrl::currentLanguage() const
{
    return m_app ? m_app->language() : QString();
}

void HelpCtrl::queryHelpList(bool isReload)
{
    // A list held for "en" answers further calls in "en"; a change to "de" gets past this check
    // and fetches.
    if (m_holdsList && !isReload && lang == currentLanguage())
        return;
    lang = currentLanguage();
    // Cleared until the answer comes, so a second call meanwhile starts another fetch: m_fetch
    // goes from 1 to 2 and the first result is dropped as stale.
    m_holdsList = false;
    state = state::LoadState<Articles>::loading();
    startBound(this, fetchArticles(), on_failure::logOnly);
}

HelpCtrl::Pending::Pending(HelpCtrl *owner) : ctrl(owner)
{
    ++owner->m_pending;
}

HelpCtrl::Pending::~Pending()
{
    if (ctrl)
        --ctrl->m_pending;
}

QCoro::Task<void> HelpCtrl::fetchArticles()
{
    // A local object, so the count goes down on every way out, early returns and failures
    // included.
    const Pending pending(this);
    const quint64 fetch = ++m_fetch;
    QPointer<HelpCtrl> self(this);
    try {
        const Articles articles = co_await api::HelpHelper().queryHelpList();
        if (!self || fetch != m_fetch)
            co_return;
        m_holdsList = true;
        state =
            articles.isEmpty() ? state::LoadState<Articles>::empty() : state::LoadState<Articles>::success(articles);
    } catch (...) {
        detail::logFailure(std::current_exception());
        // A late failure of an older fetch must not replace the newer one's list with an error.
        if (!self || fetch != m_fetch)
            co_return;
        // Nothing is held after a failure, so the next call in the same language tries again.
        m_holdsList = false;
        state = state::LoadState<Articles>::error(QStringLiteral("error"));
    }
}

QCoro::Task<void> HelpCtrl::queryCommonTips()
{
    const Pending pending(this);
    QPointer<HelpCtrl> self(this);
    const std::pair<const char *, state::Observable<QString> *> tips[] = {
        {"main_tip", &mainTip}, {"mine_tip", &mineTip}, {"shop_tip", &shopTip}};
    for (const auto &[key, tip] : tips) {
        try {
            const api::TipsItem item = co_await api::HelpHelper().queryCommonTips(QString::fromLatin1(key));
            // The tip pointers lead into the controller, so this check must come between the wait
            // and the write.
            if (!self)
                co_return;
            *tip = item.cfg_val.value_or(QString());
        } catch (...) {
            // The tips not fetched yet keep what they showed.
            logger().e(QStringLiteral("queryCommonTips failed at ") + QString::fromLatin1(key));
            detail::logFailure(std::current_exception());
            co_return;
        }
    }
}

void HelpCtrl::didChangeLanguage()
{
    // Not forced: a notification that leaves the language as it was keeps the held list and
    // refreshes only the tips.
    queryHelpList(false);
    startBound(this, queryCommonTips(), on_failure::logOnly);
}

} // namespace larkvale
