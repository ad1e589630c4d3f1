/*
 * Keeps six one-pole stages on one shared gain and sets the feedback scales of four of them from
 * the cutoff and resonance. Both paths through setFilterParams and copyCoefficientsFrom end in
 * applyStageCoefficients, which rebuilds the stage values from k, alpha and g.
 */
#include "dsp/filters/VAKorg35Filter.h"

namespace Ruvaze {

bool VAKorg35Filter::reset(double rate)
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    for (VA1Filter* stage : { &inputLowPass, &lowPass, &feedbackHighPass, &inputHighPass, &highPass, &feedbackLowPass })
        stage->reset(rate);
    outputs.clear();
    return true;
}

bool VAKorg35Filter::update()
{
    g = Detail::prewarpedGain(cutoff, halfSamplePeriod);
    alpha = g / (1.0 + g);
    // The divisor is 1 − k · alpha · (1 − alpha). For alpha between 0 and 1 the product alpha · (1
    // − alpha) peaks at 0.25, so the divisor stays positive while k is below 4.
    alpha0 = 1.0 / (1.0 - k * alpha + k * alpha * alpha);
    applyStageCoefficients();
    return true;
}

void VAKorg35Filter::applyStageCoefficients()
{
    for (VA1Filter* stage : { &inputLowPass, &lowPass, &feedbackHighPass, &inputHighPass, &highPass, &feedbackLowPass })
        stage->alpha = alpha;
    // This scale contains k, so a resonance change must reach the stages too.
    lowPass.feedbackScale = k * (1.0 - alpha) / (1.0 + g);
    feedbackHighPass.feedbackScale = -1.0 / (1.0 + g);
    highPass.feedbackScale = -alpha / (1.0 + g);
    feedbackLowPass.feedbackScale = 1.0 / (1.0 + g);
}

void VAKorg35Filter::setFilterParams(const KernelParams& params)
{
    const double newK = feedbackForResonance(params.resonance);
    // `!=` is true when either side is NaN, so a NaN always recomputes.
    if (params.cutoff != cutoff || newK != k) {
        cutoff = params.cutoff;
        k = newK;
        update();
    }
}

void VAKorg35Filter::copyCoefficientsFrom(const VAKorg35Filter& other)
{
    cutoff = other.cutoff;
    k = other.k;
    alpha = other.alpha;
    alpha0 = other.alpha0;
    g = other.g;
    applyStageCoefficients();
}

} // namespace Ruvaze
