#pragma once
// A descriptor table built by the static initialiser of its own translation unit, pointing
// at the effect base's shared types, as a library module's table does.

#include "dsp/base/parameters/vqParameterType.h"

namespace Felu::Test {

extern const Ysk::Z5M::vqParameterInfo sharedTypeTable[4];

} // namespace Felu::Test
