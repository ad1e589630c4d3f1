#pragma once
// The value types of the OB synth's table that its engine reads back (rates, times, cutoff,
// division list). Built once by the table's file; any thread may read them.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

namespace Ysk::Z5M::OBSynthTypes {

extern const vqParameterInterpolated<vqParameterTypeExp> kCut;
extern const vqParameterInterpolated<vqParameterTypeVariableExp> kRate;
extern const vqParameterTypeString kDiv;
extern const vqParameterTypeSquared kSq5s;
extern const vqParameterTypeSquared kMs500;
extern const vqParameterInterpolated<vqParameterTypeVariableExp> kAtk;

} // namespace Ysk::Z5M::OBSynthTypes
