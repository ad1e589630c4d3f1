/*
 * Converts between curve units and canvas pixels in both directions, and holds the arithmetic of
 * three drag deformers. A deformer's start() and move() only store pointer values; apply()
 * combines them with the undeformed curve at each position.
 */
#include "framework/ui/ICurveDisplayer.h"

#include <algorithm>

namespace Vudarar {

namespace {

float limited(float t, bool clamp)
{
    return clamp ? std::clamp(t, 0.0f, 1.0f) : t;
}

} // namespace

double ICurveDisplayer::xToPixel(float x)
{
    const float minX = getMinX(), range = getMaxX() - minX;
    // The last point sits on column n - 1: with 101 points over 0 to 1, x = 0.25 lands 25 pixels
    // right of the left edge.
    const float columns = static_cast<float>(getNumPoints() - 1);
    const float fraction = range != 0.0f ? (x - minX) / range : 0.0f;
    return canvas.left + static_cast<double>(columns * fraction);
}

double ICurveDisplayer::yToPixel(float y)
{
    const float minY = getMinY(), range = getMaxY() - minY;
    const double t = range != 0.0f ? static_cast<double>((y * yScale - minY) / range) : 0.0;
    const double lastRow = canvas.bottom - 1.0;
    return lastRow - t * (lastRow - canvas.top);
}

float ICurveDisplayer::valueFromPixelX(double px, bool clamp)
{
    const float minX = getMinX();
    const std::int32_t n = getNumPoints();
    // A single column would make the divisor below 0.
    if (n < 2)
        return minX;
    const auto t = static_cast<float>((px - canvas.left) / static_cast<double>(n - 1));
    return minX + limited(t, clamp) * (getMaxX() - minX);
}

float ICurveDisplayer::valueFromPixelY(double py, bool clamp)
{
    const float minY = getMinY();
    const double lastRow = canvas.bottom - 1.0;
    const double rows = lastRow - canvas.top;
    if (rows == 0.0 || yScale == 0.0f)
        return minY;
    const auto t = static_cast<float>((lastRow - py) / rows / static_cast<double>(yScale));
    return minY + limited(t, clamp) * (getMaxY() - minY);
}

void ICurveDisplayer::PwmDeformer::start(float x, float y)
{
    startX = x;
    startY = y;
}

void ICurveDisplayer::PwmDeformer::move(float x, float y)
{
    // apply() divides by pivot and by 1 - pivot, so at either edge the last usable pivot stays
    // while the height still follows.
    if (x != 0.0f && x != 1.0f)
        pivot = x;
    currentY = y;
}

float ICurveDisplayer::PwmDeformer::apply(const Curve& f, float x) const
{
    // With startX 0.25 and pivot 0.5, x = 0.5 reads the curve at 0.25, and x = 0.75 reads it at
    // 0.625.
    const float u = x <= pivot ? x / pivot * startX : startX + (x - pivot) * (1.0f - startX) / (1.0f - pivot);
    const float distance = x - startX;
    // The full vertical drag applies at startX and half of it at a distance of 0.05, whose square
    // is kBumpWidth.
    const float bump = (currentY - startY) * kBumpWidth / (distance * distance + kBumpWidth);
    return std::clamp(f(u) + bump, -kLimit, kLimit);
}

void ICurveDisplayer::SyncDeformer::start(float, float) {}

void ICurveDisplayer::SyncDeformer::move(float x, float)
{
    split = x;
}

float ICurveDisplayer::SyncDeformer::apply(const Curve& f, float x) const
{
    // With split 0.25, x = 0.5 reads the curve at 0.25 / 0.75, one third.
    return x <= split ? f(x) : f((x - split) / (1.0f - split));
}

void ICurveDisplayer::ClipDeformer::start(float, float) {}

void ICurveDisplayer::ClipDeformer::move(float, float y)
{
    level = y;
}

float ICurveDisplayer::ClipDeformer::apply(const Curve& f, float x) const
{
    const float value = f(x);
    // A level of 0 counts as a ceiling and flattens everything above 0.
    return level < 0.0f ? std::max(value, level) : std::min(value, level);
}

} // namespace Vudarar
