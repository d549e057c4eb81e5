#pragma once
// The deletion dialog's state and operation; registered while the dialog is open.

#include "platform/ui/controller.h"
#include "platform/ui/load_state.h"
#include "platform/ui/observable.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace larkvale {

class DeleteAccountCtrl : public ui::Controller {
    Q_OBJECT
public:
    using ui::Controller::Controller;

    // Loading, then success with the service's deletion notice, or error "error".
    ui::Observable<ui::LoadState<QString>> state;

    QCoro::Task<void> queryDelAccountInfo();
    // True once the account is deleted, a guest session is in place and the remembered login is cleared.
    QCoro::Task<bool> deleteAccount(QString password);
};

} // namespace larkvale
