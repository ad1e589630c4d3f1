/*
 * Renders an amplifier frame by frame through two lanes of filter state. setParameter turns
 * normalised values into gain targets and filter coefficients: the gains and the preamp low-pass
 * glide to their targets inside process, while tone and cabinet coefficients take effect at once.
 * The dirty flag links the two, raised by a change and lowered by process when no glide has a step
 * left. prepare has to run before audio is rendered, since it sizes the comb line, settles the
 * preamp at its resting point and snaps the gains to their targets.
 */
#include "dsp/effects/distortion/AmpSimulator.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace AmpSimulatorHelpers {

// One twelfth: the slope of u − u³/12 is 1 − u²/4, zero at u = 2. With kPreampLimit at 2 the curve
// meets its ceiling of 1.333 without a corner, so the two constants belong together.
constexpr float kCubic = 0.083333f;
// The first stage's fixed point for silence at bias 0.1: −0.97014 − 0.1 · 1.02986 = −1.07313,
// which the curve returns as −0.97014. It has to change with kBiasStart or kCubic, or playback
// starts with a thump.
constexpr float kRestingS1 = -0.97014f;
// What the second stage gives for silence: its input is −kStageTwoOffset, and −0.5 + 0.125 / 12 =
// −0.48958.
constexpr float kRestingS2 = -0.48958f;
constexpr float kStageTwoOffset = 0.5f;
constexpr float kPreampLimit = 2.0f;
constexpr float kClipBoundOn = 2.0f;
constexpr float kClipBoundOff = 10000.0f;
constexpr float kBiasStart = 0.1f;
constexpr float kBiasGlide = 0.1f;
constexpr float kOutputScale = 0.087f;
// ln 16, so the factor runs from 0.25 to 4 around the centre, the ±12 dB that toneType shows.
constexpr float kOutputLaw = 2.7726f;
// Its square is the 16 of the compensation formula; changing one alone makes the level jump where
// driveGain crosses 4.
constexpr float kCompensationAbove = 4.0f;

const vqParameterTypeFloat* driveType()
{
    static const vqParameterTypeFloat type(nullptr, "%.1f", 0.0f, 11.0f);
    return &type;
}

const vqParameterTypeFloat* toneType()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -12.0f, 12.0f);
    return &type;
}

const vqParameterTypeExp* midFreqType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 250.0f, 4000.0f);
    return &type;
}

const vqParameterTypeString* modeType()
{
    static const vqParameterTypeString type("Mono|Stereo", -1);
    return &type;
}

// Rows follow the Parameter enum, as one index serves the table, values and setParameter. The rows
// after the first kNumVisible are the cabinet settings that a model loads.
const vqParameterInfo* parameterInfoTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    static const auto table = parameterTable<AmpSimulator::kNumParameters>({
        param("Drive").type(driveType()),
        param("SoftClip").named("Soft Clip").type(percent),
        param("TopBoost").named("Top Boost").type(percent),
        param("Bias").type(percent).help("Adjust dc bias for asymmetric clipping"),
        param("Bass").type(toneType()).byDefault(0.5f),
        param("Mid").type(toneType()).byDefault(0.5f),
        param("MidFreq").named("Mid Freq").type(midFreqType()).byDefault(0.5f),
        param("Treble").type(toneType()).byDefault(0.5f),
        param("Output").type(toneType()).byDefault(0.5f),
        param("CabModel").named("Cab Model").type(AmpSimulator::typeModels()).byDefault(0.1f),
        param("Stereo").named("Mode").type(modeType()).byDefault(1.0f),
        param("LowF").named("Low Freq").type(percent).byDefault(0.25f),
        param("LowQ").named("Low Q").type(percent).byDefault(0.5f),
        param("MidF").named("Mid Freq").type(percent).byDefault(0.5f),
        param("MidQ").named("Mid Q").type(percent).byDefault(0.5f),
        param("MidG").named("Mid Gain").type(toneType()).byDefault(0.5f),
        param("MidShelf").named("Mid Shelf").type(toneType()).byDefault(0.5f),
        param("Comb1").named("Comb 1").type(percent).byDefault(1.0f),
        param("Comb2").named("Comb 2").type(percent).byDefault(1.0f),
        param("CombMix").named("Comb Mix").type(toneType()).byDefault(0.5f),
        param("HighF").named("High Freq").type(percent).byDefault(0.5f),
        param("HighQ").named("High Q").type(percent).byDefault(0.5f),
        param("Trim").type(toneType()).byDefault(0.5f),
    });
    return table.data();
}

// u − u³/12 on u held to ±limit.
inline float stage(float u, float limit)
{
    // The clamp comes first because the cubic turns back beyond ±2: u = 4 would give 4 − 5.33 =
    // −1.33.
    u = std::clamp(u, -limit, limit);
    return u - kCubic * u * u * u;
}

} // namespace AmpSimulatorHelpers

// Rows follow the names in typeModels. The numbers pass through the same laws as values set by
// hand: Brit's LowF of 0.152 becomes 1000 · 0.0231 + 20 = 43 Hz.
const float AmpSimulator::kCabinetModels[kNumModels][kCabinetSettings] = {
    { 0.0f, 0.5f, 1.0f, 0.0f, 0.477f, 0.758f, 1.0f, 1.0f, 0.5f, 0.697f, 0.636f, 0.386f },          // D.I.
    { 0.152f, 0.47f, 0.455f, 0.106f, 0.492f, 0.515f, 0.303f, 0.886f, 0.621f, 0.394f, 0.4f, 0.5f },  // Brit
    { 0.235f, 0.886f, 0.318f, 0.409f, 0.0f, 0.477f, 0.735f, 0.705f, 0.697f, 0.477f, 0.697f, 0.55f }, // 1x8"
    { 0.212f, 0.818f, 0.477f, 0.348f, 0.076f, 0.53f, 0.614f, 0.258f, 0.333f, 0.402f, 0.652f, 0.5f }, // 1x12"
    { 0.242f, 0.886f, 0.591f, 0.894f, 0.439f, 0.5f, 0.848f, 0.818f, 0.833f, 0.5f, 0.303f, 0.5f },   // 2x10"
    { 0.205f, 0.689f, 0.455f, 0.0f, 0.379f, 0.561f, 0.697f, 0.598f, 0.697f, 0.5f, 0.303f, 0.5f },   // 2x12"
    { 0.167f, 0.886f, 0.227f, 0.545f, 0.515f, 0.47f, 0.629f, 0.826f, 0.379f, 0.5f, 0.879f, 0.5f },  // 4x10"
    { 0.333f, 0.886f, 0.477f, 0.455f, 0.371f, 0.515f, 0.735f, 0.75f, 0.735f, 0.402f, 0.78f, 0.5f }, // 4x12"
    { 0.212f, 0.6f, 0.045f, 0.523f, 0.53f, 0.386f, 0.659f, 0.326f, 0.53f, 0.417f, 0.182f, 1.0f },   // 1x15" Bass
    { 0.288f, 0.386f, 0.045f, 0.523f, 0.53f, 0.386f, 0.644f, 0.242f, 0.545f, 0.0f, 0.0f, 1.0f },    // 4x10" Bass
    { 0.947f, 0.545f, 0.318f, 0.409f, 0.485f, 0.477f, 0.682f, 0.652f, 0.402f, 0.5f, 0.553f, 0.5f }, // Radio
};

const vqParameterTypeString* AmpSimulator::typeModels()
{
    static const vqParameterTypeString type(
        "D.I.|Brit|1x8\"|1x12\"|2x10\"|2x12\"|4x10\"|4x12\"|1x15\" Bass|4x10\" Bass|Radio", -1);
    return &type;
}

AmpSimulator::AmpSimulator(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(AmpSimulatorHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
}

// Zero at x = 0, rising to sqrt(q² + 4) − q at half the sample rate, 1.236 for q = 1. The q passed
// has to be the damping the filter's loop in process applies: 1 for mid and treble, highDamping
// for the cabinet's low-pass.
float AmpSimulator::svfCoefficient(float x, float q)
{
    const float c = 1.0f - std::cos(DspMath::kTwoPi * x);
    const float h = 0.5f * q * c;
    return std::sqrt(h * h + 2.0f * c) - h;
}

// Comb1 sets the first tap by a square law and Comb2 shortens the second from it. At 48000 Hz with
// both at 0.5 the taps are 0.01 · 48000 · 0.25 = 120 and 60 frames.
void AmpSimulator::combDelays()
{
    const float rate = getRateOrDefault();
    const float a = 1.0f - values[kComb1];
    const float n = kCombSeconds * rate * a * a;
    const float m = n * (1.0f - values[kComb2]);
    const auto delayOf = [this](float frames) {
        // Held to at least one frame and at most lineLength, the longest distance a line of
        // lineLength + 1 frames can reach. Before prepare lineLength is 0 and both taps are 1.
        const int d = frames > 1.5f ? static_cast<int>(frames + 0.5f) : 1;
        return std::min(d, std::max(1, lineLength));
    };
    combDelay[0] = delayOf(n);
    combDelay[1] = delayOf(m);
}

void AmpSimulator::setParameter(int index, float value)
{
    using namespace AmpSimulatorHelpers;
    Z5Effect::setParameter(index, value);
    dirty = true;
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    const float rate = getRateOrDefault();
    const auto onePole = [rate](float hz) { return onePoleCoefficient(hz / rate); };
    switch (index) {
    case kDrive:
    case kSoftClip: {
        // Both values are read again because each moves both stages. SoftClip shifts the drive
        // forward: at full Drive, 0 gives preamp 0.25 and power stage 8.5, while 1 gives preamp
        // 16.25 and power stage 8 · 0.25 + 0.5 = 2.5.
        const float drive = values[kDrive];
        const float soft = values[kSoftClip];
        const float d = (2.0f * soft - soft * soft) * drive;
        driveGainTarget = 16.0f * d * d + 0.25f;
        const float open = 1.0f - d;
        stageLowpassTarget = onePole(18000.0f * open * open + 4000.0f);
        const float e = (1.0f - 0.5f * soft) * drive;
        // Near e = 0 the cubic all but vanishes and the bound is lifted, leaving the power stage
        // close to linear. Otherwise u stops at ±2, where the slope is 1 − e and so does not turn
        // negative.
        clipBound = e > 0.01f ? kClipBoundOn : kClipBoundOff;
        powerCubicTarget = kCubic * e;
        powerGainTarget = 8.0f * e * e + 0.5f;
        break;
    }
    case kTopBoost:
        topBoostTarget = 8.0f * v * v;
        break;
    case kBias:
        biasTarget = 0.9f * v + 0.1f;
        break;
    case kBass:
        // Above the centre, lows under 150 Hz are added, up to three times over. Otherwise the
        // low-pass is subtracted whole, which makes a high-pass whose corner rises from 20 Hz at
        // the centre to 270 Hz at v = 0.
        if (v > 0.5f) {
            bassAmount = 4.0f * v * v - 1.0f;
            bassCoefficient = onePole(150.0f);
        } else {
            bassAmount = -1.0f;
            bassCoefficient = onePole(1000.0f * (0.5f - v) * (0.5f - v) + 20.0f);
        }
        break;
    case kMid:
        // The band is cancelled at v = 0 (−1), untouched at 0.5 (0) and raised to four times at 1
        // (3).
        midAmount = 4.0f * v * v - 1.0f;
        break;
    case kMidFreq:
        midCoefficient = svfCoefficient(250.0f * std::pow(16.0f, v) / rate, 1.0f);
        break;
    case kTreble:
        trebleCoefficient = svfCoefficient((5000.0f * v * v + 2000.0f) / rate, 1.0f);
        break;
    case kOutput:
    case kTrim:
        outputTarget = kOutputScale * values[kTrim] * std::exp(kOutputLaw * (values[kOutput] - 0.5f));
        break;
    case kCabModel: {
        const int model = std::clamp(typeModels()->toStep(v), 0, kNumModels - 1);
        // Each setting goes through setParameter, so the stored cabinet values are replaced too.
        // This needs kLowF to kTrim consecutive and in column order; kCabModel is not among them,
        // so the recursion ends after one level.
        for (int k = 0; k < kCabinetSettings; ++k)
            setParameter(kLowF + k, kCabinetModels[model][k]);
        // The loop has just set outputTarget from the model's Trim. The cabinet filters switch at
        // once, so the level switches with them instead of gliding.
        output = outputTarget;
        break;
    }
    case kStereo:
        stereo = modeType()->toStep(v) != 0;
        break;
    case kLowF:
        lowCoefficient = onePole(1000.0f * v * v + 20.0f);
        break;
    case kLowQ:
        lowDamping = 2.0f - 1.8f * v;
        break;
    case kMidF:
        cabMidCoefficient = onePole(6000.0f * v * v + 100.0f);
        break;
    case kMidQ:
        cabMidDamping = 2.0f - 1.8f * v;
        break;
    case kMidG:
        midGain = 8.0f * v * v - 2.0f;
        break;
    case kMidShelf:
        midShelf = 8.0f * v * v - 2.0f;
        break;
    case kComb1:
    case kComb2:
        combDelays();
        break;
    case kCombMix:
        combMix = v - 0.5f;
        break;
    case kHighF:
    case kHighQ: {
        // The damping also enters the coefficient, so a move of either parameter recomputes both.
        const float q = 1.0f - 0.8f * values[kHighQ];
        const float f = values[kHighF];
        highDamping = q;
        highCoefficient = svfCoefficient((18000.0f * f * f + 2000.0f) / rate, q);
        break;
    }
    default:
        break;
    }
}

bool AmpSimulator::prepare(vqStreamInfo* info)
{
    using namespace AmpSimulatorHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    for (Lane& lane : lanes) {
        lane = Lane {};
        lane.s1 = kRestingS1;
        lane.s2 = kRestingS2;
    }
    c60 = onePoleCoefficient(60.0f / rate);
    c5500 = onePoleCoefficient(5500.0f / rate);
    writePosition = 0;
    // Set before applyStoredValues, because combDelays limits the taps to this length.
    lineLength = std::max(1, static_cast<int>(kCombSeconds * rate));
    const int frames = lineLength + 1;
    if (frames != lineCapacity) {
        const std::size_t bytes = sizeof(float) * 2 * static_cast<std::size_t>(frames);
        // Two interleaved floats a frame. The alignment has to match the one LineDeleter passes to
        // delete.
        line.reset(static_cast<float*>(::operator new[](bytes, std::align_val_t(kLineAlignment))));
        lineCapacity = frames;
    }
    std::fill(line.get(), line.get() + 2 * lineCapacity, 0.0f);
    applyStoredValues(kNumParameters);
    driveGain = driveGainTarget;
    topBoost = topBoostTarget;
    powerGain = powerGainTarget;
    powerCubic = powerCubicTarget;
    stageLowpass = stageLowpassTarget;
    output = outputTarget;
    // Starts at the bias the resting states were computed for, not at biasTarget; process then
    // moves it there.
    bias = kBiasStart;
    // driveGain acts in both preamp stages, so the level grows with its square. Up to 4 this
    // factor cancels that: at 0.25 it is 256, and 0.0625 · 256 = 16.
    compensation = driveGain > kCompensationAbove ? 1.0f : 16.0f / (driveGain * driveGain);
    prepared = true;
    return true;
}

void AmpSimulator::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                           std::int64_t offset)
{
    using namespace AmpSimulatorHelpers;
    // A change after the tail still renders its glide; the block then does not report silence.
    if (skipsBlock(in, out, numFrames, flags, offset, dirty))
        return;
    float driveStep = 0.0f, topStep = 0.0f, powerStep = 0.0f, cubicStep = 0.0f, outputStep = 0.0f,
          lowpassStep = 0.0f;
    bool gliding = false;
    if (dirty) {
        dirty = false;
        const float ramp = Frame::blockRamp(rampStep, numFrames);
        driveStep = Frame::rampStep(driveGain, driveGainTarget, ramp);
        topStep = Frame::rampStep(topBoost, topBoostTarget, ramp);
        powerStep = Frame::rampStep(powerGain, powerGainTarget, ramp);
        cubicStep = Frame::rampStep(powerCubic, powerCubicTarget, ramp);
        outputStep = Frame::rampStep(output, outputTarget, ramp);
        lowpassStep = Frame::rampStep(stageLowpass, stageLowpassTarget, ramp);
        gliding = driveStep != 0.0f || topStep != 0.0f || powerStep != 0.0f || cubicStep != 0.0f ||
                  outputStep != 0.0f || lowpassStep != 0.0f;
        // Stays raised while a gain still has a step, so the next block works out new steps from
        // where this one ends.
        dirty = gliding;
        if (!gliding)
            compensation = driveGain > kCompensationAbove ? 1.0f : 16.0f / (driveGain * driveGain);
    }
    // The bias covers a share of its remaining distance each frame, independently of dirty, so it
    // goes on moving after the other glides have ended.
    const float biasRamp = Frame::blockRamp(rampStep, numFrames) * kBiasGlide;
    const int frames = lineLength + 1;
    float* const delay = line.get();
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (gliding) {
            driveGain += driveStep;
            topBoost += topStep;
            powerGain += powerStep;
            powerCubic += cubicStep;
            output += outputStep;
            stageLowpass += lowpassStep;
            compensation = driveGain > kCompensationAbove ? 1.0f : 16.0f / (driveGain * driveGain);
        }
        bias += (biasTarget - bias) * biasRamp;
        // The position runs backwards, so the frame written d frames ago lies at writePosition +
        // d, modulo lineLength + 1.
        writePosition = writePosition == 0 ? lineLength : writePosition - 1;
        const int tap1 = (writePosition + combDelay[0]) % frames;
        const int tap2 = (writePosition + combDelay[1]) % frames;
        // In mono both lanes process the left input, so the second keeps live filter states for a
        // switch to stereo.
        const float x[2] = { in[0][i], stereo ? in[1][i] : in[0][i] };
        float y[2];
        for (int c = 0; c < 2; ++c) {
            Lane& s = lanes[c];
            // s1 follows the stage's DC at 60 Hz. It is taken off the output and fed back into the
            // input, so loud passages shift the operating point.
            const float y1 = stage(2.0f * driveGain * x[c] + s.s1 - bias * (s.s1 + 2.0f), kPreampLimit) - s.s1;
            s.s1 += c60 * y1;
            onePoleStep(s.l1, stageLowpass, y1);
            s.b2 += c5500 * (s.l1 - s.b2 - s.l2);
            s.l2 += c5500 * s.b2;
            const float y2 =
                stage((topBoost * s.b2 + s.l1) * driveGain - kStageTwoOffset, kPreampLimit) - s.s2;
            s.s2 += c60 * y2;
            onePoleStep(s.l3, stageLowpass, y2);
            const float u = std::clamp(powerGain * compensation * s.l3, -clipBound, clipBound);
            const float z = u - powerCubic * u * u * u;
            onePoleStep(s.s3, c60, z);
            // The offset is added after the DC is removed, which would cancel it. It keeps the
            // following filters out of denormals, and the high-pass at the end of the cabinet
            // blocks it.
            const float y3 = z - s.s3 + Frame::kDenormalOffset;
            onePoleStep(s.t1, bassCoefficient, y3);
            s.b4 += midCoefficient * (y3 - s.b4 - s.l4);
            s.l4 += midCoefficient * s.b4;
            const float w = y3 - s.b5 - s.l5 + bassAmount * s.t1 + midAmount * s.b4;
            s.b5 += trebleCoefficient * w;
            s.l5 += trebleCoefficient * s.b5;
            // The high-pass output of the cabinet's mid section. It also feeds the comb line,
            // whose taps are mixed into r but not fed back.
            const float h = s.l5 - s.cl - cabMidDamping * s.cb;
            s.cb += cabMidCoefficient * h;
            s.cl += cabMidCoefficient * s.cb;
            delay[2 * writePosition + c] = h;
            const float r = s.l5 + midGain * s.cb + midShelf * h + combMix * (delay[2 * tap1 + c] + delay[2 * tap2 + c]);
            // Adding neighbouring frames doubles low frequencies and cancels at half the sample
            // rate.
            const float sum = r + s.previous;
            s.previous = r;
            s.hb += highCoefficient * (sum - s.hl - highDamping * s.hb);
            s.hl += highCoefficient * s.hb;
            // The high-pass output of the last resonant section, taken before its states move on.
            const float o = s.hl - s.ll - lowDamping * s.lb;
            s.lb += lowCoefficient * o;
            s.ll += lowCoefficient * s.lb;
            y[c] = output * o;
        }
        out[0][i] = y[0];
        out[1][i] = stereo ? y[1] : y[0];
    }
}

} // namespace Ysk::Z5M
