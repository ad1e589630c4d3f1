/*
 * Computes the coefficients of a four-stage diode ladder and hands them to its plain and matched
 * chains. A changed cutoff or resonance leads to update, which solves the stage gains, fills one
 * record per stage and copies the records into both chains. The stages run on their own copies, so
 * a changed record has no effect until applyStageCoefficients runs.
 */
#include "dsp/filters/VADiodeFilter.h"

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Ruvaze {

bool VADiodeSubFilter::reset(double rate)
{
    sampleRate = rate;
    halfSamplePeriod = 1.0 / (2.0 * rate);
    outputs.clear();
    z = 0.0;
    feedbackInput = 0.0;
    return true;
}

bool VADiodeSubFilter::update()
{
    const double g = Detail::prewarpedGain(cutoff, halfSamplePeriod);
    c.alpha = g / (1.0 + g);
    return true;
}

void VADiodeSubFilter::setFilterParams(const KernelParams& params)
{
    // `!=` is true when either side is NaN, so a NaN always recomputes.
    if (params.cutoff != cutoff) {
        cutoff = params.cutoff;
        update();
    }
}

VADiodeFilter::VADiodeFilter()
{
    records[0].a0 = kFirstStageGain;
    for (int i = 1; i < kStages; ++i)
        records[i].a0 = kLaterStageGain;
    // The last stage takes no feedback input and none of its own output.
    records[3].delta = 0.0;
    records[3].epsilon = 0.0;
    // Gives the stages their pre-gains before the first update; alpha is still 0 then.
    applyStageCoefficients();
}

// Clears state but keeps the coefficients. After a rate change update must be called, because
// setFilterParams skips it when cutoff and resonance are unchanged.
bool VADiodeFilter::reset(double rate)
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

bool VADiodeFilter::update()
{
    const double g = Detail::prewarpedGain(cutoff, halfSamplePeriod);
    const double h = 0.5 * g;
    const double onePlusG = 1.0 + g;
    // Solved from the last stage back, since each stage is loaded by the one after it. For g = 1:
    // g4 = 0.25, g3 = 0.267, g2 = 0.268, g1 = 0.577.
    const double g4 = h / onePlusG;
    const double d3 = onePlusG - h * g4;
    const double g3 = h / d3;
    const double d2 = onePlusG - h * g3;
    const double g2 = h / d2;
    const double d1 = onePlusG - g * g2;
    const double g1 = g / d1;

    gammaTotal = g1 * g2 * g3 * g4;
    // Resolves the feedback within the same sample: for g = 1 and k = 17, gammaTotal is about
    // 0.0103 and alpha0 about 0.85.
    alpha0 = 1.0 / (1.0 + k * gammaTotal);
    // Each weight is the product of the gains of the stages that follow.
    weights[0] = g2 * g3 * g4;
    weights[1] = g3 * g4;
    weights[2] = g4;

    const double omega = 2.0 * Ysk::Z5M::DspMath::kPiDouble * Detail::heldCutoff(cutoff) / sampleRate;
    matchedGain = kGainScale / (1.0 + std::pow(omega / kGainCorner, kGainExponent)) - kGainOffset;

    const double alpha = g / onePlusG;
    for (DiodeStageCoefficients& record : records)
        record.alpha = alpha;
    records[0].beta = 1.0 / d1;
    records[1].beta = 1.0 / d2;
    records[2].beta = 1.0 / d3;
    records[3].beta = 1.0 / onePlusG;
    records[0].gamma = 1.0 + g1 * g2;
    records[1].gamma = 1.0 + g2 * g3;
    records[2].gamma = 1.0 + g3 * g4;
    records[3].gamma = 1.0;
    // The last record keeps its zero delta and epsilon from the constructor.
    records[0].delta = g;
    records[1].delta = h;
    records[2].delta = h;
    records[0].epsilon = g2;
    records[1].epsilon = g3;
    records[2].epsilon = g4;
    applyStageCoefficients();
    return true;
}

void VADiodeFilter::applyStageCoefficients()
{
    for (int i = 0; i < kStages; ++i) {
        stages[i].c = records[i];
        matched[i].c = records[i];
    }
}

void VADiodeFilter::setFilterParams(const KernelParams& params)
{
    const double newK = feedbackForResonance(params.resonance);
    // `!=` is true when either side is NaN, so a NaN always recomputes.
    if (params.cutoff != cutoff || newK != k) {
        cutoff = params.cutoff;
        k = newK;
        update();
    }
    // No coefficient depends on these two, so they need no update.
    matchedOutputs = params.matchedOutputs;
    passbandCompensation = params.passbandCompensation;
}

// Filter states and rate stay as they are; the gains suit the rate of the source.
void VADiodeFilter::copyCoefficientsFrom(const VADiodeFilter& other)
{
    cutoff = other.cutoff;
    matchedOutputs = other.matchedOutputs;
    alpha0 = other.alpha0;
    gammaTotal = other.gammaTotal;
    weights = other.weights;
    records = other.records;
    passbandCompensation = other.passbandCompensation;
    matchedGain = other.matchedGain;
    k = other.k;
    applyStageCoefficients();
}

} // namespace Ruvaze
