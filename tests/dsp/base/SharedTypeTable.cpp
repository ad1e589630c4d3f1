/*
 * Fills four parameter rows by calling the shared type accessors, so those calls must work
 * whatever order translation units initialise in.
 */
#include "tests/dsp/base/SharedTypeTable.h"

#include "dsp/base/Z5Effect.h"

namespace Felu::Test {

using Ysk::Z5M::Z5Effect;

// Const alone would make this name local; the header's extern declaration gives it external
// linkage.
const Ysk::Z5M::vqParameterInfo sharedTypeTable[4] = {
    { "Level", "Level", Z5Effect::typeLevel(), nullptr, 0, 0, 1.0f, 0 },
    { "Active", "Active", Z5Effect::typeOutIn(), nullptr, 1, 0, 1.0f, 2 },
    { "LowCut", "Low Cut", Z5Effect::typeLowFreqSmooth(), nullptr, 2, 0, 0.0f, 0 },
    { "Rate", "Rate", Z5Effect::typeLfoRate(), nullptr, 3, 0, 0.5f, 0 },
};

} // namespace Felu::Test
