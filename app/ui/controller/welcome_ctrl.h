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

class WelcomeCtrl : public state::Controller {
    Q_OBJECT
public:
    // Seams; empty ones are the platform's own (the agreement prompt has to be given).
    struct Options {
        // The connection kinds up now ("wifi", "ethernet", ..., or "none").
        std::function<QCoro::Task<QStringList>()> connectionKinds;
        // Shows the first-run agreement and completes once it was accepted.
        std::function<QCoro::Task<void>()> showAgreement;
        // For the API host service the check registers.
        SmartHostService::Options hostOptions;
        // Replaces the current route with "/home".
        std::function<void()> openHome;
    };

    explicit WelcomeCtrl(Options options = {}, QObject *parent = nullptr);

    // Runs the checks in order and ends on "/home" or in the failed state; never fails itself.
    QCoro::Task<void> check();

    // The current step's text, or the failure text; "init" (untranslated) until the first step.
    state::Observable<QString> message{QStringLiteral("init")};
    state::Observable<bool> failed{false};
    // What the last check's connection probe reported.
    QStringList connectionKinds() const { return m_kinds; }

private:
    QCoro::Task<void> runSteps();

    Options m_options;
    QStringList m_kinds;
};

} // namespace larkvale
