#include "dsp/filters/VA1Filter.h"

namespace Ruvaze {

bool VA1Filter::reset(double rate)
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    outputs.clear();
    z = 0.0;
    return true;
}

bool VA1Filter::update()
{
    const double g = Detail::prewarpedGain(cutoff, halfSamplePeriod);
    alpha = g / (1.0 + g);
    return true;
}

void VA1Filter::setFilterParams(const KernelParams& params)
{
    // `!=` is true when either side is NaN, so a NaN always recomputes.
    if (params.cutoff != cutoff) {
        cutoff = params.cutoff;
        update();
    }
}

void VA1Filter::copyCoefficientsFrom(const VA1Filter& other)
{
    cutoff = other.cutoff;
    alpha = other.alpha;
    feedbackScale = other.feedbackScale;
}

} // namespace Ruvaze
