#pragma once
// The "Feedback" oscillator model: a band-limited triangle / saw / pulse drives a delay loop
// tuned to the note period; the loop's output also runs through a second line (fixed or
// following the note) whose low-passed output feeds back into the loop. Retuned taps crossfade
// over 32 samples; the loop input is clipped. Plain data inside the oscillator's model context;
// audio thread.

#include "dsp/instruments/modernanalog/models/BlampTriangle.h"

#include <cstdint>

namespace Ysk::Z5M {

struct FeedbackModel {
    static constexpr int kLineSize = 4000;
    static constexpr float kShortest = 2.0f;
    static constexpr float kLongest = 3998.0f;
    static constexpr int kStartTap = 100;
    static constexpr float kFadeStep = 0.03125f;
    static constexpr float kMinHz = 100.0f;
    static constexpr float kMaxHz = 2000.0f;
    static constexpr float kSmoothingHz = 2.0f;
    static constexpr float kDcHz = 10.0f;

    // A delay line written at a falling index; the guard sample copies sample 0.
    struct Line {
        float samples[kLineSize + 1] = {};
        std::int32_t writeIndex = 0;
        std::int32_t tapIndex[2] = { kStartTap, kStartTap };
        float tapFraction[2] = {};
    };

    // A saw or pulse with a two-sample polyBLEP correction; one sample of delay.
    struct Edge {
        float phase = 0.0f;
        float pending = 0.0f;
        std::uint8_t high = 0; // the pulse: the phase is at or above the width
    };

    BlampTriangle triangle;
    Edge saw;
    Edge pulse;
    float triWeight = 0.0f, sawWeight = 0.0f, pulseWeight = 0.0f;
    float pulseWidth = 0.5f;
    float feedbackAmount = 0.0f, feedbackTarget = 0.0f;
    float smoothCoef = 1.0f;
    float delayKnob = 0.0f;
    float track = 0.0f;
    float fixedDelay = 100.0f;
    Line colourLine;
    float colourState = 0.0f;
    float colourCoef = 1.0f;
    Line loopLine;
    float loopDc = 0.0f;
    float loopDcCoef = 1.0f;
    float fade = 1.0f;
    float fadeStep = 0.0f;
    std::uint8_t retune = 1;
    std::uint8_t firstUpdate = 1;
    float rate = 48000.0f;

    void init(float sampleRate, float startPhase);
    void update(bool immediate, const float* controls);
    float render(float frequency);

    // The 100 Hz … 2 kHz mapping of the fixed second delay.
    static float delayHz(float v);
};

} // namespace Ysk::Z5M
