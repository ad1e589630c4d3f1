#pragma once
// A triangle with a movable peak whose corners are smoothed by a two-sample polyBLAMP
// residual; one sample of delay. Plain data inside an oscillator model; audio thread.

namespace Ysk::Z5M {

struct BlampTriangle {
    float phase = 0.0f;
    float pending = 0.0f; // the value (with its corrections) that leaves at the next call
    bool belowPeak = true;

    void reset(float startPhase)
    {
        phase = startPhase;
        pending = 0.0f;
        belowPeak = true;
    }

    // Advances by u (the caller holds it to 1e-6 … 0.25) with the peak at `peak` (held within
    // 2u … 1 − 2u); answers the previous sample as 2v − 1.
    float render(float u, float peak)
    {
        phase += u;
        const bool wrapped = phase >= 1.0f;
        if (wrapped)
            phase -= 1.0f;
        float v = phase < peak ? phase / peak : 1.0f - (phase - peak) / (1.0f - peak);
        float held = pending;
        const float scale = (1.0f / peak + 1.0f / (1.0f - peak)) * u;
        if (belowPeak && phase >= peak && !wrapped) {
            const float t = (phase - peak) / u;
            if (t <= 1.0f) {
                held -= scale * residual((1.0f - t) * 0.5f);
                v -= scale * residual(t * 0.5f);
            }
        }
        if (wrapped) {
            const float t = phase / u;
            if (t <= 1.0f) {
                held += scale * residual((1.0f - t) * 0.5f);
                v += scale * residual(t * 0.5f);
            }
        }
        belowPeak = phase < peak;
        pending = v;
        return 2.0f * held - 1.0f;
    }

    // The corner residual over half a sample either side: r(x) = 0.1875 − x + 1.5x² − x⁴.
    static float residual(float x)
    {
        const float x2 = x * x;
        return 0.1875f - x + 1.5f * x2 - x2 * x2;
    }
};

} // namespace Ysk::Z5M
