#pragma once
// How an operation is shown while it runs and how it ended. Controllers say what happens; the screens give the
// form (the loading overlay), so no controller opens UI itself.

#include <QString>

namespace larkvale {

class OperationNotice {
public:
    enum class Outcome { Success, Info, Error };

    virtual ~OperationNotice() = default;
    // Shown as busy until ended() is called.
    virtual void started(const QString &text) = 0;
    virtual void ended(Outcome outcome, const QString &text) = 0;
};

} // namespace larkvale
