/*
 * Limits a stereo signal with one gain shared by both channels, so the balance between them stays
 * put. setParameter turns the two settings into per-frame coefficients; process feeds the larger
 * magnitude into a decaying peak envelope, lets a level follow that envelope and divides both
 * channels by the level while it exceeds 1. Envelope and level carry over from call to call, and
 * are cleared by prepare and by skipped silence.
 */
#include "dsp/effects/dynamics/SafetyLimiter.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/dynamics/DynamicsTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace SafetyLimiterHelpers {

constexpr float kAttackRangeRatio = 100000.0f;
constexpr float kReleaseRangeRatio = 10000.0f;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<SafetyLimiter::kNumParameters>({
        param("Attack").type(DynamicsTypes::typeShortTime()).byDefault(0.5f),
        param("Release").type(DynamicsTypes::typeLongTime()).byDefault(0.75f),
    });
    return table.data();
}

} // namespace SafetyLimiterHelpers

SafetyLimiter::SafetyLimiter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(SafetyLimiterHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void SafetyLimiter::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    if (index == kAttack) {
        // The time grows exponentially with the setting: 0.5 gives about 316 times kFastestTime.
        // Below kNoMemoryBelow the factor is 0, so the envelope follows each frame without memory.
        const float seconds = DynamicsTypes::kFastestTime * std::pow(SafetyLimiterHelpers::kAttackRangeRatio, v);
        attackFactor = v < kNoMemoryBelow ? 0.0f : std::exp(-1.0f / (seconds * rate));
    } else if (index == kRelease) {
        const float seconds = DynamicsTypes::kLongRangeBottom * std::pow(SafetyLimiterHelpers::kReleaseRangeRatio, v);
        releaseCoef = 1.0f - std::exp(-1.0f / (seconds * rate));
    }
}

bool SafetyLimiter::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    prepared = true;
    peakEnvelope = 0.0f;
    level = 0.0f;
    // Both coefficients depend on the sample rate, so the stored settings are applied after the
    // base has taken the new stream info.
    applyStoredValues(kNumParameters);
    return true;
}

void SafetyLimiter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                            std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        peakEnvelope = 0.0f;
        level = 0.0f;
        return;
    }
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float l = inLeft[i];
        const float r = inRight[i];
        const float d = std::max(std::fabs(r), std::fabs(l) + kLeftOffset);
        peakEnvelope = std::max(d, peakEnvelope * attackFactor);
        float g = peakEnvelope;
        // A higher envelope is taken at once; otherwise the level glides towards 0.99, from below
        // as well. With a coefficient of 0.01, 2.0 becomes 1.9899.
        if (!(g > level))
            g = level + (kReleaseTarget - level) * releaseCoef;
        level = g;
        if (g > 1.0f) {
            const float inverse = 1.0f / g;
            outLeft[i] = l * inverse;
            outRight[i] = r * inverse;
        } else {
            outLeft[i] = l;
            outRight[i] = r;
        }
    }
}

} // namespace Ysk::Z5M
