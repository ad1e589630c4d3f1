/*
 * Derives the gains of a four-stage ladder whose feedback is solved within the sample instead of
 * being delayed by one. setFilterParams calls update when cutoff or resonance changes, and update
 * passes the results to both chains. reset does not recompute them, so a new rate needs an update.
 */
#include "dsp/filters/VADizizFilter.h"

namespace Ruvaze {

bool VADizizFilter::reset(double rate)
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    for (int i = 0; i < kStages; ++i) {
        stages[i].reset(rate);
        matched[i].reset(rate);
    }
    outputs.clear();
    return true;
}

bool VADizizFilter::update()
{
    g = Detail::prewarpedGain(cutoff, halfSamplePeriod);
    alpha = g / (1.0 + g);
    const double alpha2 = alpha * alpha;
    // With g = 1 and k = 4, alpha is 0.5 and alpha0 is 1 / (1 + 4 × 0.0625) = 0.8.
    alpha0 = 1.0 / (1.0 + k * alpha2 * alpha2);
    const double scale = 1.0 / (1.0 + g);
    // A stage's state reaches the output through the later stages, gaining one factor alpha at
    // each.
    stageScales = { alpha2 * alpha * scale, alpha2 * scale, alpha * scale, scale };
    applyStageCoefficients();
    return true;
}

void VADizizFilter::applyStageCoefficients()
{
    for (int i = 0; i < kStages; ++i) {
        stages[i].alpha = alpha;
        matched[i].alpha = alpha;
        stages[i].feedbackScale = stageScales[i];
        matched[i].feedbackScale = stageScales[i];
    }
}

void VADizizFilter::setFilterParams(const KernelParams& params)
{
    const double newK = feedbackForResonance(params.resonance);
    // `!=` is true when either side is NaN, so a NaN always recomputes.
    if (params.cutoff != cutoff || newK != k) {
        cutoff = params.cutoff;
        k = newK;
        update();
    }
    matchedOutputs = params.matchedOutputs;
    passbandCompensation = params.passbandCompensation;
}

void VADizizFilter::copyCoefficientsFrom(const VADizizFilter& other)
{
    cutoff = other.cutoff;
    matchedOutputs = other.matchedOutputs;
    k = other.k;
    alpha = other.alpha;
    alpha0 = other.alpha0;
    passbandCompensation = other.passbandCompensation;
    g = other.g;
    stageScales = other.stageScales;
    applyStageCoefficients();
}

} // namespace Ruvaze
