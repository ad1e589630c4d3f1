#pragma once
// Stereo early reflections and pre-delay from fifteen built-in room patterns, each channel's
// reflections from its own input. Held by value by the stereo and algorithmic reverbs, which
// map parameters onto the setters and run it on their audio thread; nothing allocates there.

#include "dsp/effects/reverbs/engines/ReflectionEngineBase.h"

#include <cstdint>

namespace Ysk::Z5M {

class EarlyReflectionEngine : public ReflectionEngineBase<2> {
public:
    static constexpr int kShortRing = 24000; // positions at 48 kHz: 0.5 s
    static constexpr int kLongRing = 80000;  // 1.67 s, for sizes up to 5

    EarlyReflectionEngine();

    // Sizes the rings for rate (at least 32000), long ones when asked, and restores every default.
    void setSampleRate(float rate, bool longLines);
    // left and right become the through taps; the reflection buffers (which may be left and
    // right themselves) receive the reflection sums while reflectionsActive holds.
    void process(float* left, float* right, float* reflectionsLeft, float* reflectionsRight, std::int64_t n);

    // The pattern table: [room − 1][channel].
    static const ReflectionPatternRow (&patternTable())[kRooms][2];
};

} // namespace Ysk::Z5M
