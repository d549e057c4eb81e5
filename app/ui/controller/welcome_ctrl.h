#pragma once
// The start-up checks on the welcome screen: agreement, network, API host, login, version, then the main page.

#include "app/ui/controller/host_service.h"
#include "platform/state/controller.h"
#include "platform/state/observable.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace larkvale {

class AppService;
class UpdateCtrl;

class WelcomeCtrl : public state::Controller {
    Q_OBJECT
public:
    // What the checks use (the services and the agreement prompt have to be given); the other seams default to the
    // platform's own.
    struct Options {
        AppService *app = nullptr;
        UpdateCtrl *update = nullptr;
        // Makes and registers the API host service at the start of each check; on a retry the first one stays.
        std::function<SmartHostService *()> hostService;
        // The connection kinds up now ("wifi", "ethernet", ..., or "none").
        std::function<QCoro::Task<QStringList>()> connectionKinds;
        // Shows the first-run agreement and completes once it was accepted.
        std::function<QCoro::Task<void>()> showAgreement;
        // Replaces the current route with "/home".
        std::function<void()> openHome;
        // Once signed in, while the version check is on its way: the main page may be made, out of sight.
        std::function<void()> prepareHome;
    };

    explicit WelcomeCtrl(Options options, QObject *parent = nullptr);

    // Runs the checks in order and ends on "/home" or in the failed state; never fails itself.
    QCoro::Task<void> check();
    // Runs the checks the first time it is called; later calls do nothing (a retry calls check()).
    void start();

    // The current step's text, or the failure text; "init" (untranslated) until the first step.
    state::Observable<QString> message{QStringLiteral("init")};
    state::Observable<bool> failed{false};
    // What the last check's connection probe reported.
    QStringList connectionKinds() const { return m_kinds; }

private:
    QCoro::Task<void> runSteps();

    Options m_options;
    SmartHostService *m_host = nullptr;
    QStringList m_kinds;
    bool m_started = false;
};

} // namespace larkvale
