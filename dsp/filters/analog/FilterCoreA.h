#pragma once
// The "DCF" core of the saturation filter: a four-stage ladder behind an asymmetric soft
// clipper, 23 output mixes, resonance fed back through a 10 Hz high-pass, then one of six
// saturation stages with tone filters. One per channel, owned by value; audio thread only.

#include "dsp/filters/analog/SaturatorOnePole.h"

#include <cstdint>

namespace Ysk::Z5M {

struct FilterCoreA {
    enum SaturationType { kResample = 0, kBitCrush, kRectify, kHardClip, kDistort, kOverdrive, kSaturationTypes };

    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr float kBaseInputGain = 0.0625f;
    static constexpr float kDefaultCutoff = 0.01f;
    static constexpr float kCutoffScale = 1.95f;
    static constexpr float kMinCutoff = 4e-6f;
    static constexpr float kMaxCutoff = 0.99f;
    static constexpr float kResonanceScale = 0.8f;
    static constexpr float kMinResampleStep = 4e-6f;
    static constexpr float kFeedbackHighpassHz = 10.0f;
    static constexpr float kStateFlush = 1e-18f;
    static constexpr float kOutputGain = 4.15f;

    int filterMode = -1;
    int requestedFilterMode = 0;
    int saturationType = -1;
    int requestedSaturationType = 0;

    float cutoff = kDefaultCutoff;
    float amount = 0.0f;
    float sampleRate = kDefaultSampleRate;
    float inverseSampleRate = 1.0f / kDefaultSampleRate;
    float resonanceTerm = 0.0f;       // (2 − r) r
    float resonanceFeedback = 0.0f;   // 1.1 × resonanceTerm
    float baseInputGain = kBaseInputGain;
    float inputGain = kBaseInputGain;

    float dryWeight = 4.0f;
    float saturationGain = 0.0f;
    float biasTarget = 0.0f;
    float offsetTarget = 0.0f;
    float directWeight = 0.0f;
    float heldWeight = 0.0f;
    float rectifyAmount = 0.0f;
    float smoothedBias = 0.0f;
    float smoothedOffset = 0.0f;
    std::uint8_t smoothing = 0;

    float resamplePhase = 0.0f;
    float resampleStep = 0.0f;
    float held = 0.0f;

    float smoothedCutoff = kDefaultCutoff;
    float compensationA = 4.5f;
    float compensationB = 1.8f;
    float compensationC = -1.2f;

    float weights[5] = {0, 0, 0, 0, 1};
    float stage[4] = {};
    float previousLast = 0.0f;
    float feedback = 0.0f;

    float feedbackGain = 0.0f; // (1 + p) / 2 of the 10 Hz high-pass
    float feedbackPole = 0.0f;
    SaturatorOnePole toneLowpass;
    SaturatorOnePole toneHighpass;
    std::uint32_t saturationMask = 0;

    // The last shaped input and output mix, kept for inspection.
    float lastShaped = 0.0f;
    float lastMix = 0.0f;

    FilterCoreA();

    bool prepare(float inverseRate);
    void setSampleRate(float rate);
    void setCutoff(float v);
    void setCutoffLinear(float v);
    void setResonance(float v);
    void setDrive(float v);
    // Applies the amount to the current saturation type; returns the resample step.
    float setupSaturation();
    // Block start: applies a requested saturation type or mode and flushes tiny states.
    void update();
    float processSample(float x);

private:
    void setToneFilters(float highpassHz, float lowpassHz);
    void setFeedbackHighpass();
};

} // namespace Ysk::Z5M
