/*
 * Turns the window size into the scale factors screens measure with, and tells watchers when
 * setWindowSize moves one or reset() restores the defaults.
 */
#include "platform/ui/design_units.h"

#include "platform/state/scope.h"

#include <algorithm>

namespace larkvale::ui {

DesignUnits::DesignUnits() = default;

DesignUnits &DesignUnits::instance()
{
    return Scope::get<DesignUnits>();
}

void DesignUnits::setWindowSize(QSize size)
{
    if (m_frozen || size.width() <= 0 || size.height() <= 0)
        return;
    const double sw = size.width() / designWidth;
    // A 1440 x 600 window gives 2.0 across, but max(600, 700) / 500 = 1.4 down.
    const double sh = std::max<double>(size.height(), minScaleHeight) / designHeight;
    if (qFuzzyCompare(sw, m_scaleWidth) && qFuzzyCompare(sh, m_scaleHeight))
        return;
    m_scaleWidth = sw;
    m_scaleHeight = sh;
    scaleChanged.notify();
}

void DesignUnits::reset()
{
    m_frozen = false;
    m_scaleWidth = 1.0;
    m_scaleHeight = minScaleHeight / designHeight;
    scaleChanged.notify();
}

} // namespace larkvale::ui
