/*
 * Saturates a stereo signal: highs are lifted, the sum is driven into a biased polynomial curve,
 * the resulting DC is removed, and the highs are cut back again. setParameter turns the four
 * controls into target gains and filter coefficients, prepare jumps to them, and process ramps
 * towards them across a block. Headroom and output feed into the drive formulas, so changing
 * either recomputes drive.
 */
#include "dsp/effects/distortion/TubeDrive.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace TubeDriveHelpers {

constexpr float kDriveOffset = 0.072f;
constexpr float kSmallDrive = 0.1f;
constexpr float kOutputLaw = 4.6f;
constexpr float kHeadroomScale = 24.0f;
constexpr float kOutputScaleNumerator = 6.66667f;
constexpr float kSaturationTop = 9.9f;
constexpr float kSaturationSlope = 4.38f;
constexpr float kEmphasisLift = 3.0f;
constexpr float kDeEmphasisCut = 0.75f;

const vqParameterTypeFloat* headroomType()
{
    static const vqParameterTypeFloat type("dB", "%+.1f", -30.0f, 0.0f);
    return &type;
}

const vqParameterTypeCutBoost* outputType()
{
    static const vqParameterTypeCutBoost type(-20.0f, 20.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<TubeDrive::kNumParameters>({
        param("Drive").type(Z5Effect::typePercent()),
        param("Headroom").type(headroomType()).byDefault(0.5f),
        param("Saturation").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Output").type(outputType()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace TubeDriveHelpers

TubeDrive::TubeDrive(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(TubeDriveHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

float TubeDrive::shape(float u)
{
    // Written as a negated comparison so that NaN is caught too and becomes a limit value. The
    // clamp has to come first, because the fifth-power term below grows without bound for large u.
    if (!(std::fabs(u) < kLimit))
        u = std::signbit(u) ? -kLimit : kLimit;
    const float u2 = u * u;
    return u + u * u2 * (0.002914f * u2 - 0.1025f);
}

void TubeDrive::setParameter(int index, float value)
{
    using namespace TubeDriveHelpers;
    // A value equal to the stored one skips the base call but still recomputes below, which is
    // what the nested drive calls rely on.
    const float stored = values != nullptr && index >= 0 && index < numTotal ? values[index] : value;
    if (value != stored || std::isnan(value) || std::isnan(stored))
        Z5Effect::setParameter(index, value);
    switch (index) {
    case kDrive: {
        const float v = values[kDrive];
        // The offset keeps a above zero, so the division and the logarithm below stay finite:
        // drive 0 gives 0.072, drive 1 gives 1.572.
        const float a = v * v * v + 0.5f * v + kDriveOffset;
        const float o = std::exp(kOutputLaw * (values[kOutput] - 0.5f));
        // Lowers the output as drive rises. The two branches meet at a = 0.1, where both give 1.5.
        const float level = a < kSmallDrive ? 0.15f / a : 0.5f - std::log10(a);
        outputGainTarget = o * outputScale * level;
        inputGainTarget = ((a - kDriveOffset) * 2.0f * values[kHeadroom] + kDriveOffset) * headroomFactor;
        break;
    }
    case kHeadroom:
        // Runs from about 177 at headroom 0 through 24 at 0.5 to 3.2 at 1. Both factors must be
        // set before the drive call, which reads them.
        headroomFactor = kHeadroomScale * std::exp(2.0f - 4.0f * values[kHeadroom]);
        outputScale = kOutputScaleNumerator / headroomFactor;
        setParameter(kDrive, values[kDrive]);
        break;
    case kSaturation: {
        // The corner falls from about 19.9 kHz at 0 to 250 Hz at 1, so more of the spectrum is
        // lifted into the curve.
        const float corner = std::exp(kSaturationTop - kSaturationSlope * values[kSaturation]);
        const float c = onePoleCoefficient(corner / getRateOrDefault());
        emphasisTarget = c;
        // For small c this is close to c / 4, the slower pole needed to undo a fourfold lift of
        // the highs.
        deEmphasisTarget = c * (c * c * c * c - 0.862f * c * c * c + 0.4452f * c * c + 0.1599f * c + 0.25f);
        break;
    }
    case kOutput:
        setParameter(kDrive, values[kDrive]);
        break;
    default:
        break;
    }
}

bool TubeDrive::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    for (int c = 0; c < 2; ++c) {
        emphasisState[c] = 0.0f;
        deEmphasisState[c] = 0.0f;
        // Silence still leaves shape(-kBias) at the shaper output, so the DC tracker starts from a
        // resting level instead of zero.
        dcState[c] = kRestingDc;
    }
    dcCoefficient = kDcHz / getRateOrDefault();
    // Refreshes the targets at the new sample rate before they are copied below.
    applyStoredValues(numVisible);
    inputGain = inputGainTarget;
    outputGain = outputGainTarget;
    emphasis = emphasisTarget;
    deEmphasis = deEmphasisTarget;
    prepared = true;
    return true;
}

void TubeDrive::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        dcState[0] = dcState[1] = kRestingDc;
        // Jump to the targets, so that returning sound does not start with a leftover glide.
        inputGain = inputGainTarget;
        outputGain = outputGainTarget;
        emphasis = emphasisTarget;
        deEmphasis = deEmphasisTarget;
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    const float inputStep = Frame::rampStep(inputGain, inputGainTarget, ramp);
    const float outputStep = Frame::rampStep(outputGain, outputGainTarget, ramp);
    const float emphasisStep = Frame::rampStep(emphasis, emphasisTarget, ramp);
    const float deEmphasisStep = Frame::rampStep(deEmphasis, deEmphasisTarget, ramp);
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const float x = in[c][i] + Frame::kDenormalOffset;
            onePoleStep(emphasisState[c], emphasis, x);
            // Far above the corner this approaches 4 times x; the last step of the loop scales
            // such highs by 0.25, so the pair cancels around the curve.
            const float e = x + TubeDriveHelpers::kEmphasisLift * (x - emphasisState[c]);
            const float y = shape(e * inputGain - kBias);
            onePoleStep(dcState[c], dcCoefficient, y);
            const float w = (y - dcState[c]) * outputGain;
            onePoleStep(deEmphasisState[c], deEmphasis, w);
            out[c][i] = w - TubeDriveHelpers::kDeEmphasisCut * (w - deEmphasisState[c]);
        }
        // Advanced after both channels, so left and right share the same gains in a frame.
        inputGain += inputStep;
        outputGain += outputStep;
        emphasis += emphasisStep;
        deEmphasis += deEmphasisStep;
    }
}

} // namespace Ysk::Z5M
