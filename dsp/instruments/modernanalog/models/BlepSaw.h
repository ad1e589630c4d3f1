#pragma once
// A rising saw whose wrap is smoothed by a two-sample polyBLEP residual; one sample of delay.
// Shared by the oscillator models that keep the phase and the pending sample in their own
// records. Audio thread.

#include <algorithm>

namespace Ysk::Z5M::BlepSaw {

// Advances `phase` by u (the caller keeps it above 0) and answers the previous sample as 2o − 1;
// `pending` holds the sample (with its corrections) that leaves at the next call.
inline float step(float& phase, float& pending, float u)
{
    float o = pending;
    phase += u;
    if (phase >= 1.0f) {
        phase -= 1.0f;
        const float t = std::min(phase / u, 1.0f);
        o -= t * t * 0.5f;
        pending = phase + (1.0f - t) * (1.0f - t) * 0.5f;
    } else {
        pending = phase;
    }
    return 2.0f * o - 1.0f;
}

} // namespace Ysk::Z5M::BlepSaw
