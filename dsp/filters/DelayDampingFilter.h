#pragma once
// The damping filter of a stereo echo: two identical two-pole sections in series, left and
// right carried as lanes 0 and 1 of one four-lane vector, morphing between low-pass and
// high-pass by a three-gain input mix. Allocation-free; set up and run on the audio thread.

#include "dsp/base/math/Denormals.h"
#include "dsp/base/math/FastMath.h"
#include "dsp/oscillators/VSimd.h"

namespace Vudarar::Dsp {

struct DelayDampingFilter {
    static constexpr int kNumSections = 2;
    // Frequencies are relative to the rate and kept just under half of it.
    static constexpr float kMaxNormalizedFrequency = 0.499f;
    // Each state is kept within ± this, whatever the input.
    static constexpr float kStateLimit = 2.0f;
    // Added to and taken from each state, which flushes denormal values.
    static constexpr float kDenormalFlush = Ysk::Z5M::Denormals::kAntiDenormalFlush;
    // A mix gain snaps to its target once the squared distance is below this.
    static constexpr float kMixSnap = 1e-6f;

    struct Mix {
        float a = 1.0f;
        float b = 1.0f;
        float c = 1.0f;
    };
    static constexpr Mix kLowPassMix { 1.0f, 0.0f, 0.0f };
    static constexpr Mix kHighPassMix { 0.0f, 0.0f, 1.0f };

    // The coefficients a new filter holds for its highest frequency (from the exact sine,
    // so slightly off those setFrequency computes for the same frequency).
    static constexpr float kInitialC0 = 1.49685597f;
    static constexpr float kInitialC1 = -0.498429239f;
    static constexpr float kInitialC2 = -0.499997526f;
    static constexpr float kInitialC3 = -1.49842429f;

    DelayDampingFilter() = default;

    // A new normalised frequency, limited to 0 … 0.499 (NaN: 0); false when it equals the
    // stored one and nothing changed.
    bool setFrequency(float normalized)
    {
        float limited = normalized > kMaxNormalizedFrequency ? kMaxNormalizedFrequency : normalized;
        if (!(limited > 0.0f))
            limited = 0.0f;
        if (limited == frequency)
            return false;
        computeCoefficients(limited);
        return true;
    }

    // The mix switches to `mix`, current and target alike.
    void setMix(const Mix& mix)
    {
        current = mix;
        target = mix;
    }

    void reset()
    {
        for (int section = 0; section < kNumSections; ++section) {
            s1[section] = Float4 {};
            s2[section] = Float4 {};
        }
    }

    // One stereo frame through both sections; the mix first moves towards its target.
    Float4 process(Float4 x)
    {
        stepMix();
        const Float4 a = splat(current.a);
        const Float4 b = splat(current.b);
        const Float4 c = splat(current.c);
        for (int section = 0; section < kNumSections; ++section)
            x = processSection(x, a, b, c, s1[section], s2[section]);
        return x;
    }

    float frequency = kMaxNormalizedFrequency;
    float damping = 0.0f;
    float c0 = kInitialC0;
    float c1 = kInitialC1;
    float c2 = kInitialC2;
    float c3 = kInitialC3;
    Mix current;
    Mix target;
    float mixSmoothing = 0.0f;
    Float4 s1[kNumSections] {};
    Float4 s2[kNumSections] {};

private:
    void computeCoefficients(float normalized)
    {
        frequency = normalized;
        const float k = 2.0f - 2.0f * damping;
        const float a = Ysk::Z5M::FastMath::fastSinQuarterWave7(normalized);
        const float b = Ysk::Z5M::FastMath::fastSinQuarterWave7(2.0f * normalized);
        const float d = 2.0f + (2.0f - k) * b;
        const float g2 = 2.0f * a * a / d;
        const float g0 = b / d;
        c0 = k * g2 + g0;
        c1 = -g2;
        c2 = -g0;
        c3 = -g2 - k * g0;
    }

    static float stepGain(float value, float goal, float smoothing)
    {
        const float next = (value - goal) * smoothing + goal;
        const float distance = goal - next;
        return distance * distance < kMixSnap ? goal : next;
    }

    void stepMix()
    {
        current.a = stepGain(current.a, target.a, mixSmoothing);
        current.b = stepGain(current.b, target.b, mixSmoothing);
        current.c = stepGain(current.c, target.c, mixSmoothing);
    }

    static Float4 limitState(Float4 state)
    {
        state = (state + kDenormalFlush) - kDenormalFlush;
        return minimum(maximum(state, splat(-kStateLimit)), splat(kStateLimit));
    }

    Float4 processSection(Float4 x, Float4 a, Float4 b, Float4 c, Float4& state1, Float4& state2) const
    {
        const Float4 u2 = c * x + state2;
        const Float4 u1 = b * x + state1;
        const Float4 xa = a * x;
        const Float4 q1 = c0 * xa + c1 * u1 + c2 * u2;
        const Float4 q2 = c3 * u2 - c1 * xa - c2 * u1;
        state1 = limitState(state1 + 2.0f * q1);
        state2 = limitState(state2 + 2.0f * q2);
        return u2 + q2;
    }
};

} // namespace Vudarar::Dsp
