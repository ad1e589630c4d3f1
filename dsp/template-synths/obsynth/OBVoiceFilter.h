#pragma once
// The OB voice's filter: two cascaded state-variable sections with saturating band states, run
// twice per rendered sample, a low-pass / notch / high-pass morph, a band-pass crossfade and a
// crossfade from one section (12 dB per octave) to both (24 dB per octave) that also takes up to
// a tenth off the resonance. Coefficients come from polynomial sine and cosine, so they may
// change every sample. Plain value object; audio thread only.

namespace Ysk::Z5M {

class OBVoiceFilter {
public:
    static constexpr float kModelResonanceCut = 0.1f;

    // One sample: fc is the cutoff over the rendered rate; resonance, mode, band-pass and
    // model are 0..1.
    float process(float x, float fc, float resonance, float mode, float bandPass, float model);
    void reset() { s1 = s2 = s3 = s4 = 0.0f; }

    // The damping the resonance and model give (0 at full resonance with model 0).
    static float damping(float resonance, float model) { return 2.0f - 2.0f * resonance * (1.0f - kModelResonanceCut * model); }
    // The band-state saturation.
    static float saturate(float v);

    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
};

} // namespace Ysk::Z5M
