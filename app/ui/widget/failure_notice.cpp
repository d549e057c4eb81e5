/*
 * Passes a failure's text to the loading overlay as an error.
 */
#include "app/ui/widget/failure_notice.h"

#include "platform/ui/loading.h"

namespace larkvale::on_failure {

void notifyText(const QString &text)
{
    ui::Loading::showError(text);
}

} // namespace larkvale::on_failure
