#pragma once
// The value laws the dynamics modules share: the ratio a normalised Ratio shows and uses, the
// one-pole coefficients of the attack and release times, and the ±20 dB output gain. Plain
// functions, called wherever a parameter is set or shown.

#include <cmath>

namespace Ysk::Z5M::DynamicsLaws {

constexpr float kRatioScale = 0.99f;
constexpr float kInstantAttackBelow = 0.01f;
constexpr float kAttackRateBase = 12.0f;
constexpr float kAttackRateSlope = 10.0f;
constexpr float kReleaseRateBase = 4.5f;
constexpr float kReleaseRateSlope = 6.7f;
constexpr float kLn100 = 4.60517f;

// 1 / (1 − 0.99 v): 1 at 0, 100 at 1.
inline float ratio(float v)
{
    return 1.0f / (1.0f - kRatioScale * v);
}

// One-pole coefficient 1 − e^(−rate / sr) of a rate in 1/s; 0 before a rate is known
// (invSampleRate 0).
inline float rateCoefficient(float rate, float invSampleRate)
{
    return 1.0f - std::exp(-rate * invSampleRate);
}

// Attack: instant below 0.01, otherwise a rate of e^(12 − 10 v) per second.
inline float attackCoefficient(float v, float invSampleRate)
{
    return v < kInstantAttackBelow ? 1.0f : rateCoefficient(std::exp(kAttackRateBase - kAttackRateSlope * v), invSampleRate);
}

// Release: a rate of e^(4.5 − 6.7 v) per second.
inline float releaseCoefficient(float v, float invSampleRate)
{
    return rateCoefficient(std::exp(kReleaseRateBase - kReleaseRateSlope * v), invSampleRate);
}

// Output: −20 dB at 0, unity at 0.5, +20 dB at 1.
inline float outputGain(float v)
{
    return std::exp((v - 0.5f) * kLn100);
}

} // namespace Ysk::Z5M::DynamicsLaws
