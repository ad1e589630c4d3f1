/*
 * Turns a normalised cutoff into the two gains the per-sample code uses, leaving the filter state
 * untouched.
 */
#include "dsp/filters/OnePoleLowpass.h"

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Vudarar::Dsp {

namespace {
}

void OnePoleLowpass::setNormalizedCutoff(float cycles)
{
    double c = static_cast<double>(cycles);
    // The negated comparison also sends a NaN cutoff to 0.
    if (c > kMaxNormalizedCutoff)
        c = kMaxNormalizedCutoff;
    else if (!(c > 0.0))
        c = 0.0;
    coefficient = static_cast<float>(std::tan(Ysk::Z5M::DspMath::kPiDouble * c));
    norm = 1.0f / (1.0f + coefficient);
}

} // namespace Vudarar::Dsp
