#pragma once
// Five-channel early reflections and pre-delay of the surround reverb, each channel's
// reflections from its own input, from fifteen room patterns. Held by value by its module, which
// maps parameters onto the setters and runs it on its audio thread; nothing allocates there.

#include "dsp/effects/reverbs/engines/ReflectionEngineBase.h"

#include <cstdint>

namespace Ysk::Z5M {

class SurroundEarlyReflectionEngine : public ReflectionEngineBase<5> {
public:
    static constexpr int kRing = 24000; // positions at 48 kHz: 0.5 s

    SurroundEarlyReflectionEngine();

    // Sizes the five rings for rate (at least 32000) and restores every default.
    void setSampleRate(float rate);
    // The channels become their through taps; r1..r5 receive the reflection sums while
    // reflectionsActive holds at the start of the block.
    void process(float* c1, float* c2, float* c3, float* c4, float* c5, float* r1, float* r2, float* r3, float* r4,
                 float* r5, std::int64_t n);
};

} // namespace Ysk::Z5M
