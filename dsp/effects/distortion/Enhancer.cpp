/*
 * Mixes three parallel paths onto the dry stereo input and scales the sum by an output gain.
 * setParameter turns stored values into gain targets and filter coefficients, and process glides
 * the gains towards those targets frame by frame. The high corner takes another route:
 * setParameter stores it and bumps a counter, and process calls updateHighFrequency when the
 * counter has moved. prepare has to run first, because it clears the filter memory, applies the
 * stored values at the current rate and puts the gains on their targets.
 */
#include "dsp/effects/distortion/Enhancer.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace EnhancerHelpers {

// Base and ratio have to agree with the limits in lowFreqType and highFreqType: 40 * 16 = 640 Hz
// and 1000 * 10 = 10000 Hz. Changed here alone, the displayed frequency would no longer match the
// filter.
constexpr float kLowBase = 40.0f;
constexpr float kLowRatio = 16.0f;
constexpr float kHighBase = 1000.0f;
constexpr float kHighRatio = 10.0f;
constexpr float kLowBoostScale = 2.0f;
constexpr float kHighLiftScale = 0.75f;
constexpr float kHarmonicScale = 2.0f;
constexpr float kLowDip = 0.15f;

const vqParameterTypeFloat* gainType()
{
    static const vqParameterTypeFloat type("dB", "%.1f", 0.0f, 12.0f);
    return &type;
}

const vqParameterTypeExp* lowFreqType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 40.0f, 640.0f);
    return &type;
}

const vqParameterTypeExp* highFreqType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 1000.0f, 10000.0f);
    return &type;
}

const vqParameterTypeString* phaseType()
{
    static const vqParameterTypeString type("+|-", -1);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    // The rows stand in the order of Enhancer::Parameter, whose values index them.
    static const auto table = parameterTable<Enhancer::kNumParameters>({
        param("LowGain").named("Low Gain").type(gainType()),
        param("LowFreq").named("Low Freq").type(lowFreqType()).byDefault(0.5f),
        param("HighGain").named("High Gain").type(gainType()),
        param("HighFreq").named("High Freq").type(highFreqType()).byDefault(0.5f),
        param("Harmonics").type(gainType()),
        param("HarmPhase").named("Harm. Phase").type(phaseType()),
        param("Output").type(Z5Effect::typeLevel()).byDefault(1.0f),
    });
    return table.data();
}

// The high band of one crossover step, in the filter's own precision.
inline double highOutput(CrossoverFilter& filter, double x)
{
    double low = 0.0;
    double high = 0.0;
    filter.processBands(x, low, high);
    return high;
}

} // namespace EnhancerHelpers

Enhancer::Enhancer(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(EnhancerHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void Enhancer::updateHighFrequency()
{
    // The crossover takes a fraction of Nyquist and the one-pole a fraction of the sample rate,
    // hence the doubling: 4800 Hz at a rate of 48000 is 0.1 here and 0.2 for the filters.
    for (CrossoverFilter& filter : back)
        filter.setFrequency(2.0f * highFraction);
    highCoefficient = onePoleCoefficient(highFraction);
    highInputFactor = 2.16f - 0.9f * highCoefficient * highCoefficient;
}

void Enhancer::setParameter(int index, float value)
{
    using namespace EnhancerHelpers;
    Z5Effect::setParameter(index, value);
    const float v = index >= 0 && index < numTotal ? values[index] : value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kLowGain:
        lowGainTarget = kLowBoostScale * v * v;
        break;
    case kLowFreq:
        // The middle position gives 40 * 16^0.5 = 160 Hz.
        lowCoefficient = onePoleCoefficient(kLowBase * std::pow(kLowRatio, v) / rate);
        break;
    case kHighGain:
        highGainTarget = kHighLiftScale * v * v;
        break;
    case kHighFreq:
        highFraction = kHighBase * std::pow(kHighRatio, v) / rate;
        // The counter defers the retuning to process, so the coefficients stay fixed within a
        // block.
        ++highChanges;
        break;
    case kHarmonics:
    case kHarmPhase: {
        const float h = values[kHarmonics];
        // Either knob recomputes the gain from both stored values, so their order of arrival
        // doesn't matter. Full Harmonics gives 2 * 1 * 2 = 4, or -4 once the phase value reaches
        // 0.5.
        harmonicsTarget = kHarmonicScale * h * h * (values[kHarmPhase] < 0.5f ? 2.0f : -2.0f);
        break;
    }
    case kOutput:
        outputTarget = v * v;
        break;
    default:
        break;
    }
    dirty = true;
}

bool Enhancer::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    for (int c = 0; c < 2; ++c) {
        split[c] = CrossoverFilter();
        back[c] = CrossoverFilter();
        split[c].setFrequency(kSplitHz / rate);
        highBand[c] = highLow[c] = 0.0f;
    }
    lowState1 = lowState2 = 0.0f;
    applyStoredValues(numVisible);
    updateHighFrequency();
    // updateHighFrequency has just run, so the counters are levelled to spare the first block a
    // second update.
    highChanges = highApplied = 0;
    lowGain = lowGainTarget;
    highGain = highGainTarget;
    harmonics = harmonicsTarget;
    output = outputTarget;
    dirty = false;
    prepared = true;
    return true;
}

void Enhancer::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace EnhancerHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // The gains may jump because this block isn't rendered. A pending High Freq change
        // survives the skip, since the counters still differ at the next rendered block.
        lowGain = lowGainTarget;
        highGain = highGainTarget;
        harmonics = harmonicsTarget;
        output = outputTarget;
        dirty = false;
        return;
    }
    if (highChanges != highApplied) {
        highApplied = highChanges;
        updateHighFrequency();
    }
    float lowStep = 0.0f, highStep = 0.0f, harmonicsStep = 0.0f, outputStep = 0.0f;
    bool gliding = false;
    if (dirty) {
        const float ramp = Frame::blockRamp(rampStep, numFrames);
        lowStep = Frame::rampStep(lowGain, lowGainTarget, ramp);
        highStep = Frame::rampStep(highGain, highGainTarget, ramp);
        harmonicsStep = Frame::rampStep(harmonics, harmonicsTarget, ramp);
        outputStep = Frame::rampStep(output, outputTarget, ramp);
        gliding = lowStep != 0.0f || highStep != 0.0f || harmonicsStep != 0.0f || outputStep != 0.0f;
        // Stays set until the four steps are zero, so a glide that needs several blocks gets a
        // fresh slope in each.
        dirty = gliding;
    }
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (gliding) {
            lowGain += lowStep;
            highGain += highStep;
            harmonics += harmonicsStep;
            output += outputStep;
        }
        // Both inputs are copied before either output is written, so in and out may share buffers.
        const float x[2] = { in[0][i] + Frame::kDenormalOffset, in[1][i] + Frame::kDenormalOffset };
        onePoleStep(lowState1, lowCoefficient, (x[0] + x[1]) * lowGain);
        onePoleStep(lowState2, lowCoefficient, lowState1);
        const float low = lowState2 - kLowDip * lowState1;
        for (int c = 0; c < 2; ++c) {
            const double e = highOutput(split[c], x[c]);
            // Half-wave rectifier: positive samples are scaled by the signed gain, and the others
            // become the tiny offset instead of zero.
            const double g = e > Frame::kDenormalOffset ? e * harmonics : Frame::kDenormalOffset;
            const auto m = static_cast<float>(highOutput(back[c], g));
            const float t = (x[c] * highInputFactor - highBand[c]) * highInputFactor - highLow[c];
            // The band state moves before highLow and high read it; another order would change the
            // response.
            highBand[c] += highCoefficient * t;
            highLow[c] += highCoefficient * highBand[c];
            const float high = t - highBand[c];
            out[c][i] = output * (x[c] + low + highGain * high + m);
        }
    }
}

} // namespace Ysk::Z5M
