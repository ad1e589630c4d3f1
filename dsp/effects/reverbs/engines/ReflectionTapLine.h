#pragma once
// One channel of the early-reflection engines: a delay ring read at a through tap (pre-delay
// plus reverb delay) and eight weighted reflection taps. Held by value by its engine; sized on
// the engine's preparation, processed on the owner's audio thread without allocating.

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class ReflectionTapLine {
public:
    static constexpr int kTaps = 8;

    ReflectionTapLine() = default;
    ReflectionTapLine(const ReflectionTapLine&) = delete;
    ReflectionTapLine& operator=(const ReflectionTapLine&) = delete;

    // Ring of `length` positions (at least 1); storage of length + 1 floats reallocated only
    // when that size changes; zeroed.
    void setLength(int length);
    // Zeroes the ring, the write index and the reflection sum.
    void clear();
    // Delays held to 0 .. length − 1; they take effect at commit.
    void setBaseDelay(int samples);
    void setThroughOffset(int samples);
    void setTaps(const int offsets[kTaps], const float gains[kTaps], bool active);
    // Puts the prepared positions, gains and active flag in force.
    void commit();

    // Writes x and answers the through tap; the reflections' sum is left in getTapSum.
    float process(float x)
    {
        ring[writeIndex] = x;
        const float out = ring[wrapped(readPositions[0])];
        float sum = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            sum += gains[k] * ring[wrapped(readPositions[k + 1])];
        tapSum = sum;
        step();
        return out;
    }
    // The plain path: the through tap only.
    float processThrough(float x)
    {
        ring[writeIndex] = x;
        const float out = ring[wrapped(readPositions[0])];
        step();
        return out;
    }

    float getTapSum() const { return tapSum; }
    bool isActive() const { return active; }
    int getLength() const { return length; }
    int getReadPosition(int k) const { return readPositions[k]; }
    float getGain(int k) const { return gains[k]; }
    std::int64_t getAllocatedSize() const { return allocated; }

private:
    int wrapped(int position) const
    {
        const int r = writeIndex + position;
        return r >= length ? r - length : r;
    }
    void step() { writeIndex = writeIndex == 0 ? lastIndex : writeIndex - 1; }
    int heldDelay(int samples) const;

    int baseDelay = 0;
    int throughOffset = 0;
    int tapOffsets[kTaps] = {};
    float pendingGains[kTaps] = {};
    bool active = false;
    bool pendingActive = false;
    int readPositions[kTaps + 1] = {};
    float tapSum = 0.0f;
    float gains[kTaps] = {};
    float* ring = nullptr;
    int length = 0;
    int lastIndex = 0;
    int writeIndex = 0;
    std::unique_ptr<float[]> storage;
    std::int64_t allocated = 0;
};

} // namespace Ysk::Z5M
