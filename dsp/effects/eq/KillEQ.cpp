/*
 * Splits each channel into three bands and sums them again with one glided gain per band.
 * setParameter turns stored values into gain targets and split frequencies; process picks both up
 * at the start of a block, the splits through a generation counter and the gains through the
 * gliding flag. Kill switches, frequency offset and output level act by setting the parameters
 * that depend on them again. prepare recomputes everything for the new stream and jumps to the
 * targets without a glide.
 */
#include "dsp/effects/eq/KillEQ.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/eq/EqValueTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Types = EqValueTypes;

} // namespace

namespace KillEQHelpers {

constexpr float kKillThreshold = 0.5f;
constexpr float kOffsetSpan = 4.0f;  // FreqOffset 0..1 shifts the normalised frequency by −2..+2
constexpr float kOffsetCentre = 2.0f;
constexpr float kOutputBase = 0.4f;
constexpr float kOutputLaw = 4.6051698f;

// Rows must stand in the order of KillEQ::Parameter, because applySplit indexes this table with
// the parameter number.
const vqParameterInfo* killTable()
{
    static const auto table = parameterTable<KillEQ::kNumParameters>({
        param("Low").type(Types::killSwitch()),
        param("Mid").type(Types::killSwitch()),
        param("High").type(Types::killSwitch()),
        param("LowGain").named("Low Gain").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("LowFreq").named("Low Freq").type(Types::frequency50To800()).byDefault(0.5f),
        param("MidGain").named("Mid Gain").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("HighFreq").named("High Freq").type(Types::frequency500To8000()).byDefault(0.5f),
        param("HighGain").named("High Gain").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("FreqOffset").named("Freq Offset").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Output").type(Types::gain20()).byDefault(0.5001f),
    });
    return table.data();
}

// Accepts a band or its kill switch, as both enums start low, mid, high at 0. The gains need a
// lookup because frequency rows lie between them, at 3, 5 and 7.
int gainIndexOf(int band)
{
    return band == KillEQ::kLowBand ? KillEQ::kLowGain : band == KillEQ::kMidBand ? KillEQ::kMidGain : KillEQ::kHighGain;
}

} // namespace KillEQHelpers

KillEQ::KillEQ(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(KillEQHelpers::killTable(), kNumParameters, kNumParameters);
}

void KillEQ::applySplit(int index)
{
    using namespace KillEQHelpers;
    const float rate = getRateOrDefault();
    // An offset of 0.5 adds 4 × 0.5 − 2 = 0 and leaves the knob's own frequency.
    const float shifted = values[index] + kOffsetSpan * values[kFreqOffset] - kOffsetCentre;
    const float hz = killTable()[index].type->toPlain(shifted);
    // As a fraction of Nyquist: 800 Hz at 48000 Hz gives 2 × 800 / 48000 ≈ 0.033.
    const float split = std::min(kMaxSplit, 2.0f * hz / rate);
    (index == kLowFreq ? lowSplit : highSplit) = split;
    // Only marks the change; process moves the filters once per block, however many splits
    // changed.
    ++generation;
}

void KillEQ::applyBandGain(int index)
{
    using namespace KillEQHelpers;
    const int band = index == kLowGain ? kLowBand : index == kMidGain ? kMidBand : kHighBand;
    const float v = values[index];
    // A switch value of exactly 0.5 does not kill. With the level at 0.5 and outputFactor near 4,
    // the target is 4 × 0.25 = 1, unity gain.
    gains[band].target = values[band] > kKillThreshold ? 0.0f : outputFactor * v * v;
}

void KillEQ::setParameter(int index, float value)
{
    using namespace KillEQHelpers;
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    switch (index) {
    case kLow:
    case kMid:
    case kHigh:
        // The switch has no gain of its own: setting the band's level again recomputes the target
        // with the new switch value, which was stored above.
        setParameter(gainIndexOf(index), getParameter(gainIndexOf(index)));
        break;
    case kLowGain:
    case kMidGain:
    case kHighGain:
        applyBandGain(index);
        break;
    case kLowFreq:
    case kHighFreq:
        applySplit(index);
        break;
    case kFreqOffset:
        setParameter(kLowFreq, getParameter(kLowFreq));
        setParameter(kHighFreq, getParameter(kHighFreq));
        break;
    case kOutput:
        // Gives 0.4 at 0, about 4 at 0.5 and about 40 at 1. It must be updated before the loop,
        // since applyBandGain multiplies by it; until the first output value arrives it is 0 and
        // so are the targets.
        outputFactor = kOutputBase * std::exp(kOutputLaw * value);
        for (int band = 0; band < kBands; ++band)
            setParameter(gainIndexOf(band), getParameter(gainIndexOf(band)));
        break;
    default:
        break;
    }
    gliding = true;
}

void KillEQ::setSplitFrequencies()
{
    // Even entries take the high split and odd ones the low split; process relies on this when it
    // picks 2c and 2c + 1.
    splits[0].setFrequency(highSplit);
    splits[2].setFrequency(highSplit);
    splits[1].setFrequency(lowSplit);
    splits[3].setFrequency(lowSplit);
    for (CrossoverFilter& aligner : highBandAligners)
        aligner.setFrequency(lowSplit);
}

bool KillEQ::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Fresh filters drop the signal history of the previous stream.
    for (CrossoverFilter& split : splits)
        split = CrossoverFilter{};
    for (CrossoverFilter& aligner : highBandAligners)
        aligner = CrossoverFilter{};
    // The splits depend on the sample rate, so the stored values are applied before the filters
    // read them.
    applyStoredValues(kNumParameters);
    setSplitFrequencies();
    generation = appliedGeneration = 0;
    snapGlides(gains, kBands);
    gliding = false;
    return true;
}

void KillEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (silenceTailSkips(flags, numFrames)) {
        // With nothing audible to smooth, the gains jump to their targets and the next audible
        // block starts there.
        snapGlides(gains, kBands);
        gliding = false;
        return;
    }
    if (generation != appliedGeneration) {
        appliedGeneration = generation;
        setSplitFrequencies();
    }
    bool stepping = false;
    if (gliding) {
        gliding = beginGlides(gains, kBands, rampStep);
        stepping = gliding;
    }
    for (std::int64_t i = 0; i < numFrames; ++i) {
        // Both channels share the gains, so they advance once per frame, outside the channel loop;
        // inside it the glides would run twice as fast.
        if (stepping)
            advanceGlides(gains, kBands);
        for (int c = 0; c < 2; ++c) {
            CrossoverFilter& high = splits[2 * c];
            CrossoverFilter& low = splits[2 * c + 1];
            // The input sample is read before the output at the same place is written, so a
            // channel may be processed in place.
            const float x = in[c][offset + i];
            double rest = 0.0, highBand = 0.0, lowBand = 0.0, midBand = 0.0;
            high.processBands(static_cast<double>(x) + kInputOffset, rest, highBand);
            low.processBands(static_cast<float>(rest), lowBand, midBand);
            // The low split's bands sum to its first branch's allpass: the high band runs through
            // the same branch (the sum of the aligner's bands).
            double alignedLow = 0.0, alignedHigh = 0.0;
            highBandAligners[c].processBands(highBand, alignedLow, alignedHigh);
            highBand = alignedLow + alignedHigh;
            out[c][offset + i] = static_cast<float>(highBand) * gains[kHighBand].current +
                                 static_cast<float>(midBand) * gains[kMidBand].current +
                                 static_cast<float>(lowBand) * gains[kLowBand].current;
        }
    }
}

} // namespace Ysk::Z5M
