#pragma once
// The start-phase value type of the analogue oscillators: 0..0.99 shown in degrees over
// 0..360, anything above 0.99 shown as "Random". Immutable; any thread.

#include "dsp/base/parameters/vqContinuousTypes.h"

namespace Ysk::Z5M {

class vqParameterTypePhase : public vqParameterTypeFloat {
public:
    // Values above this draw a random phase at each note start.
    static constexpr float kRandomAbove = 0.99f;
    static constexpr float kDegreesPerValue = 360.0f * 1.010101f;

    vqParameterTypePhase() : vqParameterTypeFloat(nullptr, "%.2f", 0.0f, 1.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;

    // The one shared instance (built on first call, safe from any static initialiser).
    static const vqParameterTypePhase* instance();
};

} // namespace Ysk::Z5M
