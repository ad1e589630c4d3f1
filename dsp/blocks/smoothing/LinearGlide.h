#pragma once
// A value that glides linearly towards its target within each block and lands on it once the
// step gets small: the one block ramp and snap rule of the library's modules and voices. Held by
// value by its owner; used on the owner's audio thread.

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

struct LinearGlide {
    // A block whose per-sample step is smaller than this lands on the target at once.
    static constexpr float kSnapStep = 1e-6f;

    // The snap rule: a step below kSnapStep, or one too small to change `from` at all (a delay of
    // hundreds of frames), lands on the target, so that every glide ends.
    static bool lands(float from, float by) { return std::fabs(by) < kSnapStep || from + by == from; }

    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0f;

    // At a block start: the per-sample step that covers the distance left at rampStep (the
    // module's 0-to-1 ramp step); a step that lands snaps instead. Answers whether it moves.
    bool begin(float rampStep)
    {
        step = (target - current) * rampStep;
        if (lands(current, step)) {
            snap();
            return false;
        }
        return true;
    }
    // A new target and the block's glide towards it (begin).
    bool aim(float to, float rampStep)
    {
        target = to;
        return begin(rampStep);
    }
    // One sample further.
    void advance() { current += step; }
    // One sample further; the value reached.
    float next()
    {
        current += step;
        return current;
    }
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
// rampStep (times `share`, for a value that glides slower); a step that lands puts `current`
// on the target and answers 0.
inline float glideStep(float& current, float target, float rampStep, float share = 1.0f)
{
    const float step = (target - current) * rampStep * share;
    if (LinearGlide::lands(current, step)) {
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
