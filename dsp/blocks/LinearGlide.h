#pragma once
// A value that glides linearly towards its target within each block and lands on it once the
// step gets small. Held by value by the equalisers and dynamics modules that glide settings;
// used on their audio thread.

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

struct LinearGlide {
    // A block whose per-sample step is smaller than this lands on the target at once.
    static constexpr float kSnapStep = 1e-6f;

    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0f;

    // At a block start: the per-sample step that covers the distance left at rampStep (the
    // module's 0-to-1 ramp step); a step below kSnapStep snaps instead. Answers whether it moves.
    bool begin(float rampStep)
    {
        step = (target - current) * rampStep;
        if (std::fabs(step) < kSnapStep) {
            snap();
            return false;
        }
        return true;
    }
    // One sample further.
    void advance() { current += step; }
    void snap()
    {
        current = target;
        step = 0.0f;
    }
};

// Begins a block's glide of every value; answers whether any of them still moves.
inline bool beginGlides(LinearGlide* glides, int count, float rampStep)
{
    bool moving = false;
    for (int i = 0; i < count; ++i)
        moving = glides[i].begin(rampStep) || moving;
    return moving;
}

inline void advanceGlides(LinearGlide* glides, int count)
{
    for (int i = 0; i < count; ++i)
        glides[i].advance();
}

// For a value held as a plain float: the per-sample step of a block towards `target` at
// rampStep; a step below LinearGlide::kSnapStep lands `current` on the target and answers 0.
inline float glideStep(float& current, float target, float rampStep)
{
    const float step = (target - current) * rampStep;
    if (std::fabs(step) < LinearGlide::kSnapStep) {
        current = target;
        return 0.0f;
    }
    return step;
}

// One sample of such a glide; it stops at the target, so a step held over a long block does not
// run past it.
inline float glideToward(float current, float step, float target)
{
    const float next = current + step;
    return step > 0.0f ? std::min(next, target) : std::max(next, target);
}

inline void snapGlides(LinearGlide* glides, int count)
{
    for (int i = 0; i < count; ++i)
        glides[i].snap();
}

} // namespace Ysk::Z5M
