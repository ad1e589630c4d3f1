#pragma once
// The 192 descriptors of the Z5Synth block and the value types they use, built once on first
// use and read-only afterwards (any thread). Instances copy them into their own table.

#include "dsp/base/parameters/vqParameterType.h"

namespace Ysk::Z5M::Z5SynthParameters {

// The block's descriptors, index 0..191 relative to the block's base.
const vqParameterInfo* blockTable();

const vqParameterType* typeTime();
const vqParameterType* typeTimeSync();
const vqParameterType* typeCurve();
const vqParameterType* typeReversedCurve();
// The destination list with the subclasses' "Detune".
const vqParameterType* typeDestinations();

} // namespace Ysk::Z5M::Z5SynthParameters
