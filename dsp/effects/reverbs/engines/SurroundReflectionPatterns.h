#pragma once
// The room patterns of the five-channel early reflections: [room − 1][channel], rooms "Booth"
// .. "Small Church". Generated data (see make_surround_reflection_patterns.py); read-only.

#include "dsp/effects/reverbs/engines/ReflectionEngineBase.h"

namespace Ysk::Z5M {

extern const ReflectionPatternRow kSurroundReflectionPatterns[15][5];

} // namespace Ysk::Z5M
