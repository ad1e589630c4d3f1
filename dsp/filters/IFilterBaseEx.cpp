/*
 * Computes the tangent prewarp, by which a cutoff at a quarter of the rate gives 1.
 */
#include "dsp/filters/IFilterBaseEx.h"

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Ruvaze::Detail {

double prewarpedGain(double cutoff, double halfSamplePeriod)
{
    return std::tan(2.0 * Ysk::Z5M::DspMath::kPiDouble * heldCutoff(cutoff) * halfSamplePeriod);
}

} // namespace Ruvaze::Detail
