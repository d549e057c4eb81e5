#include "host/window/window_geometry.h"

namespace larkvale::host {

WindowGeometry WindowGeometry::compute(int caption, double scale, QSize desktop)
{
    if (scale <= 0)
        scale = 1.0;
    WindowGeometry g;
    // Integer halves first, then the scale; the offsets centre a 735 x 509 client area.
    g.origin = QPoint(static_cast<int>((desktop.width() / 2) / scale - 367),
                      static_cast<int>((desktop.height() / 2) / scale - 254));
    g.size = QSize(735, caption + 509);
    return g;
}

} // namespace larkvale::host
