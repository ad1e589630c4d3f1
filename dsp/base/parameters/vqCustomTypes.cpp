/*
 * Evaluates a curve of straight lines between table points and reads typed text back by bisecting
 * over the same evaluation, so no separate inverse formula has to be kept in step.
 */
#include "dsp/base/parameters/vqCustomTypes.h"

namespace Ysk::Z5M {

vqParameterTypeCustomMeasurements::vqParameterTypeCustomMeasurements(const Points* points, const char* unit,
                                                                     const char* format)
    : vqParameterTypeFloat(unit, format, points->front().second, points->back().second), points(points)
{
}

float vqParameterTypeCustomMeasurements::toPlain(float v) const
{
    const Points& p = *points;
    if (v <= 0.0f)
        return p.front().second;
    for (std::size_t i = 1; i < p.size(); ++i) {
        // Each earlier x lies below v, so the divisor stays positive even where two points share
        // an x.
        if (p[i].first >= v) {
            const float x0 = p[i - 1].first;
            const float y0 = p[i - 1].second;
            return y0 + (p[i].second - y0) * (v - x0) / (p[i].first - x0);
        }
    }
    return p.back().second;
}

float vqParameterTypeCustomMeasurements::parseValue(const char* text, float current) const
{
    return bisectCustomValue([this](float v) { return toPlain(v); }, text, current, min, max);
}

} // namespace Ysk::Z5M
