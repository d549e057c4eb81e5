#pragma once
// The help articles with their load state, fetched at most once per language, and the three tip texts.

#include "app/api/http/model/help_item.h"
#include "platform/state/controller.h"
#include "platform/state/load_state.h"
#include "platform/state/observable.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace larkvale {

class AppService;

class HelpCtrl : public state::Controller {
    Q_OBJECT
public:
    using Articles = QList<api::HelpItem>;

    // The settings store gives the language of each fetch.
    explicit HelpCtrl(AppService *app, QObject *parent = nullptr);

    // Watches the store's language, then fetches the articles and the tips.
    void onInit() override;

    // Fetches unless a list is held for the current language (or asked to reload); returns at once.
    void queryHelpList(bool isReload = false);
    // "main_tip", "mine_tip", "shop_tip" in order; the first failure ends the sequence and is logged.
    QCoro::Task<void> queryCommonTips();
    void didChangeLanguage();

    state::Observable<state::LoadState<Articles>> state;
    // The language of the last article fetch.
    QString lang;
    state::Observable<QString> mainTip;
    state::Observable<QString> mineTip;
    state::Observable<QString> shopTip;
    // Article fetches and tip sequences still waiting for the service.
    int pendingRequests() const { return m_pending; }

private:
    // Counts one fetch or tip sequence while it runs; safe when the controller goes first.
    struct Pending {
        explicit Pending(HelpCtrl *ctrl);
        ~Pending();
        QPointer<HelpCtrl> ctrl;
    };

    QCoro::Task<void> fetchArticles();
    QString currentLanguage() const;

    AppService *m_app;
    // Set by a successful fetch (an empty list included): the next call in the same language fetches nothing.
    bool m_holdsList = false;
    // Only the latest fetch may set the state; an older one finishing late is stale.
    quint64 m_fetch = 0;
    int m_pending = 0;
};

} // namespace larkvale
