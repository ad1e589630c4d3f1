#pragma once
// The two-channel direct form I section (0 left, 1 right) of the library's effects.
// Plain value, run on the owner's audio thread.

#include "dsp/filters/sections/BiquadDF1.h"

namespace Ysk::Z5M {

using StereoBiquadDF1 = BiquadDF1<2>;

} // namespace Ysk::Z5M
