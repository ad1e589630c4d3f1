#pragma once
// The FM6 voice's nonlinear four-pole ladder filter with 23 pole-mixing modes: a saturating
// input with high-passed feedback, four one-pole stages mixed by the mode, and a low-passed,
// saturated and DC-blocked drive path. One per filtered bus of a voice; a plain value run on the
// audio thread, coefficients per control tick, one sample at a time.

#include <cstdint>

namespace Ysk::Z5M::FM6 {

struct Fm6Filter {
    static constexpr int kModes = 23; // "LP4" .. "HP1+AP3"
    static constexpr float kHighpassLow = 10.0f;
    static constexpr float kHighpassDc = 120.0f;
    static constexpr float kLowpassDrive = 8000.0f;

    // One-pole pair: y = a (x ± x previous) + c y.
    struct Pair {
        float a = 0.0f;
        float c = 0.0f;
    };

    float gains[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float g = 0.0f;
    float gTarget = 0.0f;
    float feedback = 0.0f;
    float inputGain = 0.0625f;
    float saturationGain = 0.0f;
    float outputWeight = 4.0f;
    float z[4] = {};
    float h10 = 0.0f;
    float y4Previous = 0.0f;
    float lowpass = 0.0f;
    float mixPrevious = 0.0f;
    float satPrevious = 0.0f;
    float dc = 0.0f;
    Pair low;
    Pair dcBlock;
    Pair drive;

    static Pair highpassPair(float frequency, float sampleRate, bool lowestPair);
    static Pair lowpassPair(float frequency, float sampleRate);

    // Clears the state and sets the fixed pairs for the sample rate.
    void start(float sampleRate);
    // mode 0 .. kModes − 1 ("LP4" first); others keep the previous gains.
    void setMode(int mode);
    // cutoff in Hz, resonance and drive 0..1; the coefficients follow at once, g glides there.
    void setControls(float cutoff, float sampleRate, float resonance, float driveAmount);
    void snap() { g = gTarget; }
    float process(float x);
    // Flushes states too small to matter.
    void flush();
};

} // namespace Ysk::Z5M::FM6
