/*
 * Mixes a fuzz and a swept wah filter, in either order, with the dry stereo input. Parameter
 * changes only set targets and coefficients; a grid of fixed periods cuts each block, working out
 * glide steps and the LFO phase at the start of a period and tidying states at its end. Between
 * those ticks each frame feeds a peak detector, the fuzz on the summed channels and the wah per
 * channel. While the wah is active, a slower control step turns the LFO or the detected peak into
 * pedal position, damping, cutoff and band gain.
 */
#include "dsp/effects/filters/FuzzWah.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/blocks/modulation/TempoDivisions.h"
#include "dsp/effects/distortion/HardClipMean.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace FuzzWahHelpers {

constexpr float kDriveLaw = 4.6f;
constexpr float kDriveOffset = 1.5f;
constexpr float kInputHz = 1250.0f;
constexpr float kDcHz = 315.0f;
constexpr float kDetectorHz = 14000.0f;
constexpr float kRateHz = 40.0f;
constexpr float kFreqBase = 50.0f;
constexpr float kFreqRatio = 80.0f;
constexpr float kTwoPi = 6.283f;
constexpr float kLfoLead = 0.05f;
constexpr float kLfoOffset = 0.6f;
constexpr float kPeakRest = 1e-6f;
constexpr float kQuietPeak = 0.001f;
constexpr float kFloor = 1e-8f;

const vqParameterTypeString* orderType()
{
    static const vqParameterTypeString type("Fuzz>Wah|Wah>Fuzz", -1);
    return &type;
}

const vqParameterTypeString* filterModeType()
{
    static const vqParameterTypeString type("Lowpass|Bandpass|Highpass", -1);
    return &type;
}

const vqParameterTypeString* modModeType()
{
    static const vqParameterTypeString type("LFO|Env", -1);
    return &type;
}

const vqParameterTypeFloat* driveType()
{
    static const vqParameterTypeFloat type("dB", "%.0f", 0.0f, 40.0f);
    return &type;
}

const vqParameterTypeExp* toneType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 1000.0f, 10000.0f);
    return &type;
}

const vqParameterTypeExp* wahFreqType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 50.0f, 4000.0f);
    return &type;
}

// Rows stand in the order of the parameter indices, since the constructor picks the rate row by
// kModRate.
const vqParameterInfo* parameterInfoTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    static const auto table = parameterTable<FuzzWah::kNumParameters>({
        param("Mix").type(percent).byDefault(1.0f),
        param("Order").type(orderType()),
        param("Fuzz").type(onOff),
        param("FuzzMix").named("Fuzz Mix").type(percent).byDefault(1.0f),
        param("Drive").type(driveType()).byDefault(0.5f),
        param("Tone").type(toneType()).byDefault(0.5f),
        param("Output").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("Wah").type(onOff).byDefault(1.0f),
        param("WahMix").named("Wah Mix").type(percent).byDefault(1.0f),
        param("Pedal").type(percent).byDefault(0.5f),
        param("MinFreq").named("Min Freq").type(wahFreqType()).byDefault(0.49f),
        param("MaxFreq").named("Max Freq").type(wahFreqType()).byDefault(0.85f),
        param("MinReso").named("Min Reso").type(percent).byDefault(0.55f),
        param("MaxReso").named("Max Reso").type(percent).byDefault(0.33f),
        param("FilterMode").named("Filter Mode").type(filterModeType()).byDefault(0.5f),
        param("ModMode").named("Mod Mode").type(modModeType()),
        param("ModRate").named("Rate").type(FuzzWah::typeDivisions()).byDefault(0.75f),
        param("ModDepth").named("Depth").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
    });
    return table.data();
}

// Falls as the cube of the remaining travel, so resonance builds early: 0 gives 1.0, 0.55 gives
// about 0.137 and 1 gives 0.05. The floor keeps some damping at full resonance.
inline float dampingOf(float v)
{
    const float open = 1.0f - v;
    return 0.95f * open * open * open + 0.05f;
}

// The wah's coefficient at a normalised frequency f (a fraction of the sample rate).
inline float wahCoefficient(float f)
{
    // The polynomial bends the coefficient down as f rises: 4000 Hz at a rate of 48000 gives about
    // 0.513, where the plain product would give 0.524.
    return (1.0f - 3.0f * f * f) * kTwoPi * f;
}

} // namespace FuzzWahHelpers

// Interpolation points over the normalised frequency in tenths. The top position, 10, still reads
// the entry after it, so the table needs twelve entries.
const float FuzzWah::kBandGains[kBandGainEntries] = { 0.34f, 0.3f,  0.29f, 0.25f, 0.25f, 0.34f,
                                                      0.53f, 0.94f, 1.14f, 1.32f, 1.32f, 1.32f };

const vqParameterTypeString* FuzzWah::typeDivisions()
{
    static const vqParameterTypeString type(TempoDivisions::kList, -1);
    return &type;
}

FuzzWah::FuzzWah(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace FuzzWahHelpers;
    SwitchedDescriptor::addVariants(descriptors, parameterInfoTable()[kModRate], Z5Effect::typePercent());
    declareParameters(parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
    HardClipMean::reset(clip, kClipThreshold);
}

// The payload is not read: the id alone switches the modulation to the envelope.
bool FuzzWah::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != fourCharCode("PTCC"))
        return false;
    setParameter(kModMode, 1.0f);
    return true;
}

// The beat length enters the LFO's phase step. A jump in position needs no handling here because
// startPeriod takes the phase from the song position afresh.
void FuzzWah::tempoChanged(std::uint32_t changes, double positionJump)
{
    updateModRate();
}

// Sets the rate-dependent values of both modulation modes, and must run again when the mode, the
// tempo or the rate control changes.
void FuzzWah::updateModRate()
{
    using namespace FuzzWahHelpers;
    const float r = values[kModRate];
    const float rate = getRateOrDefault();
    oneMinusRate = 1.0f - r;
    // Applied once per control step. At r = 0.75 and a rate of 48000 the inner exponent is 4.1875,
    // which gives a factor of about 0.9986.
    envelopeDecay = std::exp(-std::exp(3.0f * r * r + 2.5f) / rate);
    controlSmoothing = (envelopeMode ? 30.0f * r + 2.0f : 32.0f) * kRateHz / rate;
    cyclesPerBeat = TempoDivisions::cyclesPerBeat(typeDivisions()->toStep(r));
    // A cycle spans 2 in phase, hence the factor 2, and one step covers kControlPeriod samples.
    phaseStep = static_cast<float>(Frame::beatsPerSampleOf(streamInfo)) * 2.0f * kControlPeriod * cyclesPerBeat;
    beatsPerCycle = 1.0f / cyclesPerBeat;
}

// Works from the stored values, so the cases that need a second parameter, such as the two
// frequency ends, find it in values.
void FuzzWah::setParameter(int index, float value)
{
    using namespace FuzzWahHelpers;
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    const float rate = getRateOrDefault();
    switch (index) {
    case kMix: mixTarget = v; break;
    case kOrder: fuzzFirst = orderType()->toStep(v) == 0; break;
    case kFuzz: fuzzOn = typeOnOff()->toStep(v) != 0; break;
    case kFuzzMix: fuzzMixTarget = v; break;
    case kDrive: {
        // Squaring gives finer control at the low end: 0.5 yields s = 0.25 and a drive of about
        // 1.66, 1 yields about 98. The bias stays at -0.125 up to s = 0.5, then rises without a
        // jump to 0 at s = 1.
        const float s = v * v;
        driveTarget = std::exp(kDriveLaw * s) - kDriveOffset;
        biasTarget = s > 0.5f ? 0.25f * s - 0.25f : -0.125f;
        break;
    }
    case kTone: toneTarget = onePoleCoefficient(1000.0f * std::pow(10.0f, v) / rate); break;
    case kOutput: outputTarget = v * v; break;
    case kWah: wahOn = typeOnOff()->toStep(v) != 0; break;
    case kWahMix: wahMixTarget = v; break;
    case kPedal: pedal = v; break;
    case kMinFreq:
    case kMaxFreq: {
        // Either end changes the ratio, so both are recomputed. The sweep is minCoefficient ·
        // exp(logRatio · p), exact at both ends; a maximum below the minimum makes logRatio
        // negative and the sweep run downwards.
        const float fmin = kFreqBase * std::pow(kFreqRatio, values[kMinFreq]) / rate;
        const float fmax = kFreqBase * std::pow(kFreqRatio, values[kMaxFreq]) / rate;
        minCoefficient = wahCoefficient(fmin);
        logRatio = std::log(wahCoefficient(fmax) / minCoefficient);
        break;
    }
    case kMinReso: minDamping = dampingOf(v); break;
    case kMaxReso: maxDamping = dampingOf(v); break;
    case kFilterMode:
        // modeGain doubles as the mark of the bandpass: controlStep tests it against 0.2, so the
        // other two modes must stay above that and the bandpass below.
        switch (filterModeType()->toStep(v)) {
        case 0: modeGain = 0.5f; postCoefficient = 100.0f / rate; highpassMode = false; break;
        case 1: modeGain = 0.178f; postCoefficient = 2000.0f / rate; highpassMode = false; break;
        default: modeGain = 0.5f; postCoefficient = 2000.0f / rate; highpassMode = true; break;
        }
        break;
    case kModMode:
        envelopeMode = modModeType()->toStep(v) != 0;
        SwitchedDescriptor::select(descriptors, this, observer.get(), kModRate, envelopeMode);
        // Applies the rate again after envelopeMode has changed, because the control smoothing
        // depends on both.
        setParameter(kModRate, values[kModRate]);
        break;
    case kModRate: updateModRate(); break;
    case kModDepth: {
        // A signed square keeps the direction and softens the centre: 0.75 gives 0.375, 1 gives
        // 1.5 and 0 gives -1.5.
        const float d = v - 0.5f;
        depth = 6.0f * d * std::fabs(d);
        break;
    }
    default: break;
    }
}

// Jumps every glide to its target and puts the sweep at the pedal, so it needs targets that are
// already worked out. The wah's filter memories are left to the callers.
void FuzzWah::resetState()
{
    limiter = 0.0f;
    peak = 0.0f;
    follower1 = follower2 = 0.0f;
    mix = mixTarget;
    drive = driveTarget;
    bias = biasTarget;
    tone = toneTarget;
    output = outputTarget;
    fuzzActive = fuzzOn;
    fuzzMix = fuzzOn ? fuzzMixTarget : 0.0f;
    wahActive = wahOn;
    wahMix = wahOn ? wahMixTarget : 0.0f;
    c1 = c2 = minCoefficient * std::exp(logRatio * pedal);
    damping = minDamping + (maxDamping - minDamping) * pedal;
    pedalPosition = pedal;
}

bool FuzzWah::prepare(vqStreamInfo* info)
{
    using namespace FuzzWahHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    rateBase = kRateHz / rate;
    // Runs before resetState, which copies the targets these values produce.
    applyStoredValues(kNumParameters);
    resetState();
    HardClipMean::reset(clip, kClipThreshold);
    toneBand = toneLow = 0.0f;
    inputLowpass = 0.0f;
    dc = 0.0f;
    inputCoefficient = kInputHz / rate;
    dcCoefficient = kDcHz / rate;
    bandGain = bandGainIncrement = bandFactor = 0.0f;
    controlCounter = 0;
    lfoPhase = 0.0f;
    grid.reset(streamInfo != nullptr ? streamInfo->blockSize : vqStreamInfo::kDefaultBlockSize);
    for (int c = 0; c < 2; ++c)
        band[c] = low[c] = previous[c] = post[c] = 0.0f;
    detectorBand = detectorLow = 0.0f;
    detectorCoefficient = kDetectorHz / rate;
    prepared = true;
    return true;
}

// Handles one mono sample and advances four glides, so it must be called at most once per frame or
// they would overshoot.
float FuzzWah::fuzz(float u)
{
    drive += driveStep;
    bias += biasStep;
    tone += toneStep;
    output += outputStep;
    onePoleStep(inputLowpass, inputCoefficient, u);
    // Only what lies above the input low-pass is driven; lows pass at unity and highs gain 1 +
    // drive.
    float w = (u - inputLowpass) * drive + u;
    // Tracks the mean magnitude and divides only when it passes 1: a mean of 2 halves the signal,
    // quieter input is left alone.
    onePoleStep(limiter, dcCoefficient, std::fabs(w));
    if (limiter > 1.0f)
        w /= limiter;
    // Shifting the signal before the clipper and back after it makes the clipping uneven between
    // the two polarities.
    w += bias;
    const float v = HardClipMean::process(clip, w) - bias;
    toneBand += tone * (v - toneBand - toneLow);
    toneLow += tone * toneBand;
    const float z = toneLow - kCubic * toneLow * toneLow * toneLow;
    // Subtracting the slow average removes the offset that uneven clipping leaves.
    onePoleStep(dc, dcCoefficient, z);
    return (z - dc) * output;
}

// Recomputes the wah's slow-moving values from the peak gathered since the last step or from the
// LFO phase.
void FuzzWah::controlStep()
{
    using namespace FuzzWahHelpers;
    float m;
    if (envelopeMode) {
        // A quiet input decays the fast follower here and again below, so silence releases it at
        // twice the speed.
        if (peak < kQuietPeak)
            follower1 *= envelopeDecay;
        if (10.0f * peak > follower1)
            follower1 = 10.0f * peak;
        else
            follower1 *= envelopeDecay;
        // The second follower drops at once to the first but climbs towards it slowly. Subtracting
        // a share of it leaves mainly the attacks at low rates and the whole envelope at rate 1.
        if (follower2 > follower1)
            follower2 = follower1;
        else
            follower2 = follower1 + (follower2 - follower1) * envelopeDecay;
        m = follower1 - oneMinusRate * follower2;
    } else {
        lfoPhase += phaseStep;
        if (lfoPhase > 2.0f)
            lfoPhase -= 2.0f;
        // Folds the phase into a triangle, then smooths its corners: t = 0 gives -1, 0.5 gives 0
        // and 1 gives 1.
        const float t = lfoPhase > 1.0f ? 2.0f - lfoPhase : lfoPhase;
        m = t * t * (6.0f - 4.0f * t) - 1.0f;
    }
    const float p = std::clamp(m * depth + pedal, 0.0f, 1.0f);
    pedalPosition = p;
    const float k = controlSmoothing;
    onePoleStep(damping, k, minDamping + (maxDamping - minDamping) * p);
    onePoleStep(c1, k, minCoefficient * std::exp(logRatio * p));
    // c2 chases c1, which chases the target, so the cutoff starts and ends its moves gently.
    onePoleStep(c2, k, c1);
    float target;
    if (modeGain < 0.2f) {
        const float a = values[kMinFreq];
        const float b = values[kMaxFreq];
        // With ends 0.49 and 0.85 and p = 0.5 the position is 6.7, which gives 0.53 + 0.7 · (0.94
        // - 0.53) = 0.817.
        const float position = std::clamp((a + (b - a) * p) * 10.0f, 0.0f, 10.0f);
        const int i = std::min(static_cast<int>(position), 10);
        target = kBandGains[i] + (position - static_cast<float>(i)) * (kBandGains[i + 1] - kBandGains[i]);
        bandFactor = 2.0f * c2 * c2;
    } else {
        target = kFloor;
        bandFactor = highpassMode ? 0.5f : 0.0f;
    }
    // A per-sample slope towards the target, recomputed at each control step from the gain reached
    // so far.
    bandGainIncrement = (target - bandGain) * rateBase;
    // Starts a new maximum, just above zero, for the next control step.
    peak = kPeakRest;
}

void FuzzWah::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // The skipped frames still count on the grid, so later ticks keep their place in the
        // stream.
        grid.pass(numFrames);
        resetState();
        return;
    }
    // The LFO takes the song position and the glides their steps at the grid's ticks, and the
    // tiny states are flushed at its ticks, so that all of it lands alike however the host cuts
    // the stream.
    grid.forEachPiece(numFrames, offset, [&](std::int64_t n, std::int64_t at, bool startsPeriod, bool endsPeriod) {
        // The song position belongs to the start of the call, so the tick is passed as frames into
        // it, without the buffer offset.
        if (startsPeriod)
            startPeriod(at - offset);
        renderFrames(in, out, n, at);
        if (endsPeriod)
            finishPeriod();
    });
}

void FuzzWah::startPeriod(std::int64_t framesIntoCall)
{
    using namespace FuzzWahHelpers;
    // The LFO restarts from the position in the bar, that of the tick's frame, every period.
    const double bpc = beatsPerCycle;
    double position = Frame::beatsIntoBar(streamInfo)
        + static_cast<double>(framesIntoCall) * Frame::beatsPerSampleOf(streamInfo);
    if (!std::isfinite(position))
        position = 0.0;
    // Wraps the position into one LFO cycle. With one cycle per beat, 2.25 beats becomes 0.25 and
    // the phase (0.5 + 0.05) · 1 + 0.6 = 1.15.
    position -= std::floor(position / bpc) * bpc;
    lfoPhase = static_cast<float>((2.0 * position + kLfoLead) * cyclesPerBeat + kLfoOffset);

    const float ramp = Frame::blockRamp(rampStep, grid.period());
    mixStep = Frame::rampStep(mix, mixTarget, ramp);
    // Cleared first so that a stage which is off and fully faded out gets no movement.
    driveStep = biasStep = toneStep = fuzzMixStep = wahMixStep = 0.0f;
    if (fuzzOn || fuzzActive) {
        driveStep = Frame::rampStep(drive, driveTarget, ramp);
        biasStep = Frame::rampStep(bias, biasTarget, ramp);
        toneStep = Frame::rampStep(tone, toneTarget, ramp);
        fuzzMixStep = Frame::rampStep(fuzzMix, fuzzOn ? fuzzMixTarget : 0.0f, ramp);
        // Switching off only sends the mix towards 0; the stage keeps running until the fade is
        // done, which avoids a click.
        fuzzActive = fuzzOn || fuzzMix > 1e-6f;
    }
    if (wahOn || wahActive) {
        wahMixStep = Frame::rampStep(wahMix, wahOn ? wahMixTarget : 0.0f, ramp);
        wahActive = wahOn || wahMix > 1e-6f;
    }
    outputStep = Frame::rampStep(output, outputTarget, ramp);
}

void FuzzWah::renderFrames(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const float inL = in[0][i];
        const float inR = in[1][i];
        const float s = inL + inR;
        // The detector follows the high-passed channel sum, and peak keeps its largest positive
        // value. It runs even when the wah is off.
        const float h = s - detectorLow - detectorBand + FuzzWahHelpers::kFloor;
        peak = std::max(peak, h);
        detectorBand += detectorCoefficient * h;
        detectorLow += detectorCoefficient * detectorBand;
        float x[2] = { inL, inR };
        if (fuzzActive && fuzzFirst) {
            const float f = fuzz(s);
            fuzzMix += fuzzMixStep;
            for (float& value : x)
                value += fuzzMix * (f - value);
        }
        if (wahActive) {
            // Counts frames across pieces and calls, so control steps stay evenly spaced while the
            // wah is active.
            if (--controlCounter < 0) {
                controlCounter = kControlPeriod - 1;
                controlStep();
            }
            bandGain += bandGainIncrement;
            for (int c = 0; c < 2; ++c) {
                const float u = previous[c];
                // One step of a two-integrator filter fed with the sum of this input and the last;
                // previous is updated only after the output has used it.
                const float hp = x[c] + u - low[c] - damping * band[c];
                band[c] += c2 * hp;
                low[c] += c2 * band[c] + FuzzWahHelpers::kFloor;
                onePoleStep(post[c], postCoefficient, low[c]);
                const float y = highpassMode ? hp : low[c] - post[c];
                const float wah = modeGain * y + bandGain * band[c] + bandFactor * (u - x[c]);
                previous[c] = x[c];
                x[c] += wahMix * (wah - x[c]);
            }
            // Moves once per frame, after both channels, so left and right share the same mix.
            wahMix += wahMixStep;
        }
        if (fuzzActive && !fuzzFirst) {
            const float f = fuzz(x[0] + x[1]);
            fuzzMix += fuzzMixStep;
            for (float& value : x)
                value += fuzzMix * (f - value);
        }
        // The dry side is the untouched input, read before the write, so in and out may be the
        // same buffers.
        out[0][i] = inL + mix * (x[0] - inL);
        out[1][i] = inR + mix * (x[1] - inR);
        mix += mixStep;
    }
}

void FuzzWah::finishPeriod()
{
    using namespace FuzzWahHelpers;
    if (fuzzActive) {
        // A mean of magnitudes cannot be negative, so it needs no absolute value as the others do.
        if (limiter < kFloor)
            limiter = 0.0f;
        if (std::fabs(inputLowpass) < kFloor)
            inputLowpass = 0.0f;
        if (std::fabs(dc) < kFloor)
            dc = 0.0f;
        if (std::fabs(toneBand) + std::fabs(toneLow) < kFloor)
            toneBand = toneLow = 0.0f;
    } else {
        // An idle fuzz forgets its signal, and its drive jumps to the target, so switching it on
        // again starts from zero with the current setting.
        limiter = 0.0f;
        fuzzMix = 0.0f;
        dc = 0.0f;
        clip.magnitude = 0.0f;
        toneBand = toneLow = 0.0f;
        inputLowpass = 0.0f;
        drive = driveTarget;
    }
    if (!wahActive) {
        peak = 0.0f;
        follower1 = follower2 = 0.0f;
        detectorBand = detectorLow = 0.0f;
        wahMix = 0.0f;
        bandGainIncrement = 0.0f;
        for (int c = 0; c < 2; ++c)
            band[c] = low[c] = previous[c] = post[c] = 0.0f;
        // An idle wah waits at the bare pedal position, without modulation, ready to fade in from
        // there.
        c1 = c2 = minCoefficient * std::exp(logRatio * pedal);
        damping = minDamping + (maxDamping - minDamping) * pedal;
    }
}

} // namespace Ysk::Z5M
