#pragma once
// The OB voice's filter: two cascaded state-variable sections with saturating band states, run
// twice per rendered sample, a low-pass / notch / high-pass morph, a band-pass crossfade and a
// crossfade from one section (12 dB per octave) to both (24 dB per octave) that also takes up to
// a tenth off the resonance. Coefficients come from polynomial sine and cosine, so they may
// change every sample. Plain value object; audio thread only.

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Ysk::Z5M {

class OBVoiceFilter {
public:
    static constexpr float kModelResonanceCut = 0.1f;

    // The section coefficients for a cutoff fc over the rendered rate, a resonance and a model.
    struct Coefficients {
        float a = 0.0f, b = 0.0f, c = 0.0f, k = 2.0f;
    };
    static inline Coefficients coefficients(float fc, float resonance, float model);

    // One sample: fc is the cutoff over the rendered rate; resonance, mode, band-pass and
    // model are 0..1. Inline: the voice runs it every rendered sample.
    float process(float x, float fc, float resonance, float mode, float bandPass, float model)
    {
        return process(x, coefficients(fc, resonance, model), mode, bandPass, model);
    }
    // The same with coefficients made before (the voice keeps them while its inputs hold).
    inline float process(float x, const Coefficients& co, float mode, float bandPass, float model);
    void reset() { s1 = s2 = s3 = s4 = 0.0f; }

    // The damping the resonance and model give (0 at full resonance with model 0).
    static float damping(float resonance, float model) { return 2.0f - 2.0f * resonance * (1.0f - kModelResonanceCut * model); }
    // The band-state saturation.
    static float saturate(float v)
    {
        const float v2 = v * v;
        const float v4 = v2 * v2;
        return v * (v4 + 70.0f * v2 + 600.0f) / (v4 * v2 / 24.0f + 11.0f * v4 + 270.0f * v2 + 600.0f);
    }

    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
};

namespace OBVoiceFilterDetail {

constexpr float kOBFilterSinA = 1.2831855f, kOBFilterSinB = 0.14159274f;
constexpr float kOBFilterCosA = 1.2146018f, kOBFilterCosB = 0.21460181f;

inline float obFilterSection(float e, float& p, float& l, const OBVoiceFilter::Coefficients& co, float mode, float gain,
                             float bandPass)
{
    const float dp = co.b * p + co.a * (e - l);
    const float dl = co.a * p + co.c * (e - l);
    const float band = p + dp;
    const float low = l + dl;
    p = OBVoiceFilter::saturate(2.0f * dp + p);
    l = 2.0f * dl + l;
    const float highMinusLow = e - co.k * band - 2.0f * low;
    const float morph = (highMinusLow * mode + low) * gain;
    return morph + (band - morph) * bandPass;
}

} // namespace OBVoiceFilterDetail

inline OBVoiceFilter::Coefficients OBVoiceFilter::coefficients(float fc, float resonance, float model)
{
    namespace detail = OBVoiceFilterDetail;
    const float w = fc * 0.5f;
    const float q = 4.0f * w * w;
    const float s = (DspMath::kPi - (detail::kOBFilterSinA - detail::kOBFilterSinB * q) * q) * w;
    const float c = 1.0f - (detail::kOBFilterCosA - detail::kOBFilterCosB * q) * q;
    const float a = 2.0f * s * c;
    Coefficients co;
    co.k = damping(resonance, model);
    const float d = 1.0f / (co.k * a + 2.0f);
    co.a = a * d;
    co.b = (-2.0f * s * s - co.k * a) * d;
    co.c = 2.0f * s * s * d;
    return co;
}

inline float OBVoiceFilter::process(float x, const Coefficients& co, float mode, float bandPass, float model)
{
    const float gain = 2.0f - std::fabs(2.0f * mode - 1.0f);
    float y12 = 0.0f, y24 = 0.0f;
    for (int sub = 0; sub < 2; ++sub) {
        y12 = OBVoiceFilterDetail::obFilterSection(x, s1, s2, co, mode, gain, bandPass);
        y24 = OBVoiceFilterDetail::obFilterSection(y12, s3, s4, co, mode, gain, bandPass);
    }
    return y12 + (y24 - y12) * model;
}

} // namespace Ysk::Z5M
