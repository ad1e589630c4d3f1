/*
 * Passes complex transforms on to the shared plan cache and rotates the phases of a finished
 * spectrum. advancePhases works bin by bin: it converts to magnitude and phase, adds the scaled
 * increment, and converts back, so magnitudes are kept apart from rounding.
 */
#include "dsp/blocks/spectral/ComplexFFT.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/blocks/spectral/FftPlanCache.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace ComplexFFTHelpers {

constexpr float kTwoPi = 2.0f * DspMath::kPi;

} // namespace ComplexFFTHelpers

bool prepareComplexFFT(unsigned n)
{
    return FftPlanCache::prepare(n);
}

void complexFFT(const float* input, float* output, unsigned n, bool inverse)
{
    FftPlanCache::execute(input, output, n, inverse);
}

void complexFFTInPlace(float* data, unsigned n, bool inverse) { FftPlanCache::executeInPlace(data, n, inverse); }

void advancePhases(float* spectrum, unsigned n, const float* phaseIncrements, int startBin, float phaseScale)
{
    if (spectrum == nullptr || phaseIncrements == nullptr || !(phaseScale > 0.0f))
        return;
    // The start bin itself is left alone; a negative startBin begins at bin 0.
    const long first = std::max(0L, static_cast<long>(startBin) + 1);
    for (long k = first; k < static_cast<long>(n); ++k) {
        float& re = spectrum[2 * k];
        float& im = spectrum[2 * k + 1];
        float magnitude = 0.0f;
        // Imaginary comes first here and in fromPolar, matching the sine-then-cosine order;
        // swapping one call alone would mirror the phase.
        float phase = toPolar(&magnitude, im, re);
        phase += phaseIncrements[k] * phaseScale;
        // One turn is enough while the increment stays within 2 pi: 3 + 1 = 4 becomes about -2.28.
        if (phase > DspMath::kPi)
            phase -= ComplexFFTHelpers::kTwoPi;
        else if (phase < -DspMath::kPi)
            phase += ComplexFFTHelpers::kTwoPi;
        fromPolar(&im, &re, phase, magnitude);
    }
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
