#pragma once
// The record a curve drawing reads: colours, widths and switches of the curve,
// its fill, axes, grid and play head. A transparent colour (alpha 0) switches its
// element off. Filled by the curve views' skin property sets; UI thread.

#include "framework/ui/ICurveDisplayer.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"

namespace Vudarar {

struct ICurveDisplayer::ICurveDisplayerProperties {
    // The skin's "NONE".
    static constexpr VSTGUI::CColor kTransparent { 255, 255, 255, 0 };

    VSTGUI::CColor curveColor = kTransparent;
    VSTGUI::CColor fillColor = kTransparent;
    VSTGUI::CColor fillColorGradientEnd = kTransparent;
    bool fillWithGradient = false;
    // Gradient steps of 2 / view height instead of 1 / column length.
    bool uniformGradient = false;
    float gradientRandomization = 0.0f;
    double curveLineWidth = 1.0;
    VSTGUI::CColor horizontalAxisColor = kTransparent;
    float horizontalAxisValue = 0.0f;
    VSTGUI::CColor verticalAxisColor = kTransparent;
    float verticalAxisValue = 0.0f;
    double axisLineWidth = 1.0;
    VSTGUI::CColor playHeadColor = kTransparent;
    double gridLineWidth = 1.0;
    // x: vertical divisions, y: horizontal divisions.
    VSTGUI::CPoint gridSize { 0.0, 0.0 };
    VSTGUI::CColor gridColor = kTransparent;
    bool drawGridFrame = false;
    // Keeps curve points at fractional pixels instead of snapping them.
    bool drawAntialiased = false;

    static bool isVisible(const VSTGUI::CColor& color) { return color.alpha != 0; }
};

} // namespace Vudarar
