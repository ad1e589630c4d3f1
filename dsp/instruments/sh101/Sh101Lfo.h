#pragma once
// The SH101's global LFO and noise source: one phase from −1 to 1 shared by every voice, nine
// shapes, and a filtered noise buffer that the voices mix in (shape "Noise" plays that buffer).
// The engine fills both buffers once per piece of a block. Plain value type, audio thread only.

#include <cstdint>

namespace Ysk::Z5M::SH101 {

class Sh101Lfo {
public:
    enum Shape : std::int32_t {
        kRampUp = 0,
        kRampDown = 1,
        kTriangle = 2,
        kSine = 3,
        kSquare = 4,
        kPositiveSquare = 5,
        kRandomStep = 6,
        kRandomGlide = 7,
        kNoise = 8
    };
    static constexpr int kShapes = 9;
    static constexpr float kMaxCyclesPerSample = 0.5f;
    static constexpr float kNoiseDrive = 8.0f;
    static constexpr float kNoiseLimit = 0.9f;
    static constexpr float kNoiseLowHz = 1000.0f;
    static constexpr float kNoiseHighHz = 2800.0f;
    static constexpr float kPositiveSquareLow = 0.5f;

    // Noise filter coefficients from the sample rate; states cleared and the phase at −1.
    void prepare(float sampleRate);
    // Cycles per second; never above half the sample rate (an increment of at most 1).
    void setRate(float hz, float sampleRate);
    // One output in 0..1 at the current phase, which then advances.
    float sample();
    // Noise into noise and the bipolar LFO × depth into lfo, n samples each.
    void renderBlock(float* lfo, float* noise, int n, float depth);
    // The phase n samples on, with nothing rendered.
    void advance(int n);
    // Samples until the phase reaches 0 and until it wraps, each at least 1.
    int samplesToHalfCycle() const;
    int samplesToWrap() const;
    // The mod wheel's share of the depth: full depth at amount 0, the wheel alone at amount 1.
    static float depthFor(float amount, float modWheel) { return 1.0f + amount * (modWheel - 1.0f); }

    float increment = 0.0f;
    float inverseIncrement = 0.0f;
    float phase = -1.0f;
    float currentRandom = 0.0f;
    float previousRandom = 0.0f;
    std::int32_t shape = kTriangle;
    float lastOutput = 0.0f;
    float noiseLowCoefficient = 0.0f;
    float noiseHighCoefficient = 0.0f;
    float noiseLowState = 0.0f;
    float noiseHighState = 0.0f;
};

} // namespace Ysk::Z5M::SH101
