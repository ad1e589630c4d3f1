#pragma once
// The OB synth's LFO: a phase running from -1 to 1 with eight shapes, a start delay, a fade-in
// ramp, a one-shot mode and a direction mapping. The voice LFO is one per voice; the synth's
// global LFO is the same generator without delay and ramp. Plain value object; audio thread
// only. The random shapes draw from the per-thread generator.

#include <cstdint>

namespace Ysk::Z5M {

class VoiceLfo {
public:
    enum Shape : std::uint32_t {
        kSine = 0, kTriangle, kRampUp, kRampDown, kSquare, kRandom1, kRandom2, kPitchStepper, kShapes
    };
    enum Direction : std::int32_t { kUp = 0, kDown = 1, kBoth = 2 };
    static constexpr int kMaxSteps = 16;

    // The next value; 0 while the delay runs.
    float next();
    // The shape value for a phase p in -1..1, before direction, depth and ramp.
    float shapeValue(float p) const;
    // Direction scale and offset: up (1, 0), down (-1, 0), both (2, -1).
    void setDirection(std::int32_t direction);
    // A new shape; the random ones draw a fresh value, the old one becoming the previous.
    void setShape(std::uint32_t s);
    // Back to the start of a cycle: phase -1, one-shot finished cleared, the delay counted
    // from delaySamples and a ramp over rampSamples (none when 0).
    void restart(std::int32_t delaySamples, std::int32_t rampSamples);

    float increment = 0.0f;
    float phase = -1.0f;
    float phaseOffset = 0.0f;
    float random = 0.0f;
    float previousRandom = 0.0f;
    std::uint32_t shape = kSine;
    float depth = 1.0f;
    float directionScale = 1.0f;
    float directionOffset = 0.0f;
    float held = 0.0f;
    std::uint8_t oneShot = 0;
    std::uint8_t oneShotFinished = 0;
    float ramp = 1.0f;
    float rampIncrement = 0.0f;
    std::int32_t delay = 0;
    float stepCount = 2.0f;
    float steps[kMaxSteps] = {};
};

} // namespace Ysk::Z5M
