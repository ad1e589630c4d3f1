#pragma once
// The two angles of a knob's value arc, in degrees from twelve o'clock,
// counter-clockwise positive. Held by value in every knob; UI thread.

namespace Vudarar {

class KnobArcData {
public:
    static constexpr float kInitialStartAngle = 210.0f;
    static constexpr float kInitialEndAngle = 150.0f;

    virtual ~KnobArcData() = default;

    float startAngle = kInitialStartAngle;
    float endAngle = kInitialEndAngle;
};

} // namespace Vudarar
