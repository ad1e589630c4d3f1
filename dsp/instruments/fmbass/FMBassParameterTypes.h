#pragma once
// The FM bass's two value types of its own: an exponential time range warped flat around its
// middle and steep at both ends, and a decay time whose ends read "Transient" and "Inf". Built
// once as statics and read-only afterwards; any thread.

#include "dsp/base/parameters/vqContinuousTypes.h"

namespace Ysk::Z5M {

// The exponential mapping of (w × |w| + 1) / 2 with w = 2v − 1.
class vqParameterTypeWarpedExp : public vqParameterTypeExp {
public:
    using vqParameterTypeExp::vqParameterTypeExp;
    float toPlain(float v) const override;
    // The warped position (0..1) of a normalised value.
    static float warp(float v);
};

// An exponential decay time with "Transient" below kTransientBelow and "Inf" above kInfiniteAbove.
class vqParameterTypeShapeDec : public vqParameterTypeExp {
public:
    static constexpr float kTransientBelow = 0.005f;
    static constexpr float kInfiniteAbove = 0.995f;

    using vqParameterTypeExp::vqParameterTypeExp;
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
};

} // namespace Ysk::Z5M
