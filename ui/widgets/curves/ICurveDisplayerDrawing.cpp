// The drawing members of ICurveDisplayer: the curve, its fill and line, grid and
// axes on a toolkit draw context. UI thread.

#include "framework/ui/ICurveDisplayer.h"
#include "framework/voices/SharedRandom.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/widgets/curves/ICurveDisplayerProperties.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Vudarar {

namespace {

using VSTGUI::CColor;
using VSTGUI::CPoint;
using Properties = ICurveDisplayer::ICurveDisplayerProperties;

// More grid divisions than this are drawn as this many (a skin value cannot stall the editor).
constexpr double kMaxGridDivisions = 4096.0;

namespace ICurveDisplayerDrawingHelpers {
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, so evenly spaced coordinates stay
// evenly spaced across zero.
double snapped(double v)
{
    return std::floor(v + 0.5);
}
} // namespace ICurveDisplayerDrawingHelpers

// Grid divisions of a skin count: whole, 0 for anything not a positive number.
int gridDivisions(double count)
{
    // Written as a negated test so that NaN also lands here instead of reaching the cast.
    if (!(count > 0.0))
        return 0;
    // Limited before the cast, because converting a double beyond the range of int is undefined.
    // The fraction is cut: 4.7 gives 4 and 0.5 gives 0.
    return static_cast<int>(std::min(count, kMaxGridDivisions));
}

// Linear blend, cut to a whole value: 0 to 255 at 0.5 gives 127. The caller keeps t in 0..1, since
// a result outside the byte makes the cast undefined.
std::uint8_t blendChannel(std::uint8_t from, std::uint8_t to, float t)
{
    const auto start = static_cast<float>(from), end = static_cast<float>(to);
    return static_cast<std::uint8_t>(start + (end - start) * t);
}

// The colour at t of the way from `from` to `to`; t is held to 0..1 so no channel leaves its byte.
CColor gradientColor(const CColor& from, const CColor& to, float t)
{
    const float held = std::clamp(t, 0.0f, 1.0f);
    return CColor(blendChannel(from.red, to.red, held), blendChannel(from.green, to.green, held),
                  blendChannel(from.blue, to.blue, held), blendChannel(from.alpha, to.alpha, held));
}

// A draw of the shared generator in 0..1.
float randomUnit()
{
    return (sharedRandomState.next() + 1.0f) * 0.5f;
}

} // namespace

void ICurveDisplayer::drawCurveLine(VSTGUI::CDrawContext* context, bool snap, float x1, float y1, float x2, float y2)
{
    using namespace ICurveDisplayerDrawingHelpers;
    const Rect view = getViewRect();
    // The pixel mapping is relative to the view, so the view's origin is added. Snapping comes
    // after that, which rounds the final coordinate even for a view at a fractional position.
    CPoint a(xToPixel(x1) + view.left, yToPixel(y1) + view.top);
    CPoint b(xToPixel(x2) + view.left, yToPixel(y2) + view.top);
    if (snap) {
        a = CPoint(snapped(a.x), snapped(a.y));
        b = CPoint(snapped(b.x), snapped(b.y));
    }
    context->drawLine(a, b);
}

void ICurveDisplayer::fillCurveArea(VSTGUI::CDrawContext* context, float x1, float y1, float x2, float y2,
                                    double minWidth)
{
    const Rect view = getViewRect();
    const double ax = xToPixel(x1), ay = yToPixel(y1), bx = xToPixel(x2), by = yToPixel(y2);
    // Ordered corners, as either end of the segment may be the higher or the further right.
    VSTGUI::CRect area(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
    // A narrow area grows to the right only: from 10 to 10.25 with a minimum of 1 it becomes 10 to
    // 11.
    if (area.right - area.left < minWidth)
        area.right = area.left + minWidth;
    area.offset(view.left, view.top);
    context->drawRect(area, VSTGUI::kDrawFilled);
}

// Draws nothing by default; drawCurve calls it above the curve and below the axes, before
// endCurve.
void ICurveDisplayer::drawOverlay(VSTGUI::CDrawContext*, const ICurveDisplayerProperties&) {}

// Paints back to front: grid, then fill and line column by column, overlay, axes. Sampling happens
// between beginCurve and endCurve, which are called as a pair even when there is nothing to plot.
void ICurveDisplayer::drawCurve(VSTGUI::CDrawContext* context, const ICurveDisplayerProperties& p)
{
    using namespace ICurveDisplayerDrawingHelpers;
    const Rect view = getViewRect();
    const std::int32_t numPoints = getNumPoints();
    const float minX = getMinX(), maxX = getMaxX(), minY = getMinY(), maxY = getMaxY();

    // The baseline from which the fill grows. It goes through mapValue so that it follows a
    // channel's band: for two channels over -1..1, SampleDisplayer puts zero at 0.5 for channel 0
    // and at -0.5 for channel 1.
    CPoint zero(canvas.left, yToPixel(mapValue(0.0f)));
    if (!p.drawAntialiased)
        zero = CPoint(snapped(zero.x), snapped(zero.y));
    zero.offset(view.left, view.top);

    context->setLineWidth(1.0);
    context->setLineStyle(VSTGUI::kLineSolid);
    context->setDrawMode(VSTGUI::kAntiAliasing);

    if (Properties::isVisible(p.gridColor)) {
        context->setLineWidth(p.gridLineWidth);
        context->setFrameColor(p.gridColor);
        const int outer = p.drawGridFrame ? 0 : 1;
        const int columns = gridDivisions(p.gridSize.x);
        if (columns != 0 && outer <= columns - outer) {
            // Divides by the uncut count: 2.5 divisions over a range of 1 put the lines at 0, 0.4
            // and 0.8.
            const float step = (maxX - minX) / static_cast<float>(p.gridSize.x);
            for (int k = outer; k <= columns - outer; ++k) {
                const float x = minX + static_cast<float>(k) * step;
                drawCurveLine(context, true, x, minY, x, maxY);
            }
        }
        const int rows = gridDivisions(p.gridSize.y);
        if (rows != 0 && outer <= rows - outer) {
            const float step = (maxY - minY) / static_cast<float>(p.gridSize.y);
            for (int k = outer; k <= rows - outer; ++k) {
                const float y = minY + static_cast<float>(k) * step;
                drawCurveLine(context, true, minX, y, maxX, y);
            }
        }
    }

    beginCurve();
    // Fewer than two columns have no point spacing; an empty range has no mapping.
    if (numPoints >= 2 && maxY != minY && maxX != minX) {
        // The first point samples position 0 and the last position 1, so five points lie 0.25
        // apart.
        const float spacing = 1.0f / static_cast<float>(numPoints - 1);
        const double viewHeight = view.getHeight();
        const bool drawLine = Properties::isVisible(p.curveColor) && p.curveLineWidth != 0.0;
        const float randomization = p.gradientRandomization;
        // Advances one pixel per point, whatever the spacing in curve units.
        double runningX = zero.x;
        CPoint previous;
        for (std::int32_t i = 0; i < numPoints; ++i) {
            const float value = mapValue(getSample(static_cast<float>(i) * spacing));
            CPoint point(runningX, yToPixel(value) + view.top);
            if (!p.drawAntialiased)
                point = CPoint(snapped(point.x), snapped(point.y));

            if (p.fillWithGradient) {
                // Cut toward zero, so a column shorter than one pixel becomes a single point and
                // the division by length below never sees 0.
                const int dy = static_cast<int>(point.y - zero.y);
                if (dy == 0) {
                    const CColor color = randomization != 0.0f
                        ? gradientColor(p.fillColor, p.fillColorGradientEnd, randomization * randomUnit())
                        : p.fillColor;
                    context->drawPoint(point, color);
                } else {
                    const int length = std::abs(dy);
                    const int direction = dy > 0 ? 1 : -1;
                    // A uniform step ties the colour to the distance from the baseline, the other
                    // stretches the gradient over each column. For a 25 pixel column in a 100
                    // pixel view, the last pixel is at 24 * 0.02 = 0.48 or at 24 / 25 = 0.96.
                    float step = p.uniformGradient && viewHeight > 0.0 ? static_cast<float>(2.0 / viewHeight)
                                                                       : 1.0f / static_cast<float>(length);
                    float start = 0.0f;
                    if (randomization != 0.0f) {
                        const float u1 = randomUnit();
                        const float u2 = randomUnit();
                        // Moves both ends of the gradient inward at random. With randomization 0.5
                        // and draws 0.4 and 0.6, start is 0.2 and the step is halved, so a
                        // stretched column runs from 0.2 toward 0.7.
                        start = randomization * u1;
                        step *= 1.0f - randomization * u2 - start;
                    }
                    // Starts one pixel off the baseline and ends level with the point, upward or
                    // downward by direction.
                    for (int k = 1; k <= length; ++k)
                        context->drawPoint(CPoint(runningX, zero.y + k * direction),
                                           gradientColor(p.fillColor, p.fillColorGradientEnd,
                                                         start + static_cast<float>(k - 1) * step));
                }
            } else if (Properties::isVisible(p.fillColor)) {
                // Set again for each column, because the curve line of the column before may have
                // changed the width.
                context->setLineWidth(1.0);
                context->setFrameColor(p.fillColor);
                context->drawLine(CPoint(runningX, zero.y), point);
            }

            // The first point has no predecessor to connect to. Drawn after this column's fill so
            // that the line stays on top of it.
            if (i > 0 && drawLine) {
                context->setLineWidth(p.curveLineWidth);
                context->setFrameColor(p.curveColor);
                context->drawLine(previous, point);
            }
            previous = point;
            runningX += 1.0;
        }
    }
    drawOverlay(context, p);
    endCurve();

    context->setLineWidth(p.axisLineWidth);
    if (Properties::isVisible(p.horizontalAxisColor)) {
        context->setFrameColor(p.horizontalAxisColor);
        // Mapped like the samples, so the axis moves into the channel's band; the vertical axis
        // position is used as it is.
        const float axis = mapValue(p.horizontalAxisValue);
        drawCurveLine(context, true, minX, axis, maxX, axis);
    }
    if (Properties::isVisible(p.verticalAxisColor)) {
        context->setFrameColor(p.verticalAxisColor);
        drawCurveLine(context, true, p.verticalAxisValue, minY, p.verticalAxisValue, maxY);
    }
}

} // namespace Vudarar
