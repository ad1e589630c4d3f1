#pragma once
// The "3 OP FM" oscillator model: two sine modulators, each at a ratio of the note or at a fixed
// frequency, phase-modulate one sine carrier whose smoothed output feeds back into both
// modulators. Plain data inside the oscillator's model context; audio thread.

#include <cstdint>

namespace Ysk::Z5M {

struct FmModel {
    static constexpr float kMinHz = 20.0f;
    static constexpr float kMaxHz = 16000.0f;
    static constexpr float kOutputGain = 0.7f;
    // The highest modulator increment, cycles per sample.
    static constexpr float kHighestIncrement = 0.5f;

    std::uint32_t carrier = 0;
    std::uint32_t phase2 = 0;
    std::uint32_t phase3 = 0;
    float feedbackState = 0.0f;
    float rate = 48000.0f;
    float level2 = 0.0f, level2Target = 0.0f;
    float level3 = 0.0f, level3Target = 0.0f;
    float feedback = 0.0f, feedbackTarget = 0.0f;
    float ratio2 = 1.0f, ratio2Target = 1.0f;
    float ratio3 = 4.0f, ratio3Target = 4.0f;
    float fixed2 = 0.0f;
    float fixed3 = 0.0f;
    float track = 1.0f;
    float keyScale = 1.0f;
    float feedbackCoef = 1.0f;
    float smoothCoef = 1.0f;

    void init(float sampleRate, float startPhase);
    void update(bool immediate, const float* controls, float startFreq);
    float render(float frequency);

    // The 20 Hz … 16 kHz mapping of the fixed modulator frequencies.
    static float fixedHz(float v);
    // A phase offset of v cycles as an unsigned phase step (0 for v outside −4 … 4).
    static std::uint32_t offsetPhase(float v);
};

} // namespace Ysk::Z5M
