#include "dsp/blocks/spectral/ComplexFFT.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/blocks/spectral/FftPlanCache.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace ComplexFFTHelpers {

constexpr float kTwoPi = 2.0f * DspMath::kPi;

void advancePhases(float* data, unsigned n, const float* increments, int startBin, float scale)
{
    const long first = std::max(0L, static_cast<long>(startBin) + 1);
    for (long k = first; k < static_cast<long>(n); ++k) {
        float& re = data[2 * k];
        float& im = data[2 * k + 1];
        float magnitude = 0.0f;
        float phase = toPolar(&magnitude, im, re);
        phase += increments[k] * scale;
        if (phase > DspMath::kPi)
            phase -= kTwoPi;
        else if (phase < -DspMath::kPi)
            phase += kTwoPi;
        fromPolar(&im, &re, phase, magnitude);
    }
}

} // namespace ComplexFFTHelpers

bool prepareComplexFFT(unsigned n)
{
    return FftPlanCache::prepare(n);
}

void complexFFT(float* data, unsigned n, bool inverse, const float* phaseIncrements, int startBin, float phaseScale)
{
    if (data == nullptr || !FftPlanCache::isPlannable(n))
        return;
    if (inverse && phaseIncrements != nullptr && phaseScale > 0.0f)
        ComplexFFTHelpers::advancePhases(data, n, phaseIncrements, startBin, phaseScale);
    FftPlanCache::execute(data, n, inverse);
}

float toPolar(float* magnitudeOut, float y, float x)
{
    *magnitudeOut = std::sqrt(x * x + y * y);
    if (x == 0.0f && y == 0.0f)
        return 0.0f;
    return std::atan2(y, x);
}

void fromPolar(float* first, float* second, float phase, float magnitude)
{
    *first = magnitude * std::sin(phase);
    *second = magnitude * std::cos(phase);
}

} // namespace Ysk::Z5M
