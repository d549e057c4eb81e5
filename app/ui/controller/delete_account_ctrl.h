#pragma once
// The deletion dialog's state and operation; registered while the dialog is open.

#include "app/ui/controller/operation_notice.h"
#include "platform/ui/controller.h"
#include "platform/ui/load_state.h"
#include "platform/ui/observable.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace larkvale {

class DeleteAccountCtrl : public ui::Controller {
    Q_OBJECT
public:
    // `notice` shows the deletion's progress and outcome; null: nothing is shown.
    explicit DeleteAccountCtrl(std::shared_ptr<OperationNotice> notice = {}, QObject *parent = nullptr)
        : ui::Controller(parent), m_notice(std::move(notice))
    {
    }

    // Loading, then success with the service's deletion notice, or error "error".
    ui::Observable<ui::LoadState<QString>> state;

    QCoro::Task<void> queryDelAccountInfo();
    // True once the account is deleted, a guest session is in place and the remembered login is cleared.
    QCoro::Task<bool> deleteAccount(QString password);

private:
    std::shared_ptr<OperationNotice> m_notice;
};

} // namespace larkvale
