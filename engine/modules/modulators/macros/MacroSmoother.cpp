/*
 * Glides a value exponentially: setTarget fixes the goal and settle distance, and each tick
 * shrinks the remaining distance by the coefficient.
 */
#include "engine/modules/modulators/macros/MacroSmoother.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Vor {

namespace {

constexpr float kSecondsPerMs = 0.001f;

} // namespace

float MacroSmoother::coefficientFor(float timeMs, float ticksPerSecond)
{
    const float ticks = timeMs * kSecondsPerMs * ticksPerSecond;
    if (!(timeMs > 0.0f) || !(ticks > 0.0f) || !std::isfinite(ticks))
        return 0.0f;
    // 100 ms at 1000 ticks per second is 100 ticks, giving about 0.939; after those ticks
    // exp(-2π), about 0.0019, of the jump remains, just under kSettleFraction.
    return std::exp(-Ysk::Z5M::DspMath::kTwoPi / ticks);
}

void MacroSmoother::setTarget(float value)
{
    target = value;
    threshold = std::max(std::fabs(value - current) * kSettleFraction, kMinSettleDistance);
    settled = value == current;
    if (coefficient == 0.0f)
        output = value;
}

void MacroSmoother::tick()
{
    if (settled) {
        output = target;
        return;
    }
    const float next = target + (current - target) * coefficient;
    settled = threshold > std::fabs(target - next);
    current = settled ? target : (next + kDenormalGuard) - kDenormalGuard;
    // The settling tick still outputs next; the following one outputs the exact target.
    output = next;
}

void MacroSmoother::snap()
{
    current = target;
    settled = true;
    output = target;
}

} // namespace Vor
