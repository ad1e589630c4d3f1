/*
 * Turns cutoff, resonance and sample rate into the coefficients that process() applies to the two
 * integrators. reset() clears the integrators but keeps the coefficients, so a new rate counts
 * only once update() has run.
 */
#include "dsp/filters/VASVFilter.h"

namespace Ruvaze {

bool VASVFilter::reset(double rate)
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    outputs.clear();
    s1 = 0.0;
    s2 = 0.0;
    return true;
}

bool VASVFilter::update()
{
    g = Detail::prewarpedGain(cutoff, halfSamplePeriod);
    const double d = 1.0 / q;
    alpha0 = 1.0 / (1.0 + d * g + g * g);
    // Above the threshold the 1/q damping leaves the s1 feedback, while alpha0 keeps it in its
    // denominator.
    rho = q > kSelfOscillationQ ? g : d + g;
    const double ratio = 0.5 * sampleRate / Detail::heldCutoff(cutoff);
    sigma = 1.0 / (g * ratio * ratio);
    return true;
}

void VASVFilter::setFilterParams(const KernelParams& params)
{
    saturate = params.saturate;
    const double newQ = qForResonance(params.resonance);
    // `!=` is true when either side is NaN, so a NaN always recomputes.
    if (params.cutoff != cutoff || newQ != q) {
        cutoff = params.cutoff;
        q = newQ;
        update();
    }
}

void VASVFilter::copyCoefficientsFrom(const VASVFilter& other)
{
    cutoff = other.cutoff;
    q = other.q;
    saturate = other.saturate;
    g = other.g;
    rho = other.rho;
    sigma = other.sigma;
    alpha0 = other.alpha0;
}

} // namespace Ruvaze
