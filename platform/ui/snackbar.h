#pragma once
// A transient notification with a title and a message at the top of the window; a click or its time ends it.

#include <QString>

namespace larkvale::ui {

class Snackbar {
public:
    // Replaces a snackbar already showing.
    static void show(const QString &title, const QString &message, int durationMs = 3000);
    static void dismiss();
    static bool isShowing();
    static QString title();
    static QString message();
};

} // namespace larkvale::ui
