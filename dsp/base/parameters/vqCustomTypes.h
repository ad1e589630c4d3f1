#pragma once
// Value types given by a table of measured points or by any rising function of the normalised
// value, parsed back by bisection. Built once per process (usually as statics) and never changed
// afterwards; any thread may read them. Wrap them in vqParameterInterpolated for audio-rate use.

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqContinuousTypes.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace Ysk::Z5M {

namespace CustomTypeSearch {
constexpr int kMaxSteps = 10000;
constexpr float kResolution = 0.00001f;
} // namespace CustomTypeSearch

// The normalised value whose plain value plain(v) reaches text's number (clamped to min..max;
// the plain value of current when the text holds none), by bisection over a rising curve.
template <typename Plain>
float bisectCustomValue(const Plain& plain, const char* text, float current, float min, float max)
{
    float target = plain(current);
    ValueText::readFloat(text, target);
    if (target < min)
        target = min;
    if (target > max)
        target = max;
    float lo = 0.0f;
    float hi = 1.0f;
    float mid = 0.5f;
    for (int step = 0; step < CustomTypeSearch::kMaxSteps; ++step) {
        mid = (lo + hi) * 0.5f;
        if (hi - lo <= CustomTypeSearch::kResolution)
            break;
        if (plain(mid) < target)
            lo = mid;
        else
            hi = mid;
    }
    return mid;
}

// Straight lines between (x, y) points, x rising from 0 to 1; minimum the first y, maximum the
// last. The points are not owned: they live as long as the type.
class vqParameterTypeCustomMeasurements : public vqParameterTypeFloat {
public:
    using Points = std::vector<std::pair<float, float>>;

    // points must hold at least one point.
    vqParameterTypeCustomMeasurements(const Points* points, const char* unit, const char* format);

    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;

private:
    const Points* points;
};

// The plain value f(v) of a function object; minimum f(0), maximum f(1). An empty function
// raises std::bad_function_call from toPlain.
template <typename F>
class vqParameterTypeCustomFunc : public vqParameterTypeFloat {
public:
    vqParameterTypeCustomFunc(F function, const char* unit, const char* format)
        : vqParameterTypeFloat(unit, format, 0.0f, 0.0f), f(std::move(function))
    {
        if (hasFunction()) {
            min = f(0.0f);
            max = f(1.0f);
        }
    }

    float parseValue(const char* text, float current) const override
    {
        return bisectCustomValue([this](float v) { return f(v); }, text, current, min, max);
    }
    float toPlain(float v) const override { return f(v); }

private:
    bool hasFunction() const
    {
        if constexpr (std::is_constructible_v<bool, const F&>)
            return static_cast<bool>(f);
        else
            return true;
    }

    F f;
};

} // namespace Ysk::Z5M
