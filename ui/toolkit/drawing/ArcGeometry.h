#pragma once
// Turns the toolkit's arc angles (degrees from twelve o'clock, counter-clockwise
// positive) into a JUCE path. UI thread.

#include "ui/toolkit/drawing/CRect.h"

namespace juce { class Path; }

namespace VSTGUI::ArcGeometry {

// The sweep from `start` to `end` through increasing angles, in [0, 360).
double sweepDegrees(double start, double end);
// Adds the arc of the ellipse in `rect`; nothing for an empty sweep. A pie slice
// (closed through the centre) when `pie` is set.
void addArc(juce::Path& path, const CRect& rect, double start, double end, bool pie);

} // namespace VSTGUI::ArcGeometry
