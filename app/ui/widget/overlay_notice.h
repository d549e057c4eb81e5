#pragma once
// The loading overlay's form of an operation notice: busy while it runs, then a success, info or error note.

#include "app/ui/controller/operation_notice.h"
#include "platform/ui/loading.h"

namespace larkvale {

class OverlayNotice : public OperationNotice {
public:
    void started(const QString &text) override;
    void ended(Outcome outcome, const QString &text) override;

private:
    ui::Loading::Busy m_busy;
};

} // namespace larkvale
