#include "framework/ui/ICurveDisplayer.h"

#include <algorithm>

namespace Vudarar {

void ICurveDisplayer::PwmDeformer::start(float x, float y)
{
    startX = x;
    startY = y;
}

void ICurveDisplayer::PwmDeformer::move(float x, float y)
{
    if (x != 0.0f && x != 1.0f)
        pivot = x;
    currentY = y;
}

float ICurveDisplayer::PwmDeformer::apply(const Curve& f, float x) const
{
    const float u = x <= pivot ? x / pivot * startX : startX + (x - pivot) * (1.0f - startX) / (1.0f - pivot);
    const float distance = x - startX;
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
    return level < 0.0f ? std::max(value, level) : std::min(value, level);
}

} // namespace Vudarar
