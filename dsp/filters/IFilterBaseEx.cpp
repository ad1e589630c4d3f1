#include "dsp/filters/IFilterBaseEx.h"

#include <cmath>

namespace Ruvaze::Detail {

double prewarpedGain(double cutoff, double halfSamplePeriod)
{
    return std::tan(2.0 * kPi * heldCutoff(cutoff) * halfSamplePeriod);
}

} // namespace Ruvaze::Detail
