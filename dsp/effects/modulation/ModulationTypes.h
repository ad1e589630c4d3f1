#pragma once
// Value types several modulation modules show: delay times in milliseconds on a squared
// scale and an LFO phase offset in degrees. Built on first use, read-only afterwards.

#include "dsp/base/parameters/vqContinuousTypes.h"

namespace Ysk::Z5M::ModulationTypes {

const vqParameterTypeSquared* delayTime24(); // 0..24 "%.2f" "ms"
const vqParameterTypeSquared* delayTime12(); // 0..12 "%.2f" "ms"
const vqParameterTypeFloat* degrees();       // -180..180 "%+.0f" "deg"

// Milliseconds of a squared delay type at v, in frames at `rate`.
inline float delayFrames(const vqParameterType& type, float v, float rate)
{
    return type.toPlain(v) * 0.001f * rate;
}

} // namespace Ysk::Z5M::ModulationTypes
