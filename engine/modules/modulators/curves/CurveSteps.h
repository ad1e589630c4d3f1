#pragma once
// The free-draw curve's 512 steps and their editing operations. Editing runs on
// the UI thread; playback reads the steps on the audio thread. Each step is one
// relaxed-atomic float in an array that is never reallocated, so a reader sees
// every step before or after an edit (a whole-curve edit may show half done).

#include "framework/voices/SharedRandom.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace Vor {

class CurveSteps {
public:
    static constexpr std::size_t kCount = 512;
    static constexpr std::size_t kMask = kCount - 1;
    static constexpr float kLastIndex = static_cast<float>(kCount - 1);
    static constexpr int kSmoothPasses = 16;
    static constexpr float kNormalizeStartLow = 1e11f;

    CurveSteps();

    // Out of range: reading gives 0, writing is ignored.
    float get(std::ptrdiff_t index) const;
    void set(std::ptrdiff_t index, float value);

    // The circular curve at a position in steps (step 511 is followed by step 0),
    // linear between neighbours. A negative or non-finite position reads at 0. Audio thread
    // or UI thread; allocates nothing.
    float interpolate(float position) const;

    void clear();
    // Sixteen circular passes of (2 s[i] + s[i − 1] + s[i + 1]) / 4; allocates its scratch.
    void smooth();
    // Stretches the steps to 0 … 1; a flat curve stays.
    void normalize();
    // Adds the curve at twice the speed, lifted by 1 and scaled by amount / 2, then normalizes.
    void fractalize(float amount);

    // One draw of `random` per step, bits 16 … 31 of its state over 65536, then normalize.
    void randomize(Vudarar::SharedRandom& random);

    // Drawing with the pointer at x in 0 … 1 (held there; NaN is ignored) and height y.
    void drawStart(float x, float y);
    // Fills the line from the last drawn point step by step, each value held to 0 … 1.
    void drawMove(float x, float y);

private:
    static bool nearestStep(float x, std::ptrdiff_t& index);

    std::array<std::atomic<float>, kCount> steps;
    std::ptrdiff_t lastIndex = 0;
    float lastValue = 0.0f;
};

} // namespace Vor
