/*
 * Holds only a compile-time check pinning the red colour's index.
 */
#include "dsp/oscillators/NoiseSource.h"

namespace Vudarar::Dsp {

static_assert(NoiseSource::kRed == 2, "colour 2 is the red (brown) noise every module shows");

} // namespace Vudarar::Dsp
