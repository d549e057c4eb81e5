#pragma once
// Where the main window opens and how big it is, centred for the application's design on the primary desktop.

#include <QPoint>
#include <QSize>

namespace larkvale::host {

struct WindowGeometry {
    // The application's design the client area holds.
    static constexpr QSize kClientSize{720, 500};

    QPoint origin;
    // The outer size: the client area with its frame and caption.
    QSize size;

    // caption: the caption bar's height; scale: monitor DPI / 96; desktop: the primary desktop in device pixels.
    static WindowGeometry compute(int caption, double scale, QSize desktop);
};

} // namespace larkvale::host
