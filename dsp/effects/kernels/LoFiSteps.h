#pragma once
// The per-sample steps of the bit crusher and the decimator: a quantiser to L levels per
// unit and a sample-and-hold that captures with linear interpolation. Pure state; audio thread.

#include <cmath>
#include <cstdint>

namespace Vudarar::Dsp {

// q(s) = trunc(s × L) × (1/L), the product limited to ±2^62 so the integer conversion is defined.
inline float quantise(float s, float levels, float inverseLevels)
{
    constexpr float kLimit = 4.611686e18f; // 2^62
    float scaled = s * levels;
    if (std::isnan(scaled))
        scaled = 0.0f;
    scaled = std::fmin(std::fmax(scaled, -kLimit), kLimit);
    return static_cast<float>(static_cast<std::int64_t>(scaled)) * inverseLevels;
}

// Holds a captured value for A steps; phase is shared by the channels a caller steps together.
struct SampleHoldPhase {
    float amount = 1.0f;
    float phase = 0.0f;

    // Advances one step; true when this step captures, with `weight` the newest input's share.
    bool advance(float& weight)
    {
        phase += 1.0f;
        if (phase >= 0.0f) {
            weight = phase;
            phase = 1.0f - amount;
            return true;
        }
        return false;
    }
};

// One channel's held value and previous input.
struct SampleHoldChannel {
    float held = 0.0f;
    float previous = 0.0f;

    float step(float s, bool capture, float weight)
    {
        if (capture)
            held = weight * s + (1.0f - weight) * previous;
        previous = s;
        return held;
    }
};

} // namespace Vudarar::Dsp
