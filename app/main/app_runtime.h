#pragma once
// Everything one run of the application shares, made in one place and in order at start, torn down in reverse.

#include "platform/state/scope.h"

#include <QObject>

namespace larkvale {

class AppRuntime : public QObject {
    Q_OBJECT
public:
    // Opens the run's scope and makes, in this order: translator, design units, overlays (loading, dialogs,
    // notifications) over `window`, network pictures, HTTP state, the window and tray facilities, then the service
    // registry. The registry goes first at the end, so a controller closing still finds everything else. Owned by
    // the view: the run ends with it.
    explicit AppRuntime(QWidget *window, QObject *parent = nullptr);
    ~AppRuntime() override;

private:
    state::Scope m_scope;
};

} // namespace larkvale
