#pragma once
// One-pole smoothing of an effect voice's dry/wet mix: the target jumps on a parameter
// change, the mix follows it per sample and snaps once it is close. Audio thread.

#include "dsp/base/math/DspMath.h"

#include <cmath>

class DryWetDezipper {
public:
    static constexpr float kMillisecondsToSeconds = 0.001f;
    // The mix counts as settled below this share of the distance at the last change.
    static constexpr float kSettleFraction = 0.002f;
    static constexpr float kMinSettleThreshold = 1e-6f;
    // Added and taken away again to flush a denormal mix.
    static constexpr float kDenormalFlush = 1e-24f;

    // e^(−2π / (T × 0.001 × sampleRate)) for a smoothing time T in milliseconds;
    // 0 (no smoothing) for T ≤ 0, a rate ≤ 0 or a non-finite result.
    static float coefficientFor(float timeMs, float sampleRate)
    {
        const float samples = timeMs * kMillisecondsToSeconds * sampleRate;
        if (!(samples > 0.0f))
            return 0.0f;
        const float coefficient = std::exp(-Ysk::Z5M::DspMath::kTwoPi / samples);
        return std::isfinite(coefficient) ? coefficient : 0.0f;
    }

    // A new target: the threshold is a share of the distance still to go.
    void setTarget(float value)
    {
        targetMix = value;
        settleThreshold = std::fabs(value - currentMix) * kSettleFraction;
        if (!(settleThreshold >= kMinSettleThreshold))
            settleThreshold = kMinSettleThreshold;
        settled = value == currentMix;
    }

    // The mix jumps to its target (a starting or reset voice never glides).
    void jumpToTarget()
    {
        currentMix = targetMix;
        settled = true;
    }

    void reset(float value)
    {
        targetMix = value;
        jumpToTarget();
    }

    // The mix for the next sample.
    float next()
    {
        if (!settled)
            currentMix = targetMix + (currentMix - targetMix) * coefficient;
        return currentMix;
    }

    // After a span: settles and snaps when close, else flushes a denormal.
    void endSpan()
    {
        settled = settleThreshold > std::fabs(targetMix - currentMix);
        if (settled)
            currentMix = targetMix;
        else
            currentMix = (currentMix + kDenormalFlush) - kDenormalFlush;
    }

    static float mix(float dry, float wet, float amount) { return dry + (wet - dry) * amount; }

    float coefficient = 0.0f;
    float currentMix = 0.0f;
    float targetMix = 0.0f;
    float settleThreshold = kMinSettleThreshold;
    bool settled = true;
};
