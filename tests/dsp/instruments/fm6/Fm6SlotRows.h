#pragma once

// The FM6 effect slots' rows as the tests address them: a slot's kind as its row value, and the
// row of a slot's module parameter.
#include "dsp/instruments/fm6/FM6.h"

namespace Felu::Test {

inline float fm6SlotKindValue(int kind)
{
    return static_cast<float>(kind) / static_cast<float>(Ysk::Z5M::FM6::Fm6EffectKinds::kCount - 1);
}

inline int fm6SlotParameterRow(int slot, int parameter)
{
    namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;
    return Fm6Row::kEffectParameters + Fm6Row::kEffectSlotRows * slot + parameter;
}

} // namespace Felu::Test
