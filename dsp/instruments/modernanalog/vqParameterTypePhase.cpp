/*
 * Writes a start phase as text; exactly 0.99 still reads 360 deg, since 0.99 times
 * kDegreesPerValue is 360, and only larger values read Random.
 */
#include "dsp/instruments/modernanalog/vqParameterTypePhase.h"

#include "dsp/base/parameters/ValueText.h"

namespace Ysk::Z5M {

void vqParameterTypePhase::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v > kRandomAbove) {
        ValueText::copy(out, capacity, "Random");
        return;
    }
    ValueText::writeFormatted(out, capacity, "%.0f deg", static_cast<double>(v * kDegreesPerValue));
}

const vqParameterTypePhase* vqParameterTypePhase::instance()
{
    static const vqParameterTypePhase type;
    return &type;
}

} // namespace Ysk::Z5M
