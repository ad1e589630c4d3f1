/*
 * Holds colour stops in ascending order as they are added, which lets
 * JuceDrawContext::fillGradient pass them on as they come.
 */
#include "ui/toolkit/drawing/CGradient.h"

#include <algorithm>

namespace VSTGUI {

CGradient::CGradient(double startOffset, double endOffset, const CColor& start, const CColor& end)
{
    addColorStop(startOffset, start);
    addColorStop(endOffset, end);
}

void CGradient::addColorStop(double position, const CColor& color)
{
    const double p = std::clamp(position, 0.0, 1.0);
    // Finds the place after equal positions: red, then blue, both at 0.5 stay in that order.
    const auto at = std::upper_bound(stops.begin(), stops.end(), p,
                                     [](double value, const ColorStop& stop) { return value < stop.first; });
    stops.insert(at, { p, color });
}

bool CGradient::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CGradient") || CBaseObject::isTypeOf(className);
}

} // namespace VSTGUI
