/*
 * Holds the overlay's busy handle while an operation runs, then replaces it with a single note
 * chosen by the outcome.
 */
#include "app/ui/widget/overlay_notice.h"

namespace larkvale {

void OverlayNotice::started(const QString &text)
{
    m_busy = ui::Loading::show(text);
}

void OverlayNotice::ended(Outcome outcome, const QString &text)
{
    // Released before the note, so the busy state does not outlast the operation.
    m_busy.release();
    switch (outcome) {
    case Outcome::Success:
        ui::Loading::showSuccess(text);
        break;
    case Outcome::Info:
        ui::Loading::showInfo(text);
        break;
    case Outcome::Error:
        ui::Loading::showError(text);
        break;
    }
}

} // namespace larkvale
