#pragma once
// The timing of a list's scroll animation: scrollbar values from `from` to `to`
// along an easing curve over a fixed time. Owned by the frame's animator; UI thread.

#include "ui/toolkit/views/Animator.h"

#include <cstdint>
#include <functional>

namespace Vudarar {

class AnimationEffect : public VSTGUI::Animation::ITimingFunction {
public:
    using Curve = std::function<float(float)>;

    AnimationEffect(float from, float to, Curve curve, std::uint32_t durationMs);

    // from + (to − from) × curve(min(1, ms ÷ duration)).
    float getPosition(std::uint32_t milliseconds) override;
    bool isDone(std::uint32_t milliseconds) override { return milliseconds >= durationMs; }

    // The ease-out curve 1 − 2^(−10 t), exactly 1 at t = 1.
    static float easeOut(float t);

    float from;
    float to;
    Curve curve;
    std::uint32_t durationMs;
};

} // namespace Vudarar
