/*
 * Lowers stereo frames whose level falls below a threshold. setParameter turns positions from 0 to
 * 1 into glide targets and coefficients; prepare applies the stored values again and snaps the
 * glides, so that the first block starts settled. process follows the louder channel with one
 * envelope, computes one gain from it and applies that gain to both channels, which keeps the
 * stereo balance. The glides, the envelope and the smoothed output gain carry over from block to
 * block.
 */
#include "dsp/effects/dynamics/Expander.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/DynamicsLaws.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace ExpanderHelpers {

// Position v maps to -40 + 40 v dB, so the default 0.5 gives -20 dB, a gain of 0.1.
constexpr float kThresholdFloorDb = -40.0f;
constexpr float kThresholdSpanDb = 40.0f;
constexpr float kRangeSpanDb = 40.0f;
constexpr float kExponentScale = 10.0f;
constexpr float kDetectorOffset = 1e-6f;
// Above zero, because the gain law takes the logarithm of the envelope.
constexpr float kEnvelopeStart = 1e-8f;
constexpr const char* kRatioPrefix = "1:";


const vqParameterTypeFloat* typeRange()
{
    static const vqParameterTypeFloat type("dB", "%.1f", 0.0f, 40.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    // Rows stand in the order of Expander::Parameter, so a new parameter needs its enum value, its
    // row and kNumParameters changed together.
    static const auto table = parameterTable<Expander::kNumParameters>({
        param("Threshold").type(Z5Effect::typeFloat()).byDefault(0.5f),
        param("Ratio").type(Expander::typeRatio()).byDefault(0.505f),
        param("Range").type(typeRange()).byDefault(0.5f),
        param("Attack").type(Compressor::typeAttack()).byDefault(0.25f),
        param("Release").type(Compressor::typeRelease()).byDefault(0.25f),
        param("Output").type(Compressor::typeOutputGain()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace ExpanderHelpers

Expander::vqParameterTypeExpanderRatio::vqParameterTypeExpanderRatio()
    : vqParameterTypeFloat(nullptr, "1:%.1f", 1.0f, 100.0f)
{
}

void Expander::vqParameterTypeExpanderRatio::formatValue(char* out, std::size_t capacity, float v) const
{
    // At 0.906 the ratio is about 9.7, so ratios that round to 10 or more lose their decimal:
    // 0.505 shows 1:2.0 and 0.95 shows 1:17.
    ValueText::writeFormatted(out, capacity, v > kWholeAbove ? "1:%.0f" : format,
                              static_cast<double>(DynamicsLaws::ratio(v)));
}

float Expander::vqParameterTypeExpanderRatio::parseValue(const char* text, float current) const
{
    using namespace ExpanderHelpers;
    // A null text skips the prefix test. "1:2" and "2" both end as ratio 2, which is position
    // 0.505.
    if (text != nullptr && std::strncmp(text, kRatioPrefix, std::strlen(kRatioPrefix)) == 0)
        text += std::strlen(kRatioPrefix);
    return Compressor::vqParameterTypeCompressorRatio::fromRatio(parseWithDefault(text, current));
}

const Expander::vqParameterTypeExpanderRatio* Expander::typeRatio()
{
    static const vqParameterTypeExpanderRatio type;
    return &type;
}

Expander::Expander(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(ExpanderHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void Expander::setParameter(int index, float value)
{
    using namespace ExpanderHelpers;
    // The base class goes first because kRange below reads values[] rather than the argument.
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kThreshold:
        threshold.target = DspMath::decibelsToGain(kThresholdFloorDb + kThresholdSpanDb * v);
        break;
    case kRatio:
        // The default 0.505 gives an exponent of 2.55: an envelope at half the threshold then gets
        // 0.5 to the power 2.55, a gain of about 0.17 or -15.4 dB.
        exponent.target = kExponentScale * v * v;
        break;
    case kRange:
        rangeFloor.target = DspMath::decibelsToGain(-kRangeSpanDb * values[kRange]);
        break;
    case kAttack:
        attackCoef = DynamicsLaws::attackCoefficient(v, invSampleRate);
        break;
    case kRelease:
        releaseCoef = DynamicsLaws::releaseCoefficient(v, invSampleRate);
        break;
    case kOutput:
        outputGain = DynamicsLaws::outputGain(v);
        break;
    default:
        break;
    }
}

void Expander::snapGlides()
{
    threshold.snap();
    exponent.snap();
    rangeFloor.snap();
}

bool Expander::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // The time coefficients use invSampleRate, so the stored values are applied after the base
    // class has prepared; the steps below then copy the results.
    applyStoredValues(numTotal);
    envelope = ExpanderHelpers::kEnvelopeStart;
    outputGainSmoothed = outputGain;
    meters.reset();
    snapGlides();
    return true;
}

void Expander::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // A skipped block puts the detector back to rest and lets changed settings land at once, so
    // they do not glide when sound returns.
    if (silenceTailSkips(flags, numFrames)) {
        envelope = ExpanderHelpers::kEnvelopeStart;
        meters.reset();
        snapGlides();
        return;
    }
    threshold.begin(rampStep);
    exponent.begin(rampStep);
    rangeFloor.begin(rampStep);
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        threshold.advance();
        exponent.advance();
        rangeFloor.advance();
        const float left = inLeft[i];
        const float right = inRight[i];
        meters.offerInput(left, right);
        // The offset keeps a silent input at 1e-6, so the envelope decays towards a small positive
        // value instead of zero.
        const float d = std::max(std::fabs(right), std::fabs(left) + ExpanderHelpers::kDetectorOffset);
        envelope += (d - envelope) * (d > envelope ? attackCoef : releaseCoef);
        float g = 1.0f;
        // The logarithm needs a positive envelope, so zero or less goes straight to the range
        // floor.
        if (envelope <= 0.0f) {
            g = rangeFloor.current;
        } else if (envelope < threshold.current) {
            g = std::exp(std::log(envelope / threshold.current) * exponent.current);
            g = std::max(g, rangeFloor.current);
        }
        meters.reduction.offerLower(g);
        outputGainSmoothed += (outputGain - outputGainSmoothed) * rampStep;
        const float factor = g * outputGainSmoothed;
        // Both inputs of the frame are already in locals, so the outputs may be the same buffers
        // as the inputs.
        outLeft[i] = left * factor;
        outRight[i] = right * factor;
        meters.offerOutput(outLeft[i], outRight[i]);
    }
}

void* Expander::getData(std::uint32_t id, std::int64_t* size)
{
    float* answer = meters.read(id);
    if (answer == nullptr)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sizeof(float));
    return answer;
}

} // namespace Ysk::Z5M
