#pragma once
// Design-unit scaling for the 720 x 500 design: screens size everything in units and ask here for pixels.

#include "platform/state/broadcast.h"

#include <QSize>

namespace larkvale::ui {

class DesignUnits {
public:
    static constexpr double designWidth = 720;
    static constexpr double designHeight = 500;
    // Vertical sizes never scale below 700 / 500 of their unit value.
    static constexpr double minScaleHeight = 700;

    // The scale of the current scope.
    static DesignUnits &instance();
    DesignUnits();

    // Follows the window until frozen; after that the factors stay as last set.
    void setWindowSize(QSize size);
    void freeze() { m_frozen = true; }
    // Test seam: back to a fresh, unfrozen 720 x 500 scale.
    void reset();
    bool frozen() const { return m_frozen; }

    double scaleWidth() const { return m_scaleWidth; }
    double scaleHeight() const { return m_scaleHeight; }

    double w(double units) const { return units * m_scaleWidth; }
    double h(double units) const { return units * m_scaleHeight; }
    // Text sizes follow the width.
    double sp(double units) const { return units * m_scaleWidth; }
    int wi(double units) const { return qRound(w(units)); }
    int hi(double units) const { return qRound(h(units)); }

    // Told after the factors changed.
    Broadcast<> scaleChanged;

private:
    double m_scaleWidth = 1.0;
    double m_scaleHeight = minScaleHeight / designHeight;
    bool m_frozen = false;
};

// Shorthands: horizontal, vertical and text units in pixels.
inline double uw(double units) { return DesignUnits::instance().w(units); }
inline double uh(double units) { return DesignUnits::instance().h(units); }
inline double usp(double units) { return DesignUnits::instance().sp(units); }

} // namespace larkvale::ui
