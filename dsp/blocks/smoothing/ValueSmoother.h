#pragma once
// One-pole glide of a value towards a target that ends exactly on the target once within
// its tolerance, then costs nothing per tick. Plain value, run on the owner's audio thread.

#include <cstdint>

namespace Ysk::Z5M {

class ValueSmoother {
public:
    static constexpr float kDefaultTimeMs = 30.0f;
    static constexpr float kDefaultSampleRate = 44100.0f;
    // Settled once within this share of the jump (or two units in the last place).
    static constexpr float kRelativeTolerance = 0.01f;

    ValueSmoother() { init(0.0f); }
    explicit ValueSmoother(float value) { init(value); }

    void init(float value);
    void setValue(float value);
    void setSampleRate(float rate);
    void setTimeMs(float ms);
    void updateCoefficient();
    void setTarget(float x);
    void tick() { (this->*step)(); }
    void recomputeTolerance();
    bool checkSettled();

    float getCurrent() const { return current; }
    float getTarget() const { return target; }
    bool isSettled() const { return settled != 0; }
    float getCoefficient() const { return coefficient; }

private:
    void stepNothing() {}
    void stepGlide();

    void (ValueSmoother::*step)() = &ValueSmoother::stepNothing;
    float current = 0.0f;
    float target = 0.0f;
    float tolerance = 0.0f;
    std::uint8_t settled = 1;
    float coefficient = 0.0f;
    float timeMs = kDefaultTimeMs;
    float sampleRate = kDefaultSampleRate;
};

} // namespace Ysk::Z5M
