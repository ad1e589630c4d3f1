#pragma once
// The analysis front end the vocal pitch modules run per input sample: the stereo input summed
// to mono, high-passed twice at 25 Hz into a full-rate ring, and averaged by four, low-passed
// twice at 1200 Hz into a decimated ring. The rings belong to the module and are lent to each of
// its voices. Sized in prepare; pushed on the owner's audio thread.

#include "dsp/blocks/delay/DelayBuffer.h"

#include <cstdint>

namespace Ysk::Z5M {

class PitchAnalysisRings {
public:
    static constexpr int kDecimation = 4;
    static constexpr int kSpare = 2;
    static constexpr float kHighPassHz = 25.0f;
    static constexpr float kDecimatedLowPassHz = 1200.0f;
    static constexpr float kZeroBelow = 1e-8f;
    static constexpr float kStateFlush = 1e-20f;

    // Rings of trunc(seconds × rate) and a quarter of that, (re)allocated only when their sizes
    // change, zeroed always; the conditioning restarts.
    void prepare(float sampleRate, float seconds);
    // Zeroes the rings and the conditioning, keeping every size.
    void reset();
    void push(float left, float right);

    float* full() { return fullRing.data.get(); }
    float* decimated() { return decimatedRing.data.get(); }
    std::int32_t fullCapacity() const { return capacity; }
    std::int32_t decimatedCapacity() const { return decimatedCapacityValue; }
    std::int32_t fullWrite() const { return write; }
    std::int32_t decimatedWrite() const { return decimatedWriteIndex; }

private:
    DelayBuffer fullRing;
    DelayBuffer decimatedRing;
    std::int32_t capacity = 0;
    std::int32_t decimatedCapacityValue = 0;
    std::int32_t write = 0;
    std::int32_t decimatedWriteIndex = 0;
    float highPass[2] = {};
    float lowPass[2] = {};
    float accumulator = 0.0f;
    int filled = 0;
    float highPassCoefficient = 0.0f;
    float lowPassCoefficient = 0.0f;
};

} // namespace Ysk::Z5M
