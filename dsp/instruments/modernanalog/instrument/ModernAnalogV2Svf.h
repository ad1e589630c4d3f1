#pragma once
// Filter 1's state-variable mode: a two-integrator loop with a soft-saturated band state, its
// output morphing from low- through band- to high-pass and mixed with the band-pass. One
// record per voice holding both sides; coefficients per control tick, samples per sample.

namespace Ysk::Z5M {

struct ModernAnalogV2Svf {
    static constexpr float kMaxCutoff = 0.49f;

    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float kd = 2.0f;
    float z1[2] = {};
    float z2[2] = {};

    void clear() { z1[0] = z1[1] = z2[0] = z2[1] = 0.0f; }
    // Both integrators of both sides (a voice's start transient).
    void preCharge(float p) { z1[0] = z1[1] = z2[0] = z2[1] = p; }
    // Normalised cutoff f (held to 0..0.49) and resonance r (0..1).
    void setCoefficients(float f, float r);

    // A rational soft saturation of the band state, close to tanh near 0.
    static float saturate(float u)
    {
        const float u2 = u * u;
        return ((u2 + 70.0f) * u2 + 600.0f) * u / (((u2 / 24.0f + 11.0f) * u2 + 270.0f) * u2 + 600.0f);
    }
    // mode 0 low-pass, 0.5 the notch (low plus high), 1 high-pass, in between a blend;
    // bandMix 0..1 blends towards the band-pass.
    float process(int side, float x, float mode, float bandMix)
    {
        const float v = x - z2[side];
        const float t1 = a2 * z1[side] + a1 * v;
        const float t2 = a1 * z1[side] + a3 * v;
        const float low = z2[side] + t2;
        const float band = z1[side] + t1;
        z1[side] = saturate(2.0f * t1 + z1[side]);
        z2[side] = 2.0f * t2 + z2[side];
        const float spread = 2.0f * mode - 1.0f;
        const float y = ((x - kd * band - 2.0f * low) * mode + low) * (2.0f - (spread < 0.0f ? -spread : spread));
        return (band - y) * bandMix + y;
    }
};

} // namespace Ysk::Z5M
