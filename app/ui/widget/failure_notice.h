#pragma once
// The screens' answer to a failed operation the user asked for: its text in the notification overlay.

#include <QString>

namespace larkvale::on_failure {

// A notification with the failure's text (a FailureHandler for startBound).
void notifyText(const QString &text);

} // namespace larkvale::on_failure
