/*
 * Saturates a stereo signal by working out a gain for each sample rather than the shaped sample
 * itself, which lets that gain be linked between channels, released slowly and metered.
 * setParameter() sets targets and switches, and process() ramps the levels towards those targets
 * over the block. Each frame passes from clipFrame(), which fills clipGain, to make-up scaling,
 * then a limiter common to both channels, and last the dry/wet mix. The anti-aliased path also
 * depends on the previous samples, so its histories are cleared in prepare() and when the option
 * is switched on. getData() reads the meters that process() leaves behind.
 */
#include "dsp/effects/distortion/SoftClipper.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace SoftClipperHelpers {

constexpr float kTwoOverPi = 0.6366198f;
constexpr float kLn2 = 0.6931472f;
// cosh overflows a float a little above 88, so the logarithm switches to its straight-line form
// before that.
constexpr float kLogCoshLimit = 85.0f;
// Below this distance between two samples the difference quotient in gainOf() would divide
// rounding noise by almost nothing.
constexpr float kSmallStep = 0.0001f;
constexpr float kSmallTanhMean = 0.01f;
constexpr float kLimiterReleaseHz = 1.25f;
constexpr float kShelfNyquistShare = 0.45f; // the shelf corner stays below Nyquist at low rates

// Runs from 1 % to 10000 %, matching the 0.01 to 100 that setParameter() computes, so 100 % is a
// drive of 1.
const vqParameterTypeExp* driveType()
{
    static const vqParameterTypeExp type("%", "%.1f", 1.0f, 10000.0f);
    return &type;
}

const vqParameterTypeString* curveType()
{
    static const vqParameterTypeString type("Tanh|Sine|Parabolic", -1);
    return &type;
}

const vqParameterTypeSquared* releaseType()
{
    static const vqParameterTypeSquared type("ms", "%.1f", 0.1f, 100.0f);
    return &type;
}

// Rows must follow the SoftClipper parameter enum, since setParameter() switches on the same
// indices.
const vqParameterInfo* parameterInfoTable()
{
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    static const auto table = parameterTable<SoftClipper::kNumParameters>({
        param("Drive").type(driveType()).byDefault(0.5f),
        param("Curve").named("Shape").type(curveType()),
        param("PostGain").named("Post Level").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("OutLevel").named("Out Level").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("ADAA").named("Anti-Aliasing").type(onOff),
        param("StereoLink").named("Stereo Link").type(onOff),
        param("ReleaseMode").named("Release Mode").type(onOff),
        param("ReleaseTime").named("Release Time").type(releaseType()).byDefault(0.35f),
        param("TruePeakLim").named("True Peak Lim").type(onOff),
    });
    return table.data();
}

inline float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// ln cosh a, as |a| − ln 2 far out.
inline float logCosh(float a, bool far)
{
    return far ? std::fabs(a) - kLn2 : std::log(std::cosh(a));
}

// Sine's scaled anti-derivative.
inline float sineIntegral(float x)
{
    // Past full scale the curve is flat, so its integral goes on as a straight line. Both forms
    // give 1 at x = 1, which keeps the difference quotient free of jumps.
    if (x > 1.0f)
        return (x - 1.0f) * DspMath::kHalfPi + 1.0f;
    if (x < -1.0f)
        return (x + 1.0f) * -DspMath::kHalfPi + 1.0f;
    return 1.0f - std::cos(DspMath::kHalfPi * x);
}

// Integral of 2x - x² for positive x and of its mirror image for negative x. At x = 1 the cubic
// gives 1 - 1/3 and the straight line the same 2/3, so the pieces join.
inline float parabolicIntegral(float x)
{
    if (x > 1.0f)
        return x - 1.0f / 3.0f;
    if (x < -1.0f)
        return -x - 1.0f / 3.0f;
    const float x2 = x * x;
    return x > 0.0f ? x2 - x2 * x / 3.0f : x2 + x2 * x / 3.0f;
}

} // namespace SoftClipperHelpers

SoftClipper::SoftClipper(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    shelf.clear();
    declareParameters(SoftClipperHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

float SoftClipper::curveScale(int curve)
{
    using namespace SoftClipperHelpers;
    switch (curve) {
    // tanh(2x) has a slope of 2 at zero, so half of it passes small signals at unity.
    case kTanh: return 0.5f;
    // The sine curve has a slope of π/2 at zero, which this cancels in the same way.
    case kSine: return kTwoOverPi;
    default: return 1.0f;
    }
}

// The static curve, limited to ±1. Sine and parabola reach 1 exactly at x = 1 with zero slope, so
// they are held there; without the hold both would turn back down for larger input.
float SoftClipper::curveValue(int curve, float x)
{
    switch (curve) {
    case kTanh:
        return std::tanh(2.0f * x);
    case kSine:
        return std::fabs(x) <= 1.0f ? std::sin(DspMath::kHalfPi * x) : SoftClipperHelpers::sign(x);
    default:
        if (x > 1.0f || x < -1.0f)
            return SoftClipperHelpers::sign(x);
        return x > 0.0f ? 2.0f * x - x * x : 2.0f * x + x * x;
    }
}

// Expresses the curve as a factor on its input. Zero would divide by zero and gets a fixed gain
// instead, while infinite or NaN input gets a gain of 0.
float SoftClipper::plainGain(float x) const
{
    if (x == 0.0f || !std::isfinite(x))
        return x == 0.0f ? 1.0f / scale : 0.0f;
    return curveValue(curve, x) / x;
}

// With anti-aliasing on, the curve is averaged over the straight line from the previous sample to
// this one, using the difference of its integral, and divided by the midpoint of that line. For
// the parabola going from 0 to 1 the average is 2/3 and the midpoint 0.5, giving a gain of 4/3.
// The caller must therefore multiply by the mean of two samples, not by the current one. Each call
// advances the channel's history, so it may run only once per channel and frame.
float SoftClipper::gainOf(int channel, float x)
{
    using namespace SoftClipperHelpers;
    if (!antiAliasing)
        return plainGain(x);
    const float before = curveHistory[channel];
    // For tanh the history holds the doubled argument, so it is halved on reading and doubled on
    // writing.
    const float previous = curve == kTanh ? 0.5f * before : before;
    curveHistory[channel] = curve == kTanh ? 2.0f * x : x;
    const float m = 0.5f * (x + previous);
    if (m == 0.0f || !std::isfinite(m))
        return m == 0.0f ? 1.0f / scale : 0.0f;
    const float step = x - previous;
    float value;
    // Here the two integrals are nearly equal and their difference would lose its precision, so
    // the curve is read at the midpoint instead. Tanh needs the second test because ln cosh is
    // even: samples of opposite sign and similar size give almost the same value.
    if (std::fabs(step) < kSmallStep || (curve == kTanh && std::fabs(m) < kSmallTanhMean)) {
        value = curveValue(curve, m);
    } else if (curve == kTanh) {
        const float a = 2.0f * x;
        const float b = 2.0f * previous;
        // Both ends use the same form of the logarithm as soon as one of them is far out.
        const bool far = std::fabs(a) > kLogCoshLimit || std::fabs(b) > kLogCoshLimit;
        value = (logCosh(a, far) - logCosh(b, far)) / (a - b);
    } else if (curve == kSine) {
        // sineIntegral() is π/2 times the true integral, and the last factor takes that out again.
        value = (sineIntegral(x) - sineIntegral(previous)) / step * kTwoOverPi;
    } else {
        value = (parabolicIntegral(x) - parabolicIntegral(previous)) / step;
    }
    return value / m;
}

// Updates clipGain for both channels. In release mode the gain falls at once when the signal needs
// more reduction and recovers through a one-pole; otherwise it follows each sample directly.
void SoftClipper::clipFrame(float left, float right)
{
    const float x[2] = { left, right };
    for (int c = 0; c < 2; ++c) {
        const float g = gainOf(c, x[c]);
        if (!releaseMode) {
            clipGain[c] = g;
            continue;
        }
        if (antiAliasing) {
            // previousDriven holds the sample before drive, so the current drive is applied to it
            // here. The tracker follows the plain curve gain and decides between attack and
            // release, while clipGain itself takes the anti-aliased value.
            const float plain = plainGain(0.5f * (previousDriven[c] * drive + x[c]));
            if (releaseTracker[c] > plain) {
                releaseTracker[c] = plain;
                clipGain[c] = g;
            } else {
                onePoleStep(releaseTracker[c], releaseCoefficient, plain);
                onePoleStep(clipGain[c], releaseCoefficient, g);
            }
        } else if (clipGain[c] > g) {
            clipGain[c] = g;
        } else {
            onePoleStep(clipGain[c], releaseCoefficient, g);
        }
    }
}

void SoftClipper::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    switch (index) {
    case kDrive:
        // Exponential control: 0 gives 0.01, the default 0.5 gives 1 and 1 gives 100.
        driveTarget = std::pow(10000.0f, v) * 0.01f;
        break;
    case kCurve:
        curve = std::clamp(SoftClipperHelpers::curveType()->toStep(v), 0, 2);
        scale = curveScale(curve);
        setParameter(kDrive, values[kDrive]);
        break;
    case kPostGain:
        postTarget = v * v;
        break;
    case kOutLevel:
        // The default of 0.5 gives unity, and full scale gives a factor of 4.
        outLevelTarget = 4.0f * v * v;
        break;
    case kMix:
        // Both paths are at full level in the middle, and each half of the range fades only one of
        // them: 0.75 gives wet 1 and dry 0.5.
        if (v > 0.5f) {
            wetTarget = 1.0f;
            dryTarget = 2.0f - 2.0f * v;
        } else {
            dryTarget = 1.0f;
            wetTarget = 2.0f * v;
        }
        break;
    case kAntiAliasing:
        antiAliasing = v > 0.5f;
        // Only a flag is set here; process() clears the histories at the start of its next block.
        if (antiAliasing)
            antiAliasingReset = true;
        break;
    case kStereoLink:
        stereoLink = v > 0.5f;
        break;
    case kReleaseMode:
        releaseMode = v > 0.5f;
        break;
    case kReleaseTime: {
        // Squared so that short times get finer control: the default 0.35 gives about 12.3 ms. The
        // coefficient depends on the sample rate as well.
        const float ms = 0.1f + 99.9f * v * v;
        releaseCoefficient = onePoleCoefficient(1.0f / (ms * 0.001f) * 0.25f / getRateOrDefault());
        break;
    }
    case kTruePeakLimit:
        truePeak = v > 0.5f;
        break;
    default:
        break;
    }
}

bool SoftClipper::prepare(vqStreamInfo* info)
{
    using namespace SoftClipperHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    applyStoredValues(kNumParameters);
    for (int c = 0; c < 2; ++c) {
        clipGain[c] = 1.0f;
        releaseTracker[c] = 1.0f;
        curveHistory[c] = previousInput[c] = previousDriven[c] = 0.0f;
        history1[c] = history2[c] = 0.0f;
        lastWet[c] = 0.0f;
        inputPeaks[c].reset();
        outputPeaks[c].reset();
    }
    // The ramped levels jump to their targets, so the first block does not slide in from old
    // settings.
    wet = wetTarget;
    dry = dryTarget;
    drive = driveTarget;
    outLevel = outLevelTarget;
    post = postTarget;
    // The histories have just been cleared, so a reset still pending from the stored values is
    // dropped.
    antiAliasingReset = false;
    limiterGain = 1.0f;
    reduction.store(1.0f, std::memory_order_relaxed);
    shelf.setHighShelf(true, std::min(kShelfHz, kShelfNyquistShare * rate), kShelfA, kShelfQ, 1.0f, rate);
    limiterRelease = onePoleCoefficient(kLimiterReleaseHz / rate);
    prepared = true;
    return true;
}

void SoftClipper::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                          std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (antiAliasingReset) {
        antiAliasingReset = false;
        for (int c = 0; c < 2; ++c)
            curveHistory[c] = previousInput[c] = previousDriven[c] = 0.0f;
        limiterGain = 1.0f;
        shelf.setSmoothingTime(getRateOrDefault());
    }
    if (silenceTailSkips(flags, numFrames)) {
        // The ramps do not run during skipped silence, so the levels are moved straight to their
        // targets and the next sound starts with the current settings.
        wet = wetTarget;
        dry = dryTarget;
        drive = driveTarget;
        outLevel = outLevelTarget;
        post = postTarget;
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    // Each level gets a constant increment, worked out once per block and added on every frame,
    // which avoids steps when a parameter moves.
    const float wetStep = Frame::rampStep(wet, wetTarget, ramp);
    const float dryStep = Frame::rampStep(dry, dryTarget, ramp);
    const float driveStep = Frame::rampStep(drive, driveTarget, ramp);
    const float outStep = Frame::rampStep(outLevel, outLevelTarget, ramp);
    const float postStep = Frame::rampStep(post, postTarget, ramp);
    float inPeak[2] = {};
    float outPeak[2] = {};
    float meter = reduction.load(std::memory_order_relaxed);
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        wet += wetStep;
        dry += dryStep;
        drive += driveStep;
        outLevel += outStep;
        post += postStep;
        // Together with scale this makes the make-up factor k the larger of drive and scale. With
        // tanh, drive 1 and x = 0.5, the gain is tanh(1) / 0.5 = 1.523 and k is 1, so y = 0.762,
        // the curve value itself. Below a drive of 0.5, k stays at 0.5 and small signals pass at
        // about unity instead of being turned down.
        const float ratio = drive > scale ? drive / scale : 1.0f;
        // Kept apart from x because the dry path and the input meter use the unfiltered signal
        // even when the shelf runs.
        const float input[2] = { in[0][i], in[1][i] };
        float x[2] = { input[0], input[1] };
        for (int c = 0; c < 2; ++c)
            inPeak[c] = std::max(inPeak[c], std::fabs(input[c]));
        if (antiAliasing)
            shelf.processStereoSmoothed(x[0], x[1], input[0], input[1]);
        clipFrame(x[0] * drive, x[1] * drive);
        // The stronger reduction wins for both channels, which keeps the stereo image steady. In
        // release mode the shared value is also where the next frame's recovery starts.
        if (stereoLink)
            clipGain[0] = clipGain[1] = std::min(clipGain[0], clipGain[1]);
        meter = std::min(clipGain[0], clipGain[1]) * scale;
        const float k = scale * ratio;
        float y[2];
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c) {
            if (antiAliasing) {
                // The gain from gainOf() refers to the midpoint of two samples, so it is applied
                // to their mean.
                y[c] = 0.5f * (x[c] + previousInput[c]) * clipGain[c] * k;
                previousInput[c] = x[c];
            } else {
                y[c] = x[c] * clipGain[c] * k;
            }
            previousDriven[c] = x[c];
            float q = std::fabs(y[c]);
            if (truePeak) {
                // Estimates a peak between samples by extending the output along the larger of its
                // changes from one and two samples back. The estimate can only raise the measured
                // peak, never lower it.
                const float d1 = y[c] - history1[c];
                const float d2 = y[c] - history2[c];
                const float d = std::fabs(d1) > std::fabs(d2) ? d1 : d2;
                q = std::max(q, std::fabs(y[c] + kInterSampleFactor * d));
            }
            history2[c] = history1[c];
            history1[c] = y[c];
            peak = std::max(peak, q);
        }
        // A peak above full scale pulls the gain down at once, for example to 0.8 for a peak of
        // 1.25. The peak is taken over both channels and one gain serves both.
        if (peak > 1.0f) {
            if (limiterGain > 1.0f / peak)
                limiterGain = 1.0f / peak;
            else
                onePoleStep(limiterGain, limiterRelease, 1.0f);
        }
        onePoleStep(limiterGain, limiterRelease, 1.0f);
        // The release step never lets the limited path back above full scale.
        if (peak > 1.0f)
            limiterGain = std::min(limiterGain, 1.0f / peak);
        for (int c = 0; c < 2; ++c) {
            lastWet[c] = limiterGain * y[c];
            // The limiter acts before post gain, mix and output level, so these can still lift the
            // result above full scale.
            const float o = outLevel * (dry * input[c] + wet * post * lastWet[c]);
            out[c][i] = o;
            outPeak[c] = std::max(outPeak[c], std::fabs(o));
        }
    }
    for (int c = 0; c < 2; ++c) {
        // Peaks are gathered locally and handed over once per block rather than on every frame.
        inputPeaks[c].offer(inPeak[c]);
        outputPeaks[c].offer(outPeak[c]);
    }
    reduction.store(meter, std::memory_order_relaxed);
}

void* SoftClipper::getData(std::uint32_t id, std::int64_t* size)
{
    float* answer = nullptr;
    switch (id) {
    case MeterId::kReduction: {
        float held = reduction.load(std::memory_order_relaxed);
        // Each reading moves the stored gain halfway back to 1, so 0.5 becomes 0.75. The exchange
        // is retried if process() stores a new value in between, so that value is not overwritten
        // by a stale one. After success, held still has the gain from before the decay, which is
        // what gets reported.
        while (!reduction.compare_exchange_weak(held, (held - 1.0f) * 0.5f + 1.0f, std::memory_order_relaxed)) {
        }
        // The answer lives in a member array so that the returned pointer outlasts the call; the
        // next request for the same meter overwrites it.
        answers[0] = MeterScale::gainValue(std::min(1.0f, held));
        answer = &answers[0];
        break;
    }
    case MeterId::kInputLeft: answers[1] = MeterScale::levelValue(inputPeaks[0].takeAndHalve()); answer = &answers[1]; break;
    case MeterId::kInputRight: answers[2] = MeterScale::levelValue(inputPeaks[1].takeAndHalve()); answer = &answers[2]; break;
    case MeterId::kOutputLeft: answers[3] = MeterScale::levelValue(outputPeaks[0].takeAndHalve()); answer = &answers[3]; break;
    case MeterId::kOutputRight: answers[4] = MeterScale::levelValue(outputPeaks[1].takeAndHalve()); answer = &answers[4]; break;
    default: break;
    }
    // The size pointer is optional. An unknown id yields a null pointer and a size of 0.
    if (size != nullptr)
        *size = answer != nullptr ? static_cast<std::int64_t>(sizeof(float)) : 0;
    return answer;
}

} // namespace Ysk::Z5M
