/*
 * Turns one cutoff and resonance into coefficients that every channel shares, and picks by member
 * pointer which state word the outputs read. Damping and stability depend on the type, so call
 * setType before setCutoffAndResonance when both change. At low damping the coefficients also
 * follow the channel states left by earlier samples.
 */
#include "dsp/filters/analog/MultichannelSvf.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>

namespace Ysk::Z5M {

void MultichannelSvf::reset()
{
    type = kTypeLowpass;
    limiterLevel = kLimiterInitial;
    mainTap = &Channel::lowpass;
    secondTap = &Channel::lowpass;
    for (Channel& ch : channels)
        ch = Channel{};
}

void MultichannelSvf::setType(int newType)
{
    if (newType == type)
        return;
    type = newType;
    pointTaps();
}

void MultichannelSvf::pointTaps()
{
    switch (type) {
    case kTypeTwoStage:
        mainTap = &Channel::stageTwoLowpass;
        secondTap = &Channel::lowpass;
        break;
    case kTypeHighpass:
        mainTap = &Channel::highpass;
        secondTap = &Channel::inputMemory;
        break;
    default:
        mainTap = &Channel::lowpass;
        secondTap = &Channel::lowpass;
        break;
    }
}

void MultichannelSvf::setCutoffAndResonance(float cutoff, float resonance)
{
    const float w = DspMath::kPi * cutoff;
    // The two branches meet at w = 2.5, where both give about 1.85, so a cutoff sweep does not
    // jump.
    float f1 = w < kSeriesLimit ? w - kSeriesCubic * (w * w * w) : w - kSeriesOffset;

    const float r = std::clamp(resonance, 0.0f, 1.0f);
    const float u = 1.0f - r;
    const float a = type == kTypeTwoStage ? kDampingSlopeTwoStage : kDampingSlope;
    float d = (a - (a - 1.0f) * u) * kDampingAtZero * (u * u * u);

    if (d < kLimiterThreshold) {
        float m = channels[0].lowpass * channels[0].lowpass + channels[0].bandpass * channels[0].bandpass;
        for (int c = 1; c < kChannels; ++c) {
            const float e = channels[c].lowpass * channels[c].lowpass + channels[c].bandpass * channels[c].bandpass;
            m = std::max(m, e);
            if (e == 0.0f)
                break;
        }
        // t turns positive once the largest energy exceeds 1; an energy of 5 gives 0.2. The level
        // rises at once but falls by a fifth of the gap per call.
        const float t = kLimiterScale * m - kLimiterScale;
        if (t > limiterLevel)
            limiterLevel = std::min(t, 1.0f);
        else
            limiterLevel = limiterLevel + kLimiterDecay * (t - limiterLevel);
        d = std::max(d, limiterLevel);
    }

    float limit = kStabilityBase - kStabilitySlope * d;
    // Example for type 1 with f1 = 1.85 and d = 1.5: the limit is 0.75, k reaches 1, d becomes
    // 0.72 and f1 is cut to the new limit, 1.374.
    if (f1 > limit) {
        const float k = std::min(1.0f, f1 - limit);
        const float target = (type == kTypeTwoStage || type == kTypeLowpass) ? kStableDampingLow : kStableDampingHigh;
        d = d + (target - d) * k;
        limit = kStabilityBase - kStabilitySlope * d;
        if (f1 > limit)
            f1 = limit;
    }

    float f2 = f1;
    // Both factors equal 1 at d = 1, so the scaling sets in without a step.
    if (type >= kTypeTwoStage && type <= kLastCompensatedType && d > 1.0f)
        f2 = type == kTypeTwoStage ? f1 * (kCompensationTwoStage - kCompensationTwoStageSlope * d)
                                   : f1 * (kCompensation - kCompensationSlope * d);

    frequency = f1;
    secondFrequency = f2;
    damping = d;
    stage = std::min(f1, 1.0f);
}

} // namespace Ysk::Z5M
