#pragma once
// The "Waveshaper" oscillator model: a skewed triangle morphed through five shaping tables,
// then a soft-clip curve, a low-pass and a folding curve, mixed with a sine made from a
// symmetric triangle. Plain data inside the oscillator's model context; audio thread.

#include "dsp/instruments/modernanalog/models/BlampTriangle.h"

#include <cstdint>

namespace Ysk::Z5M {

struct WaveshaperModel {
    static constexpr int kControlPeriod = 4;
    static constexpr float kSmoothingHz = 5.0f;
    static constexpr float kMinHz = 100.0f;
    static constexpr float kMaxHz = 20000.0f;
    static constexpr float kOutputGain = 0.7f;

    BlampTriangle skewed;
    BlampTriangle symmetric;
    float rate = 48000.0f;
    float drive = 0.03f, driveTarget = 0.03f;
    float fold = 0.03f, foldTarget = 0.03f;
    float mix = 0.0f, mixTarget = 0.0f;
    float peak = 0.5f, peakTarget = 0.5f;
    float tablePos = 2.0f, tablePosTarget = 2.0f;
    float smoothCoef = 1.0f;
    float lowpassCoef = 1.0f, lowpassTarget = 1.0f;
    float lowpass = 0.0f;
    std::int32_t countdown = 1;

    void init(float sampleRate, float startPhase);
    void update(bool immediate, const float* controls, float startFreq);
    float render(float frequency);

    // The 100 Hz … 20 kHz mapping of the low-pass control.
    static float cutoffHz(float v);
};

} // namespace Ysk::Z5M
