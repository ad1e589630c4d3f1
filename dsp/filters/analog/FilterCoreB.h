#pragma once
// The "VCF" core of the saturation filter and of the modern-analogue voice: a four-stage
// trapezoidal ladder with a soft-clipped resonance loop, 23 output mixes, one of six saturation
// types and a fixed output gain. One per channel, owned by value; audio thread only.

#include "dsp/base/math/Denormals.h"
#include "dsp/filters/analog/SaturatorOnePole.h"

#include <cstdint>

namespace Ysk::Z5M {

struct FilterCoreB {
    enum SaturationType { kResample = 0, kBitCrush, kRectify, kHardClip, kDistort, kOverdrive };

    static constexpr float kDefaultSamplePeriod = 1.0f / 44100.0f;
    static constexpr float kDefaultCutoff = 0.01f;
    static constexpr float kCutoffExponent = 0.33f;
    static constexpr float kCutoffScale = 1.95f;
    static constexpr float kMinCutoff = 4e-6f;
    static constexpr float kMaxCutoff = 0.99f;
    static constexpr float kResonanceScale = 0.8f;
    static constexpr float kResonanceOffset = 0.042f;
    static constexpr float kLowCutoffHz = 200.0f;
    static constexpr float kDcHz = 40.0f;
    static constexpr float kMinHoldStep = 4e-6f;
    static constexpr float kDenormalOffset = Ysk::Z5M::Denormals::kAntiDenormalAlternation;
    static constexpr float kStateFlush = 1e-18f;
    static constexpr float kOutputGain = 5.4f;
    static constexpr float kMixGain = 0.2f;

    float output = 0.0f;
    float c = 0.0f, c2 = 0.0f;
    float t = 0.0f, a = 0.0f, d = 0.0f, twoT = 0.0f, negT2 = 0.0f;
    int filterMode = -1;
    int requestedFilterMode = 0;
    int type = -1;
    int requestedType = 0;
    float cutoff = kDefaultCutoff;
    float amount = 0.0f;
    float samplePeriod = kDefaultSamplePeriod;
    float resonance = kResonanceOffset;
    float resonanceShape = 0.0f;
    float drive = 0.25f;
    float inputGain = 0.0f, dryLevel = 0.0f, shaperDrive = 0.0f, offsetTarget = 0.0f, offsetTarget2 = 0.0f;
    float directMix = 0.0f, heldMix = 0.0f;
    float rectifyLevel = 0.0f;
    float denormalOffset = Ysk::Z5M::Denormals::kAntiDenormalInputOffset;
    float offset = 0.0f, offset2 = 0.0f;
    std::uint8_t offsetsGliding = 0;
    float holdPhase = 0.0f, holdStep = 0.0f, held = 0.0f;
    float envelopeFloor = 0.001f;
    float smoothedCutoff = kDefaultCutoff;
    float lowCutoffLimit = kLowCutoffHz * kDefaultSamplePeriod;
    float m[5] = {0, 0, 0, 0, 1};
    float s6 = 0.0f, s7 = 0.0f;
    float loopEnvelope = 0.0f;
    float x0 = 0.0f;
    float stage[4] = {};
    SaturatorOnePole dcBlock;    // 40 Hz high-pass of the mix
    SaturatorOnePole outputLowpass;
    SaturatorOnePole postHighpass;
    std::uint32_t shaperMask = 0;

    FilterCoreB();

    void setSamplePeriod(float period);
    void setCutoff(float v);
    void setResonance(float v);
    void setAmount(float v);
    void setDrive(float v) { drive = v; }
    void setRequestedType(int v) { requestedType = v; }
    void setRequestedFilterMode(int v) { requestedFilterMode = v; }
    void updateType();
    void updateState();
    void prepareCoefficients();
    // Normalised to the sample rate (f × samplePeriod).
    void setHighpassFrequency(float f) { postHighpass.setHighpass(2.0f * f); }
    void setLowpassFrequency(float f) { outputLowpass.setLowpass(2.0f * f); }
    void setDcFrequency(float f) { dcBlock.setHighpass(2.0f * f); }

    float process(float x);
    float processFrame(float x);
    float processVoice(float x);

private:
    void glideOffsets();
    void computeCoefficients(float value);
    // Resonance loop and ladder: returns the 0.2-scaled, DC-blocked mix; l receives its low-pass.
    float runLadder(float x, float& l);
    // Offsets and cutoff glide a step, coefficients follow, then the ladder runs (as runLadder).
    float glideAndRunLadder(float x, float& l);
};

} // namespace Ysk::Z5M
