/*
 * Turns elapsed milliseconds into a value between two ends, shaped by an optional curve; without
 * one the movement is linear.
 */
#include "ui/widgets/lists/AnimationEffect.h"

#include <cmath>

namespace Vudarar {
namespace {

constexpr float kEaseOutSteepness = 10.0f;

} // namespace

AnimationEffect::AnimationEffect(float from, float to, Curve curve, std::uint32_t durationMs)
    : from(from), to(to), curve(std::move(curve)), durationMs(durationMs)
{
}

float AnimationEffect::getPosition(std::uint32_t milliseconds)
{
    // A zero duration counts as finished, which also avoids dividing by zero.
    const float t = durationMs == 0 || milliseconds >= durationMs
        ? 1.0f
        : static_cast<float>(milliseconds) / static_cast<float>(durationMs);
    const float c = curve ? curve(t) : t;
    return from + (to - from) * c;
}

float AnimationEffect::easeOut(float t)
{
    // The formula alone reaches only about 0.999 at t = 1.
    if (t >= 1.0f)
        return 1.0f;
    return 1.0f - std::exp2(-kEaseOutSteepness * t);
}

} // namespace Vudarar
