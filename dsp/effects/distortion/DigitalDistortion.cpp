/*
 * Degrades a stereo signal with a repeating stutter, a sample-and-hold and a coarse quantiser, and
 * blends the result over the input. Each frame is band-filtered, passed through the delay lines,
 * held and quantised, cleared of DC, smoothed, then mixed by depth and an envelope of the input.
 * Parameter changes mainly set targets, and a periodic control update glides towards them and
 * derives step count, hold length and segment lengths. Slower countdowns draw random targets
 * around the set values. prepare has to run before process, because it sizes the lines and sets
 * the countdowns so that the first processed frame runs the control update.
 */
#include "dsp/effects/distortion/DigitalDistortion.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

// Share of the set value by which a drift draw moves it when vary is 1: with a draw of 0.5, 8 bits
// become 8 × (1 + 0.2 × 0.5) = 8.8.
constexpr float kDigitalBitDriftShare = 0.2f;
constexpr float kDigitalRateDriftShare = 0.7f;
constexpr float kDigitalLengthDriftShare = 0.5f;
constexpr float kDigitalBoostAbove = 0.5f;
constexpr float kDigitalBoostSlope = 4.0f;
constexpr float kDigitalControlSeconds = 0.00073f;
constexpr float kDigitalBitDriftSeconds = 0.42f;
constexpr float kDigitalRateDriftSeconds = 0.62f;
constexpr float kDigitalLengthDriftSeconds = 0.38f;
constexpr float kDigitalDcHz = 5.0f;
constexpr float kDigitalLongestHoldHz = 440.0f;
constexpr float kDigitalEnvelopeRate = 99.4843063f;
constexpr float kDigitalEnvelopeGain = 6.0f;
constexpr float kDigitalEnvelopeFloor = 1e-8f;
constexpr float kDigitalFadeSeconds = 0.0001f;
constexpr float kDigitalSegmentSeconds = 0.03f;
constexpr float kDigitalRightSegmentSeconds = 0.02f;
constexpr float kDigitalFrequencySnap = 1e-6f;
constexpr float kDigitalDepthSnap = 1e-6f;
constexpr float kDigitalMinRate = 1000.0f;
// Both roundings are below 1, so a zero input truncates to level zero and silence stays silent.
constexpr float kDigitalUpRounding = 0.98f;
constexpr float kDigitalOffRounding = 0.48f;
constexpr float kDigitalHighpassOff = 10.0f;

const vqParameterTypeExp* digitalInputHighpassType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 10.0f, 10000.0f);
    return &type;
}

const vqParameterTypeExp* digitalInputLowpassType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 100.0f, 20000.0f);
    return &type;
}

const vqParameterTypeExp* digitalWetLowpassType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 1000.0f, 20000.0f);
    return &type;
}

// The table is built on the first call and lives as long as the program, so the pointer given to
// declareParameters stays valid for every instance.
const vqParameterInfo* digitalTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    static const auto table = parameterTable<DigitalDistortion::kNumParameters>({
        param("DigitalDepth").named("Digital Depth").type(percent),
        param("DigitalVary").named("Digital Vary").type(percent),
        param("DigitalBits").named("Digital Bits").type(DigitalDistortion::typeBits()).byDefault(0.5f),
        param("DigitalRate").named("Digital Rate").type(DigitalDistortion::typeRate()).byDefault(0.5f),
        param("DigitalStutter").named("Digital Glitch").type(percent).byDefault(0.3f),
        param("DigitalStutterLen").named("Digital Glitch Length").type(percent).byDefault(0.5f),
        param("DigitalInputHP").named("Digital Input HP").type(digitalInputHighpassType()),
        param("DigitalInputLP").named("Digital Input LP").type(digitalInputLowpassType()).byDefault(1.0f),
        param("DigitalWetLP").named("Digital Smooth").type(digitalWetLowpassType()).byDefault(0.9f),
        param("DigitalEnv").named("Digital Env").type(percent).byDefault(1.0f),
        param("DigitalStereo").named("Digital Stereo").type(percent).byDefault(1.0f),
        param("DigitalDepthOffset").named("Digital Depth Offset").type(percent).byDefault(1.0f),
    });
    return table.data();
}

} // namespace

// Three straight pieces that meet at their ends: 16 bits at 0, 9 at 0.1, 3 at 0.9 and 2 at 1. The
// middle piece covers most of the travel, so 0.5 gives 9 - 7.5 × 0.4 = 6 bits. parseValue inverts
// the same pieces, so a change to one needs the same change in the other.
float DigitalDistortion::vqParameterTypeBits::toPlain(float v) const
{
    if (v < 0.1f)
        return 16.0f - 70.0f * v;
    if (v < 0.9f)
        return 9.0f - 7.5f * (v - 0.1f);
    return 3.0f - 10.0f * (v - 0.9f);
}

float DigitalDistortion::vqParameterTypeRate::toPlain(float v) const
{
    // The lowest hundredth of the range is a detent that answers the no-reduction rate, which
    // process also exempts from drift.
    if (v < 0.01f)
        return kNoReductionHz;
    return vqParameterTypeExp::toPlain(v);
}

float DigitalDistortion::vqParameterTypeBits::parseValue(const char* text, float current) const
{
    // Clamping first keeps the inverse on the three pieces below. For example 6 bits gives 0.1 + 3
    // / 7.5 = 0.5, which toPlain turns back into 6.
    const float x = std::clamp(parseWithDefault(text, current), kMinBits, kMaxBits);
    if (x > 9.0f)
        return (16.0f - x) / 70.0f;
    if (x > 3.0f)
        return 0.1f + (9.0f - x) / 7.5f;
    return 0.9f + (3.0f - x) / 10.0f;
}

float DigitalDistortion::vqParameterTypeRate::parseValue(const char* text, float current) const
{
    // Read with the rising range of the same unit, prefixes included.
    static const vqParameterTypeExp reader("Hz", nullptr, kDigitalMinRate, kNoReductionHz);
    // The current position is converted to hertz and then to the reader's own scale, because the
    // two types place the same frequency at different positions.
    const float hz = reader.toPlain(reader.parseValue(text, reader.fromPlain(toPlain(current))));
    // Frequencies above min have no place on the logarithmic scale and go to 0, the position that
    // toPlain answers with no reduction.
    if (hz > min)
        return 0.0f;
    return std::clamp(std::log(hz / min) / logRatio, 0.0f, 1.0f);
}

const DigitalDistortion::vqParameterTypeBits* DigitalDistortion::typeBits()
{
    static const vqParameterTypeBits type;
    return &type;
}

const DigitalDistortion::vqParameterTypeRate* DigitalDistortion::typeRate()
{
    static const vqParameterTypeRate type;
    return &type;
}

DigitalDistortion::DigitalDistortion(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(digitalTable(), kNumVisible, kNumParameters);
}

void DigitalDistortion::setParameter(int index, float value)
{
    if (index < 0 || index >= numTotal)
        return;
    Z5Effect::setParameter(index, value);
    applyParameter(index, value);
}

void DigitalDistortion::applyParameter(int index, float v)
{
    switch (index) {
    case kDepth: {
        // The offset scales the depth before squaring, so it affects both the target and the
        // boost. With u = 0.75 the target is 0.5625 and the boost 1 + 4 × 0.25 = 2; up to 0.5 the
        // boost stays 1.
        const float u = v * depthOffset;
        depthTarget = u * u;
        depthBoost = u > kDigitalBoostAbove ? 1.0f + kDigitalBoostSlope * (u - kDigitalBoostAbove) : 1.0f;
        break;
    }
    case kVary:
        bitDrift = kDigitalBitDriftShare * v;
        rateDrift = kDigitalRateDriftShare * v;
        lengthDrift = kDigitalLengthDriftShare * v;
        break;
    case kBits:
        // The undrifted value is kept beside the target, so each later draw starts from the
        // setting and drift does not accumulate.
        bits = bitsTarget = typeBits()->toPlain(v);
        break;
    case kRate:
        rate = rateTarget = typeRate()->toPlain(v);
        break;
    case kStutter:
        glitchAmount = v;
        break;
    case kStutterLength:
        glitchLength = lengthTarget = v;
        break;
    case kInputHighpass: {
        const float t = digitalInputHighpassType()->toPlain(v);
        // The bottom of the range, 10 Hz, counts as off and becomes a target of 0.
        highpassTarget = t > kDigitalHighpassOff ? t : 0.0f;
        break;
    }
    case kInputLowpass:
        lowpassTarget = digitalInputLowpassType()->toPlain(v);
        break;
    case kWetLowpass:
        wetTarget = digitalWetLowpassType()->toPlain(v);
        break;
    case kEnvelope:
        envelopeAmount = v;
        break;
    case kStereo:
        stereo = v;
        break;
    case kDepthOffset:
        depthOffset = v;
        // Depth depends on the offset, so it is derived again from its stored value. This also
        // makes the order of the two in prepare's loop harmless.
        applyParameter(kDepth, values[kDepth]);
        break;
    default:
        break;
    }
}

bool DigitalDistortion::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float sr = getRateOrDefault();
    const int length = std::max(1, static_cast<int>(kLineSeconds * sr));
    if (length != lineLength) {
        // Memory is replaced only when the line has to grow; a shorter line reuses the larger
        // buffer and wraps at lineLength.
        if (length > lineCapacity) {
            for (auto& line : lines)
                line = std::make_unique<float[]>(static_cast<std::size_t>(length));
            lineCapacity = length;
        }
        lineLength = length;
    }
    for (auto& line : lines)
        std::fill(line.get(), line.get() + lineLength, 0.0f);

    writeIndex = 0;
    for (int c = 0; c < 2; ++c) {
        readOffset[c] = previousOffset[c] = segmentCount[c] = repeatCount[c] = 0;
        crossfade[c] = 1.0f;
    }
    segmentLength[0] = static_cast<int>(kDigitalSegmentSeconds * sr);
    segmentLength[1] = static_cast<int>(kDigitalRightSegmentSeconds * sr);
    repeatLimit[0] = 2;
    repeatLimit[1] = 3;
    crossfadeStep = 1.0f / (kDigitalFadeSeconds * sr);
    resync = false;

    // A count of 1 expires on the first frame, so controlUpdate sets steps, hold length and
    // segment lengths before that frame uses them.
    controlCountdown = bitCountdown = rateCountdown = lengthCountdown = 1;
    controlPeriod = std::max(1, static_cast<int>(kDigitalControlSeconds * sr));
    bitPeriod = std::max(1, static_cast<int>(kDigitalBitDriftSeconds * sr));
    ratePeriod = std::max(1, static_cast<int>(kDigitalRateDriftSeconds * sr));
    lengthPeriod = std::max(1, static_cast<int>(kDigitalLengthDriftSeconds * sr));

    dcState[0] = dcState[1] = 0.0f;
    dcCoef = onePoleCoefficient(kDigitalDcHz / sr);
    // The glides step once per control period, so their coefficients use that period rather than
    // one sample.
    const float t = static_cast<float>(controlPeriod) / sr;
    coef5Hz = onePoleCoefficient(5.0f * t);
    coef1Hz = onePoleCoefficient(t);

    holdPhase[0] = holdPhase[1] = 0.5f;
    longestHold = sr / kDigitalLongestHoldHz;
    held[0] = held[1] = 0.0f;

    envelopeCoef = 1.0f - std::exp(-kDigitalEnvelopeRate / sr);
    envelopeStage1 = envelopeStage2 = 0.0f;

    // Targets are derived from the stored parameters first, because the lines below copy them into
    // the running values to start without a glide.
    for (int i = 0; i < kNumParameters; ++i)
        applyParameter(i, values[i]);

    lowpassHz = lowpassTarget;
    highpassHz = highpassTarget;
    wetHz = wetTarget;
    lowpassCoef = onePoleCoefficient(lowpassHz / sr);
    highpassCoef = onePoleCoefficient(highpassHz / sr);
    wetCoef = onePoleCoefficient(wetHz / sr);
    for (int c = 0; c < 2; ++c)
        lowpassState[c] = highpassState[c] = wetState[c] = 0.0f;

    bitsTarget = bitsSmoothed = bits;
    rateTarget = rateSmoothed = rate;
    lengthTarget = lengthSmoothed = glitchLength;
    depth = depthTarget;
    prepared = true;
    return true;
}

// Bits become steps per unit of amplitude, with one bit spent on the sign: 6 bits give 32 steps.
// Below 7 bits the output is also turned down, to 0.84 at 6 bits and 0.2 at 2, and the gain meets
// 1 at 7 bits without a jump.
void DigitalDistortion::updateBitDepth()
{
    steps = std::pow(2.0f, bitsSmoothed - 1.0f);
    stepsInverse = 1.0f / steps;
    levelGain = bitsSmoothed < 7.0f ? 0.2f + 0.16f * (bitsSmoothed - 2.0f) : 1.0f;
}

void DigitalDistortion::updateHoldLength()
{
    const float sr = getRateOrDefault();
    // The hold lasts at least one frame, so a rate at or above the sample rate takes a new value
    // every frame. The upper bound is longestHold, about 109 frames at 48 kHz.
    holdLength = std::min(std::max(1.0f, sr / rateSmoothed), longestHold);
    // The left phase drops below zero on the next decrement, so the left channel takes a new value
    // in the same frame as this update. Full stereo puts the right channel half a hold later.
    holdPhase[0] = 0.5f;
    holdPhase[1] = 0.5f + 0.5f * stereo * holdLength;
}

void DigitalDistortion::updateStutterSegments()
{
    const float sr = getRateOrDefault();
    const float l = lengthSmoothed;
    // Segments run from 30 to 60 ms: a length of 0.5 gives 45 ms, about 2160 frames at 48 kHz.
    const float samples = (kDigitalSegmentSeconds * l + kDigitalSegmentSeconds) * sr;
    const float d = stereo > 0.5f ? 0.01f : 0.02f * stereo;
    segmentLength[0] = std::max(1, static_cast<int>(samples));
    segmentLength[1] = std::max(1, static_cast<int>(samples - d));
    repeatLimit[1] = l < 0.3f ? 2 : 3;
    repeatLimit[0] = stereo > 0.5f ? 2 : repeatLimit[1];
    // Arms one realignment of the right channel, used when the left one finishes its repeats.
    resync = true;
}

void DigitalDistortion::controlUpdate()
{
    const float sr = getRateOrDefault();
    // One-pole glides of the filter frequencies that recompute their coefficient as they move
    // (not a LinearGlide: the step and the snap on the distance left are this module's own).
    struct Glide {
        float* current;
        float target;
        float* coef;
    };
    for (const Glide& g : { Glide { &lowpassHz, lowpassTarget, &lowpassCoef }, Glide { &highpassHz, highpassTarget, &highpassCoef },
                            Glide { &wetHz, wetTarget, &wetCoef } }) {
        *g.current += (g.target - *g.current) * coef5Hz;
        // A coefficient is recomputed only while its frequency is moving. The snap lands exactly
        // on the target, so this test then fails and the work stops.
        if (*g.current != g.target) {
            if (std::fabs(g.target - *g.current) < kDigitalFrequencySnap)
                *g.current = g.target;
            *g.coef = onePoleCoefficient(*g.current / sr);
        }
    }
    bitsSmoothed += (bitsTarget - bitsSmoothed) * coef1Hz;
    rateSmoothed += (rateTarget - rateSmoothed) * coef1Hz;
    lengthSmoothed += (lengthTarget - lengthSmoothed) * coef1Hz;
    updateBitDepth();
    updateHoldLength();
    updateStutterSegments();
}

// Moves a channel to its next slice. Adding one segment length to the offset replays the slice
// just heard: with length 2000 and limit 2 the offsets run 0, 2000, 4000 and back to 0, so the
// first slice sounds three times before live input returns. The old offset is kept for
// processStutter to fade from.
void DigitalDistortion::endSegment(int c, bool withResync)
{
    previousOffset[c] = readOffset[c];
    crossfade[c] = 0.0f;
    segmentCount[c] = 0;
    if (repeatCount[c] < repeatLimit[c]) {
        readOffset[c] += segmentLength[c];
        ++repeatCount[c];
        return;
    }
    readOffset[c] = 0;
    repeatCount[c] = 0;
    // Restarts the right channel together with the left. It waits until the right fade has
    // finished, since a restart in mid-fade would drop the slice still fading out.
    if (withResync && resync && crossfade[1] >= 1.0f) {
        previousOffset[1] = readOffset[1];
        crossfade[1] = 0.0f;
        readOffset[1] = 0;
        segmentCount[1] = 0;
        repeatCount[1] = 0;
        resync = false;
    }
}

void DigitalDistortion::processStutter(float fL, float fR, float& sL, float& sR)
{
    const int n = lineLength;
    // Writing comes before reading, so an offset of 0 returns the current frame and passes the
    // input through live.
    lines[0][writeIndex] = fL;
    lines[1][writeIndex] = fR;
    float g[2];
    for (int c = 0; c < 2; ++c) {
        const float* line = lines[c].get();
        // Offsets stay below three of the longest segments, well inside the line.
        const int now = ((writeIndex - readOffset[c]) % n + n) % n;
        const int before = ((writeIndex - previousOffset[c]) % n + n) % n;
        g[c] = line[now] * crossfade[c] + line[before] * (1.0f - crossfade[c]);
    }
    writeIndex = (writeIndex + 1) % n;
    sL = g[0] * glitchAmount + fL * (1.0f - glitchAmount);
    sR = g[1] * glitchAmount + fR * (1.0f - glitchAmount);
    // The fade advances after the read, so the first frame of a new slice still plays the old
    // offset in full.
    for (float& position : crossfade)
        if (position < 1.0f)
            position += crossfadeStep;
    ++segmentCount[0];
    ++segmentCount[1];
    if (segmentCount[0] >= segmentLength[0])
        endSegment(0, true);
    if (segmentCount[1] >= segmentLength[1])
        endSegment(1, false);
}

// Rounds to the grid with a different offset for each channel and sign. At full stereo the left
// rounds positive values by 0.98 and negative ones by 0.48, and the right does the reverse; at
// zero stereo all use 0.98. With 32 steps, 0.1 becomes level 4 on the left and level 3 on the
// right, before the gain.
float DigitalDistortion::quantise(int c, float s) const
{
    const float o = kDigitalOffRounding + 0.5f * (1.0f - stereo);
    const float up = c == 0 ? kDigitalUpRounding : o;
    const float down = c == 0 ? o : kDigitalUpRounding;
    if (c == 1 && s == 0.0f)
        return 0.0f;
    if (c == 0 ? s >= 0.0f : s > 0.0f)
        return std::trunc(s * steps + up) * stepsInverse * levelGain;
    return -std::trunc(-s * steps + down) * stepsInverse * levelGain;
}

void DigitalDistortion::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                                std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // A skipped block counts as one step here, whatever its length, so parameters keep gliding
        // but more slowly than while audio runs.
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            controlUpdate();
        }
        depth = depthTarget;
        return;
    }
    // The step is worked out anew for each block from the distance left, and a tiny one is
    // replaced by a jump to the exact target.
    float inc = (depthTarget - depth) * Frame::blockRamp(rampStep, numFrames);
    if (std::fabs(inc) < kDigitalDepthSnap) {
        depth = depthTarget;
        inc = 0.0f;
    }
    const float boost = 1.0f + (depthBoost - 1.0f) * envelopeAmount;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            controlUpdate();
        }
        if (--bitCountdown <= 0) {
            bitCountdown = bitPeriod;
            const float r = randomBipolar();
            // At full bit depth there is no drift, so that setting stays unaltered. Elsewhere the
            // clamp keeps the draw within the legal range.
            bitsTarget = bits < kMaxBits ? std::clamp(bits * (1.0f + bitDrift * r), kMinBits, kMaxBits) : bits;
        }
        if (--rateCountdown <= 0) {
            rateCountdown = ratePeriod;
            const float r = randomBipolar();
            rateTarget = rate < kNoReductionHz ? std::clamp(rate * (1.0f + rateDrift * r), kDigitalMinRate, kNoReductionHz)
                                               : rate;
        }
        if (--lengthCountdown <= 0) {
            lengthCountdown = lengthPeriod;
            const float r = randomBipolar();
            // The limit of 1 keeps segments within 60 ms, which bounds how far back the stutter
            // reads in the line.
            lengthTarget = std::min(1.0f, glitchLength * (1.0f + lengthDrift * r));
        }
        depth += inc;

        // Both inputs are copied before either output is written, so the frame still works when
        // input and output share buffers.
        const float x[2] = { in[0][i], in[1][i] };
        float f[2];
        for (int c = 0; c < 2; ++c) {
            onePoleStep(lowpassState[c], lowpassCoef, x[c]);
            onePoleStep(highpassState[c], highpassCoef, lowpassState[c]);
            f[c] = lowpassState[c] - highpassState[c];
        }
        float s[2];
        processStutter(f[0], f[1], s[0], s[1]);
        for (int c = 0; c < 2; ++c) {
            holdPhase[c] -= 1.0f;
            if (holdPhase[c] < 0.0f) {
                // Adding the hold length keeps the fraction, so uneven holds average out: with 2.5
                // frames, captures fall alternately 3 and 2 frames apart.
                holdPhase[c] += holdLength;
                held[c] = quantise(c, s[c]);
            }
        }
        const float e = std::max(kDigitalEnvelopeGain * std::fabs(x[1]),
                                 kDigitalEnvelopeGain * std::fabs(x[0]) + kDigitalEnvelopeFloor);
        // The first stage jumps up to a peak at once and falls with a time constant of about 10
        // ms; the second stage rounds off that jump.
        if (e > envelopeStage1)
            envelopeStage1 = e;
        else
            onePoleStep(envelopeStage1, envelopeCoef, e);
        onePoleStep(envelopeStage2, envelopeCoef, envelopeStage1);
        const float m = std::min(1.0f, envelopeStage2);
        // An envelope amount of 0 gives a weight of 1, so depth alone sets the mix. At 1 the
        // effect follows the input level, reaching full weight at a steady level of 1/6.
        const float wEnv = 1.0f - envelopeAmount + envelopeAmount * m;
        float mix = wEnv * depth;
        // The boost applies only where the envelope has lowered the mix. With depth 1, boost 3 and
        // weight 0.4, the mix is 1.2, limited to 1.
        if (mix < depth)
            mix = std::min(1.0f, mix * boost);
        for (int c = 0; c < 2; ++c) {
            // Rounding differently for each sign shifts the held signal off centre; subtracting
            // its slow average removes that shift.
            onePoleStep(dcState[c], dcCoef, held[c]);
            const float y = held[c] - dcState[c];
            onePoleStep(wetState[c], wetCoef, y);
            // Only the filtered band is exchanged for its degraded copy, so input outside the
            // input filters stays dry even at full mix, and a mix of 0 returns the input.
            out[c][i] = x[c] + mix * (wetState[c] - f[c]);
        }
    }
}

} // namespace Ysk::Z5M
