/*
 * Drives the input into a clipper and mixes the filtered result with the dry signal. setParameter
 * computes targets and marks them dirty; process then turns the distance to the targets into
 * per-frame steps for the block and repeats this on later blocks until no step is left. prepare
 * has to come first: it derives the rate-dependent coefficients and sets the gliding values
 * straight to their targets. runChannel holds the signal path and keeps its memory in a Channel;
 * in mono the left Channel processes the sum, and the right one is kept ready for a switch to
 * stereo.
 */
#include "dsp/effects/distortion/Distortion.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/distortion/HardClipMean.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace DistortionHelpers {

// Close to ln 10, so the full headroom range spans a factor of 10, or 20 dB; kDriveLaw is close to
// ln 1000, or 60 dB. Both match the ranges shown by headroomType and driveType.
constexpr float kHeadroomLaw = 2.3f;
constexpr float kDriveLaw = 6.9f;
constexpr float kOutputFloor = 0.00001f;
constexpr float kBiasScale = -0.25f;
constexpr float kHighCutBase = 1000.0f;
constexpr float kHighCutRatio = 20.0f;
constexpr float kHighCutLiftFrom = 0.75f;
constexpr float kHighCutTop = 1.5f;
constexpr float kPreShapeHz = 600.0f;
constexpr float kSlewHz = 300.0f;
constexpr float kSlewScale = 0.00013f;
constexpr float kSlewRest = 0.5f;
constexpr float kDcHz = 100.0f;
constexpr float kDriveSnap = 0.001f; // a drive within 0.1 % of its target snaps

const vqParameterTypeSquared* driveType()
{
    static const vqParameterTypeSquared type("dB", "%.0f", 0.0f, 60.0f);
    return &type;
}

const vqParameterTypeFloat* headroomType()
{
    static const vqParameterTypeFloat type("dB FS", "%.1f", -20.0f, 0.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Distortion::kNumParameters>({
        param("Mode").type(Distortion::typeModes()).flags(2),
        param("PreShape").named("Pre-Shape").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Drive").type(driveType()).byDefault(0.5f),
        param("Headroom").named("Threshold").type(headroomType()).byDefault(0.5f),
        param("Bias").named("Edge").type(Z5Effect::typePercent()).help("Adjust dc bias for asymetric clipping"),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(1.0f),
        param("Output").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Stereo").type(Z5Effect::typeOnOff()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace DistortionHelpers

const vqParameterTypeString* Distortion::typeModes()
{
    static const vqParameterTypeString type("Hard|Soft|Wrap", -1);
    return &type;
}

Distortion::Distortion(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(DistortionHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

float Distortion::shape(float y, float k)
{
    // With k = 0 this returns y unchanged, which lets process skip it. A y of 0.25 becomes about
    // 0.219 at k = 110 and 0.032 at k = 220, so the larger amount folds peaks back towards zero.
    const float y2 = y * y;
    return (y + k * y * y2 * (0.5f * y2 - 0.1f)) * (1.0f + 0.006f * k);
}

void Distortion::setParameter(int index, float value)
{
    using namespace DistortionHelpers;
    Z5Effect::setParameter(index, value);
    const float v = index >= 0 && index < numTotal ? values[index] : value;
    switch (index) {
    case kMode:
        modeTarget = kModeScale * v;
        break;
    case kPreShape:
        preShapeTarget = v;
        break;
    case kDrive:
    case kHeadroom:
    case kOutput: {
        // The three values are computed together because headroom enters both targets with
        // opposite signs: it raises the drive and lowers the output by the same factor, leaving
        // the gain of quiet signals alone. With the defaults x is −1.15, the drive exp(1.725 +
        // 1.15) ≈ 17.7 and the output about 0.633.
        const float x = kHeadroomLaw * (values[kHeadroom] - 1.0f);
        const float d = values[kDrive];
        const float o = values[kOutput];
        driveTarget = std::exp(kDriveLaw * d * d - x);
        outputTarget = std::exp(x) * 2.0f * o * o + kOutputFloor;
        break;
    }
    case kBias:
        biasTarget = kBiasScale * v + Frame::kDenormalOffset;
        break;
    case kHighCut: {
        // Runs from 1 kHz at 0 through about 4.5 kHz at 0.5 to 20 kHz at 1.
        const float f = kHighCutBase * std::pow(kHighCutRatio, v);
        float c = onePoleCoefficient(f / getRateOrDefault());
        // Blends the coefficient linearly towards 1.5 over the last quarter, reaching it at v = 1.
        // Above 1 the one-pole overshoots its input, so it lifts the treble instead of cutting it.
        if (v > kHighCutLiftFrom)
            c += (kHighCutTop - c) * (v - kHighCutLiftFrom) * 4.0f;
        highCutTarget = c;
        break;
    }
    case kStereo: {
        const bool on = typeOnOff()->toStep(v) != 0;
        // Acts on the change from mono to stereo alone. Drive and bias restart from 0 and glide to
        // their targets, so the right channel's wet signal fades in.
        if (on && !stereo) {
            Channel& right = channels[1];
            right.bias = 0.0f;
            right.drive = 0.0f;
            right.lowpass = 0.0f;
            right.preA = right.preB = 0.0f;
        }
        stereo = on;
        break;
    }
    case kMix:
        // The square law puts a quarter of the wet signal in the mix at 0.5.
        mixTarget = v * v;
        break;
    default:
        break;
    }
    dirty = true;
}

bool Distortion::prepare(vqStreamInfo* info)
{
    using namespace DistortionHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    preCoefficient = onePoleCoefficient(kPreShapeHz / rate);
    slewCoefficient = kSlewHz / rate;
    // Multiplying a per-frame difference by the rate makes it a slope per second, so the limiter
    // reacts alike at different sample rates. At 48 kHz the scale is 6.24.
    slewScale = kSlewScale * rate;
    dcCoefficient = kDcHz / rate;
    for (Channel& ch : channels) {
        ch.preA = ch.preB = 0.0f;
        ch.slew = ch.previous = 0.0f;
        ch.lowpass = 0.0f;
        HardClipMean::reset(ch.clip, kThreshold);
    }
    // Has to follow the coefficients and precede the copies below, which start the gliding values
    // on the targets set here.
    applyStoredValues(numVisible);
    mix = mixTarget;
    preShape = preShapeTarget;
    mode = modeTarget;
    output = outputTarget;
    highCut = highCutTarget;
    for (Channel& ch : channels) {
        ch.bias = biasTarget;
        ch.drive = driveTarget;
    }
    dirty = false;
    // Leaves the clipper and DC presets to the first block that is processed, so they use the bias
    // target in force by then.
    presetPending = true;
    shapeCount = 0;
    prepared = true;
    return true;
}

float Distortion::runChannel(Channel& ch, float x, bool shaping)
{
    // A two-state filter: h is the high part, preA the band and preB the low part. The update
    // order matters, since preB takes the new preA.
    const float h = x - ch.preA + Frame::kDenormalOffset;
    ch.preA += preCoefficient * (h - ch.preB);
    ch.preB += preCoefficient * ch.preA;
    // At low frequencies this gives half the input whatever preShape is, and at high ones about (1
    // − preShape) times the input. So 0.5 is nearly flat at half level, 0 favours the treble and 1
    // removes it.
    const float t = preShape * (ch.preA + ch.preB - h) - 0.5f * ch.preB + h;
    float u = ch.drive * t + ch.bias;
    // The follower rests at 0.5 and the division below starts above 1, so at 48 kHz steady steps
    // over 0.5 / 6.24 ≈ 0.08 per frame are turned down. previous keeps u before the division, so
    // the limiter measures the unreduced slope.
    onePoleStep(ch.slew, slewCoefficient, std::fabs(u - ch.previous) * slewScale + DistortionHelpers::kSlewRest);
    ch.previous = u;
    if (ch.slew > 1.0f)
        u /= ch.slew;
    float y = HardClipMean::process(ch.clip, u);
    if (shaping) {
        y = shape(y, mode);
        ++shapeCount;
    }
    // Tracks the offset that the bias leaves in the clipped signal and takes it off before the
    // output gain and the high cut.
    onePoleStep(ch.dc, dcCoefficient, y);
    onePoleStep(ch.lowpass, highCut, (y - ch.dc) * output);
    return ch.lowpass;
}

void Distortion::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    // A change restarts the whole tail, not one block of it, so that its glide is heard out.
    if (dirty && flags != nullptr)
        tailCounter = tailLength;
    if (silenceTailSkips(flags, numFrames))
        return;
    // Neither term is negative, so the sum is 0 only when both are. The polynomial thus keeps
    // running while the mode glides back to 0.
    const bool shaping = modeTarget + mode != 0.0f;
    Channel& left = channels[0];
    Channel& right = channels[1];
    if (presetPending) {
        presetPending = false;
        const float b = biasTarget;
        left.bias = b;
        // Starts the DC remover at the level the bias alone produces, so that it need not settle
        // audibly from 0.
        const float dc = shaping ? shape(b, mode) : b;
        for (Channel& ch : channels) {
            ch.clip.magnitude = b;
            ch.dc = dc;
        }
    }
    float mixStep = 0.0f, preShapeStep = 0.0f, modeStep = 0.0f, outputStep = 0.0f, highCutStep = 0.0f;
    float biasStep[2] = {}, driveStep[2] = {};
    bool gliding = false;
    if (dirty) {
        dirty = false;
        const float ramp = Frame::blockRamp(rampStep, numFrames);
        mixStep = Frame::rampStep(mix, mixTarget, ramp);
        preShapeStep = Frame::rampStep(preShape, preShapeTarget, ramp);
        for (int c = 0; c < 2; ++c) {
            biasStep[c] = Frame::rampStep(channels[c].bias, biasTarget, ramp);
            // Closes the last 0.1 % at once, so that the drive's step can reach 0 and the glide
            // can end.
            if (std::fabs(channels[c].drive - driveTarget) <= DistortionHelpers::kDriveSnap * std::fabs(driveTarget))
                channels[c].drive = driveTarget;
            driveStep[c] = Frame::rampStep(channels[c].drive, driveTarget, ramp);
        }
        modeStep = Frame::rampStep(mode, modeTarget, ramp);
        outputStep = Frame::rampStep(output, outputTarget, ramp);
        highCutStep = Frame::rampStep(highCut, highCutTarget, ramp);
        gliding = mixStep != 0.0f || preShapeStep != 0.0f || biasStep[0] != 0.0f || biasStep[1] != 0.0f ||
                  driveStep[0] != 0.0f || driveStep[1] != 0.0f || modeStep != 0.0f || outputStep != 0.0f ||
                  highCutStep != 0.0f;
        // Steps are recomputed on the next block while one of them is nonzero; after that, blocks
        // skip this work until setParameter marks a change.
        dirty = gliding;
    }
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (gliding) {
            mix += mixStep;
            preShape += preShapeStep;
            mode += modeStep;
            output += outputStep;
            highCut += highCutStep;
            for (int c = 0; c < 2; ++c) {
                channels[c].bias += biasStep[c];
                channels[c].drive += driveStep[c];
            }
        }
        const float inL = in[0][i];
        const float inR = in[1][i];
        if (stereo) {
            const float yL = runChannel(left, inL, shaping);
            const float yR = runChannel(right, inR, shaping);
            out[0][i] = inL + mix * (yL - inL);
            out[1][i] = inR + mix * (yR - inR);
        } else {
            // The mono sum feeds the wet path alone; the dry part keeps its two channels.
            const float y = runChannel(left, 0.5f * (inL + inR), shaping);
            out[0][i] = inL + mix * (y - inL);
            out[1][i] = inR + mix * (y - inR);
        }
    }
    // Clears the idle right channel and hands it the left's DC estimate, so a later switch to
    // stereo starts from a settled offset.
    if (!stereo) {
        right.lowpass = 0.0f;
        right.preA = right.preB = 0.0f;
        right.slew = right.previous = 0.0f;
        right.dc = left.dc;
    }
    // The clipper takes a NaN for 0, so a NaN in the states before it would hold the module
    // silent without ever reaching the output: checked once a block, it clears the module.
    float states = 0.0f;
    // One NaN or infinity makes the whole sum non-finite, and opposite infinities add up to NaN,
    // so a single test covers all these states.
    for (const Channel& ch : channels)
        states += ch.preA + ch.preB + ch.slew + ch.previous + ch.dc + ch.lowpass;
    if (!std::isfinite(states))
        prepare(streamInfo);
}

} // namespace Ysk::Z5M
