/*
 * Appends arcs and pie slices to a JUCE path, after reducing the two angles to a start and a
 * sweep.
 */
#include "ui/toolkit/drawing/ArcGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace VSTGUI::ArcGeometry {

double sweepDegrees(double start, double end)
{
    // fmod keeps the sign: 350 to 10 gives -340, corrected to 20. A full turn, 0 to 360, gives 0
    // and draws nothing.
    double sweep = std::fmod(end - start, 360.0);
    if (sweep < 0)
        sweep += 360.0;
    return sweep;
}

void addArc(juce::Path& path, const CRect& rect, double start, double end, bool pie)
{
    if (! std::isfinite(start) || ! std::isfinite(end))
        return;
    const double sweep = sweepDegrees(start, end);
    if (sweep <= 0.0)
        return;
    constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;
    const auto centre = rect.getCenter();
    const float cx = static_cast<float>(centre.x), cy = static_cast<float>(centre.y);
    const float rx = static_cast<float>(rect.getWidth() / 2), ry = static_cast<float>(rect.getHeight() / 2);
    // JUCE angles run clockwise from twelve o'clock, hence the minus: 90 becomes nine o'clock.
    const float from = static_cast<float>(-start * radiansPerDegree);
    const float to = static_cast<float>(-(start + sweep) * radiansPerDegree);
    if (pie) {
        path.startNewSubPath(cx, cy);
        // Passing false joins the arc to the centre point.
        path.addCentredArc(cx, cy, rx, ry, 0.0f, from, to, false);
        path.closeSubPath();
    } else {
        path.addCentredArc(cx, cy, rx, ry, 0.0f, from, to, true);
    }
}

} // namespace VSTGUI::ArcGeometry
