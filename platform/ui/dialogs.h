#pragma once
// Modal dialogs drawn inside the main window over a dimmed backdrop, awaited by a coroutine until they close.

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace larkvale::ui {

class Dialogs {
public:
    // The result of a dialog closed by a click outside it or by Escape.
    static constexpr int Dismissed = -1;

    // Shows `content` (taking ownership) centred over the main window and completes with the value passed to
    // close(), or Dismissed. Without a window to show it in, completes at once with Dismissed.
    static QCoro::Task<int> show(QWidget *content, bool dismissOnOutsideClick = true);
    // Closes the dialog that holds `content` (or a child of it); false when none does.
    static bool close(QWidget *content, int result = 0);
    // Open dialogs, topmost last.
    static int openCount();
    static QWidget *topContent();
};

} // namespace larkvale::ui
