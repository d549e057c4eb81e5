#pragma once
// The deletion dialog's state and operation; registered while the dialog is open.

#include "app/ui/controller/operation_notice.h"
#include "platform/state/controller.h"
#include "platform/state/load_state.h"
#include "platform/state/observable.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace larkvale {

class DeleteAccountCtrl : public state::Controller {
    Q_OBJECT
public:
    // `notice` shows the deletion's progress and outcome; null: nothing is shown.
    explicit DeleteAccountCtrl(std::shared_ptr<OperationNotice> notice = {}, QObject *parent = nullptr)
        : state::Controller(parent), m_notice(std::move(notice))
    {
    }

    // Loading, then success with the service's deletion notice, or error "error".
    state::Observable<state::LoadState<QString>> state;

    QCoro::Task<void> queryDelAccountInfo();
    // True once the account is deleted, a guest session is in place and the remembered login is cleared.
    QCoro::Task<bool> deleteAccount(QString password);

private:
    std::shared_ptr<OperationNotice> m_notice;
};

} // namespace larkvale
