/*
 * Picks the window that overlays attach to, remembered per scope, and keeps an OverlayLayer the
 * size of its parent by filtering that parent's resize events.
 */
#include "platform/ui/overlay_host.h"

#include "platform/state/scope.h"

#include <QApplication>
#include <QEvent>

namespace larkvale::ui {

QPointer<QWidget> &OverlayHost::stored()
{
    struct Stored {
        QPointer<QWidget> window;
    };
    return Scope::get<Stored>().window;
}

void OverlayHost::setWindow(QWidget *window)
{
    stored() = window;
}

// The stored QPointer turns null when its window is destroyed; the search then falls back to the
// active window, and last to a visible one that is not itself an overlay. May return nullptr.
QWidget *OverlayHost::window()
{
    if (stored())
        return stored();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !qobject_cast<OverlayLayer *>(w))
            return w;
    }
    return nullptr;
}

OverlayLayer::OverlayLayer(QWidget *window) : QWidget(window)
{
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    raise();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace larkvale::ui
