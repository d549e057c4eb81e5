#pragma once
// The busy overlay (a ring with a text, blocking input to the window) and the 2-second notifications.

#include <QString>

namespace larkvale::ui {

class Loading {
public:
    enum class Kind { None, Busy, Success, Info, Error };

    // Busy ring with `text`; the window takes no input until dismiss() or a notification replaces it.
    static void show(const QString &text = {});
    static void dismiss();
    // Notifications replace the busy overlay and go away by themselves.
    static void showSuccess(const QString &text);
    static void showInfo(const QString &text);
    static void showError(const QString &text);

    // What is on screen now (tests, and callers that must not stack a second busy overlay).
    static Kind kind();
    static QString text();

    // Test seam: how long a notification stays (2000 ms by default).
    static void setNotificationDuration(int ms);
};

} // namespace larkvale::ui
