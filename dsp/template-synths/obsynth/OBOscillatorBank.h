#pragma once
// The OB voice's three morphing oscillators (oscillator 1, oscillator 2, the sub) computed four
// lanes at a time (the fourth lane fills the vector and is not heard): a band-limited falling
// saw, a pulse made of two saws, a triangle integrated from the pulse, a shape morph from
// inverted triangle over saw to pulse, phase offsets and hard sync of lanes 0 and 2 to lane 1.
// Plain value object; audio thread only.

#include "dsp/simd/VSimd.h"

#include <cstdint>

namespace Ysk::Z5M {

class OBOscillatorBank {
public:
    using Float4 = Vudarar::Dsp::Float4;
    static constexpr int kOsc1 = 0, kOsc2 = 1, kSub = 2;
    static constexpr float kMaxStep = 0.5f;
    static constexpr float kPhaseBias = 16.0f;
    static constexpr float kPulseHeight = 0.8f;
    static constexpr float kTriangleGain = 4.0f;

    // One sample per lane: phase steps inc (cycles per sample), phase offsets, shapes 0..1 and
    // pulse widths; with sync, lanes 0 and 2 restart when lane 1 wraps inside the sample.
    Float4 next(Float4 inc, Float4 offset, Float4 shape, Float4 pulseWidth, bool sync);
    void reset(Float4 startPhases);

    // The band-limited saw at phase t for a step dt (scalar, for checks).
    static float saw(float t, float dt);

    Float4 phase{};
    Float4 integrator{};

private:
    Float4 lanes(Float4 dt, Float4 offset, Float4 shape, Float4 pulseWidth);
    void advance(Float4 dt);
};

} // namespace Ysk::Z5M
