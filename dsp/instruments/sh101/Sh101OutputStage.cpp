#include "dsp/instruments/sh101/Sh101OutputStage.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::SH101 {

namespace {

constexpr float kSh101OutputFlushLevel = 1e-30f;

// Drops values on their way to denormals. (Adding and taking away 1 would also drop them, but
// it rounds to steps of 2^-24, where a slow decay stops moving and never reaches silence.)
float sh101OutputFlush(float v)
{
    return std::fabs(v) < kSh101OutputFlushLevel ? 0.0f : v;
}
} // namespace

float Sh101OutputStage::crushLevels(float amount)
{
    const float rest = 1.0f - amount;
    return std::exp2(kCrushBitSpan * rest * rest * rest + kCrushMinBits);
}

void Sh101OutputStage::prepare(float sampleRate)
{
    const float s = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
    const float rc = 1.0f / DspMath::kTwoPi;
    dcCoefficient = kDcBlockerHz * s / (rc + kDcBlockerHz * s);
    dcPrevious = dcState = 0.0f;
    decimatorPhase = decimatorHeld = decimatorPrevious = 0.0f;
}

void Sh101OutputStage::process(float* left, float* right, int n, bool silent, const Settings& s)
{
    const float keep = 1.0f - dcCoefficient;
    for (int i = 0; i < n; ++i) {
        const float x = silent ? 0.0f : left[i];
        // The input's step first: y + x − x_prev in that order rounds y to the input's scale,
        // and a decay under a constant input would stall there.
        dcState = sh101OutputFlush((dcState + (x - dcPrevious)) * keep);
        dcPrevious = x;
        left[i] = dcState;
    }
    const bool quiet = silent && n > 0 && std::fabs(left[n - 1]) < kSilentLevel;
    if (quiet) {
        decimatorPhase = decimatorHeld = decimatorPrevious = 0.0f;
    } else {
        if (s.lofiOn > kLofiSwitch && (s.bitCrushAmount != 0.0f || s.decimatorAmount != 0.0f)) {
            std::copy(left, left + n, right);
            if (s.decimatorAmount != 0.0f) {
                const float factor = decimatorFactor(s.decimatorAmount);
                for (int i = 0; i < n; ++i) {
                    const float x = left[i];
                    decimatorPhase += 1.0f;
                    if (decimatorPhase >= 0.0f) {
                        decimatorHeld = decimatorPhase * x + (1.0f - decimatorPhase) * decimatorPrevious;
                        decimatorPhase = 1.0f - factor;
                    }
                    decimatorPrevious = x;
                    left[i] = decimatorHeld;
                }
            }
            if (s.bitCrushAmount != 0.0f) {
                const float levels = crushLevels(s.bitCrushAmount);
                const float inverse = 1.0f / levels;
                for (int i = 0; i < n; ++i)
                    left[i] = std::trunc(left[i] * levels) * inverse;
            }
            for (int i = 0; i < n; ++i)
                left[i] = left[i] * s.dryWet + right[i] * (1.0f - s.dryWet);
        }
        const float gain = s.volume * kVolumeScale;
        for (int i = 0; i < n; ++i)
            left[i] *= gain;
    }
    std::copy(left, left + n, right);
}

} // namespace Ysk::Z5M::SH101
