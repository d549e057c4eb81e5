#pragma once
// The window that dialogs, the loading overlay and notifications are drawn over, and the layer they sit in.

#include <QPointer>
#include <QWidget>

namespace larkvale::ui {

class OverlayHost {
public:
    // The application's main window; without one, the active or first visible top-level window.
    static void setWindow(QWidget *window);
    static QWidget *window();

private:
    static QPointer<QWidget> &stored();
};

// A child of the host window that always covers all of it, above the window's content.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace larkvale::ui
