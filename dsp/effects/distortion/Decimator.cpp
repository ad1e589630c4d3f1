/*
 * Reduces bit depth and sample rate: a fractional countdown decides when a new input value is
 * taken, shape clips, quantises and rectifies it, and the result is held until the next.
 * applyParameter turns values into targets, which process glides to, and into coefficients used
 * directly. At a slower control rate, controlUpdate combines the rate setting, the LFO and an
 * envelope of the input into the hold length. With anti-aliasing on, filters surround the hold and
 * its steps are spread through a ring buffer by a windowed sinc. prepare sets the control period
 * and the starting state all of this relies on.
 */
#include "dsp/effects/distortion/Decimator.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace DecimatorHelpers {

constexpr float kControlSeconds = 0.00073f;
// 23 · ln 2, so the level count is 2 to the power 23 v²: 1 at v = 0 and about 8.4 million at v =
// 1.
constexpr float kLevelLaw = 15.942f;
constexpr float kClipLaw = 4.605f;
constexpr float kLogHundred = 4.60517f;
constexpr float kFilterBase = 3.2f;
// ln 16, giving factors from 0.8 through 3.2 to 12.8. That is 6.4 times the Fs fraction filterType
// shows, close to 2π, and dividing by the hold length yields the filter coefficient.
constexpr float kFilterLaw = 2.7726f;
constexpr float kEnvDepthScale = 36.8413582f;
constexpr float kMinRate = 500.0f;
constexpr float kGuard = 1e-8f;
constexpr float kPeakDecay = 0.9f;
constexpr float kStageTwo = 1.7f;
constexpr float kStageTwoDamping = 0.32f;
constexpr float kClipAbove = 4.0f;
constexpr float kClipScaleHigh = 0.125f;
constexpr float kBiasBase = 100.0f;
constexpr float kSmallLevels = 4.0f;
constexpr float kSmallStep = 0.25f;
constexpr float kQuietClip = 1.01f;
constexpr float kQuietNoise = 0.01f;
// The impulse: a Hann-windowed sinc whose peak and whose every phase's tap sum are these.
constexpr double kImpulsePeak = 0.908;
constexpr double kImpulseTapSum = 0.975;

// Indexed by the steps of typeDivisions, so both lists keep one order. "4/4" has 0.25, one cycle
// in four beats.
constexpr float kCyclesPerBeat[Decimator::kNumDivisions] = {
    0.125f, 0.0833333f, 0.2f, 0.25f, 0.333333f, 0.375f, 0.5f, 0.666667f,
    0.75f,  1.0f,       1.333333f, 1.5f, 2.0f, 2.666667f, 3.0f, 4.0f,
};

const vqParameterTypeSquared* bitsType()
{
    static const vqParameterTypeSquared type("bit", "%.1f", 1.0f, 16.0f);
    return &type;
}

const vqParameterTypeFloat* clipType()
{
    static const vqParameterTypeFloat type("dB", "%.1f", 0.0f, 40.0f);
    return &type;
}

const vqParameterTypeExp* rateType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 500.0f, 50000.0f);
    return &type;
}

const vqParameterTypeExp* filterType()
{
    static const vqParameterTypeExp type("Fs", "%.3f", 0.125f, 2.0f);
    return &type;
}

const vqParameterTypeString* waveType()
{
    static const vqParameterTypeString type("Sine|Tri|Saw|Square|Morse|S&H|Random", -1);
    return &type;
}

const vqParameterTypeExp* envelopeType()
{
    static const vqParameterTypeExp type("s", "%.1f", 0.1f, 10.0f);
    return &type;
}

const vqParameterTypeSquared* biasType()
{
    static const vqParameterTypeSquared type("lsb", "%.2f", 0.001f, 0.5f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* biPercent = Z5Effect::typeBiPercent();
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    static const auto table = parameterTable<Decimator::kNumParameters>({
        param("BitDepth").named("Bit Depth").type(bitsType()).byDefault(1.0f),
        param("Clip").type(clipType()),
        param("Rectify").type(percent),
        param("Noise").named("Noise Mod").type(percent),
        param("SampleRate").named("Sample Rate").type(rateType()).byDefault(1.0f),
        param("AntiAlias").named("Anti-Alias").type(onOff),
        param("PreFilter").named("Pre").type(filterType()).byDefault(0.5f),
        param("PostFilter").named("Post").type(filterType()).byDefault(0.75f),
        param("LfoSync").named("LFO Sync").type(onOff),
        param("LfoRate").named("LFO Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("LfoWave").named("LFO Wave").type(waveType()).flags(2),
        param("LfoDepth").named("LFO Depth").type(biPercent).byDefault(0.5f),
        param("EnvAttack").named("Env Attack").type(envelopeType()).byDefault(0.33f),
        param("EnvRelease").named("Env Release").type(envelopeType()).byDefault(0.33f),
        param("EnvDepth").named("Env Depth").type(biPercent).byDefault(0.5f),
        param("Mix").type(percent).byDefault(1.0f),
        param("DcBias").named("DC Bias").type(biasType()).byDefault(0.5f),
    });
    return table.data();
}

// The order in which the constructor adds the two kLfoRate descriptors.
constexpr int kFreeVariant = 0;
constexpr int kSyncVariant = 1;

using Impulse = std::array<float, Decimator::kImpulseSize + 1>;

Impulse buildDecimatorImpulse()
{
    // Zero crossings 1 / (2 fc) apart; fc chosen so that the peak and the tap sums come out as set.
    const double twoCutoff = kImpulsePeak / kImpulseTapSum;
    // The window reaches zero at index 0 and at this one, so the impulse starts and ends without a
    // step.
    const int last = Decimator::kImpulseSize - 1;
    Impulse table {};
    double raw[Decimator::kImpulseSize];
    for (int n = 0; n < Decimator::kImpulseSize; ++n) {
        const double t = (n + 0.5) / Decimator::kImpulsePhases - Decimator::kRingSize / 2.0;
        const double x = twoCutoff * t;
        const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(DspMath::kPiDouble * x) / (DspMath::kPiDouble * x);
        const double window = 0.5 - 0.5 * std::cos(2.0 * DspMath::kPiDouble * n / last);
        raw[n] = twoCutoff * sinc * window;
    }
    // The unscaled peak is close to 0.908 / 0.975 = 0.931 and the taps of one phase add up to
    // about 1. Scaling the peak to 0.908 therefore brings the tap sums to about 0.975.
    const double scale = kImpulsePeak / raw[last / 2];
    for (int n = 0; n < Decimator::kImpulseSize; ++n)
        table[static_cast<std::size_t>(n)] = static_cast<float>(raw[n] * scale);
    table[0] = table[static_cast<std::size_t>(last)] = 0.0f;
    // One entry past the impulse, so that interpolation can read table[at + 1] at the last
    // position.
    table[Decimator::kImpulseSize] = 0.0f;
    return table;
}

} // namespace DecimatorHelpers

// The result lies between 0 and 1 for a phase in that range. The default case draws a sine from
// two parabolas: 0.5 at phase 0, 1 at 0.25, 0.5 at 0.5, 0 at 0.75. kRandom runs in a straight line
// from the previous draw at phase 0 to the current one at phase 1.
float DecimatorLfo::value() const
{
    const float p = phase;
    switch (shape) {
    case kTri: return p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
    case kSaw: return p;
    case kSquare: return p < 0.5f ? 1.0f : 0.0f;
    case kMorse: return current > 0.5f ? 1.0f : 0.0f;
    case kSampleHold: return current;
    case kRandom: return current + (1.0f - p) * difference;
    default: {
        const float a = p - 0.25f;
        const float b = p - 0.75f;
        return p < 0.5f ? 1.0f - 8.0f * a * a : 8.0f * b * b;
    }
    }
}

float DecimatorLfo::tick()
{
    phase += increment;
    // A new random value is drawn at each wrap whatever the shape, so process has to let the wrap
    // happen here when it sets the phase from the song position.
    if (phase > 1.0f) {
        phase -= 1.0f;
        const float previous = current;
        current = randomUnipolar();
        difference = previous - current;
    }
    return value();
}

const vqParameterTypeString* Decimator::typeDivisions()
{
    static const vqParameterTypeString type("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
    return &type;
}

float Decimator::cyclesPerBeat(int division)
{
    return DecimatorHelpers::kCyclesPerBeat[std::clamp(division, 0, kNumDivisions - 1)];
}

const float* Decimator::impulseTable()
{
    static const DecimatorHelpers::Impulse table = DecimatorHelpers::buildDecimatorImpulse();
    return table.data();
}

Decimator::Decimator(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // The free descriptor goes in first and the synced copy second, as kFreeVariant and
    // kSyncVariant expect; the copy differs in its type alone.
    const vqParameterInfo& rate = DecimatorHelpers::parameterInfoTable()[kLfoRate];
    descriptors.addVariant(kLfoRate, rate);
    vqParameterInfo synced = rate;
    synced.type = typeDivisions();
    descriptors.addVariant(kLfoRate, synced);
    declareParameters(DecimatorHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void Decimator::setParameter(int index, float value)
{
    if (index < 0 || index >= numTotal)
        return;
    // The value is stored before applyParameter runs, because updateLfoRate reads the rate from
    // values and not from an argument.
    if (index == kDcBias)
        storeValue(index, value);
    else
        Z5Effect::setParameter(index, value);
    applyParameter(index, value);
}

// Derives the working values without storing anything, which lets prepare call it again for each
// stored value when the sample rate may have changed.
void Decimator::applyParameter(int index, float v)
{
    using namespace DecimatorHelpers;
    const float sr = getRateOrDefault();
    switch (index) {
    case kBitDepth:
        levelsTarget = std::exp(kLevelLaw * v * v);
        break;
    case kClip:
        clipGainTarget = std::exp(kClipLaw * v);
        break;
    case kRectify:
        // 0, 1/3 and 1 at v = 0, 0.5 and 1. In shape, 1/3 turns q = −1 into −1 + (2 + 1) / 3 = 0,
        // a half-wave rectifier, and 1 gives 2|q|, a full-wave one.
        rectifyTarget = v + 0.66667f * (v * v - v);
        break;
    case kNoise:
        noise = v * v;
        break;
    case kSampleRate:
        // The logarithm of sr / (500 · 100^v), the hold length in frames. At 48000 Hz, v = 0 gives
        // 96 frames and v = 1 gives 0.96, which is later raised to 1. Kept as a logarithm so that
        // modulation can simply be added.
        logHoldRatio = -kLogHundred * v - std::log(kMinRate / sr);
        break;
    case kAntiAlias:
        antiAlias = v >= 0.5f;
        break;
    case kPreFilter:
        preFactor = kFilterBase * std::exp(kFilterLaw * (v - 0.5f));
        break;
    case kPostFilter:
        postFactor = kFilterBase * std::exp(kFilterLaw * (v - 0.5f));
        break;
    case kLfoSync:
        sync = typeOnOff()->toStep(v) != 0;
        // The variant is selected before the observer is told, so a listener that asks for the
        // descriptor in response finds the new one.
        descriptors.select(kLfoRate, sync ? DecimatorHelpers::kSyncVariant : kFreeVariant);
        updateLfoRate();
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kLfoRate, nullptr, 0, 0.0f);
        break;
    case kLfoRate:
        updateLfoRate();
        break;
    case kLfoWave:
        lfo.shape = std::clamp(waveType()->toStep(v), 0, static_cast<int>(DecimatorLfo::kRandom));
        updateLfoRate();
        break;
    case kLfoDepth: {
        // The cube gives fine control around the centre: v = 0.75 has t = 0.5 and an eighth of the
        // full depth. At the ends the LFO can change the hold length by a factor of 100.
        const float t = 2.0f * v - 1.0f;
        lfoDepth = kLogHundred * t * t * t;
        break;
    }
    case kEnvAttack:
        // controlUpdate applies this once per control tick, not once per frame.
        attackCoef = 1.0f - std::exp(-std::exp(10.0f - 9.0f * v) / sr);
        break;
    case kEnvRelease:
        releaseCoef = 1.0f - std::exp(-std::exp(10.0f - 9.0f * v) / sr);
        break;
    case kEnvDepth: {
        const float t = v - 0.5f;
        envDepth = kEnvDepthScale * t * std::fabs(t);
        break;
    }
    case kMix:
        mixTarget = v;
        break;
    case kDcBias:
        // The base of 100 keeps the sum in shape positive for moderate negative input, where trunc
        // then rounds down just as it does for positive input.
        bias = DecimatorHelpers::kBiasBase + biasType()->toPlain(v);
        break;
    default:
        break;
    }
}

void Decimator::tempoChanged(std::uint32_t, double)
{
    if (sync)
        updateLfoRate();
}

// The increment belongs to one control tick, hence the factor controlPeriod: at 48000 Hz the
// period is 35 frames, and 1 Hz gives 35 / 48000 = 0.00073. It has to be recomputed when the rate,
// sync, shape, tempo or period changes.
void Decimator::updateLfoRate()
{
    const float v = values[kLfoRate];
    lfoCyclesPerBeat = cyclesPerBeat(typeDivisions()->toStep(v));
    const auto period = static_cast<float>(controlPeriod);
    if (sync)
        lfo.increment = static_cast<float>(lfoCyclesPerBeat * Frame::beatsPerSampleOf(streamInfo)) * period;
    else
        lfo.increment = typeLfoRate()->toPlain(v) / getRateOrDefault() * period;
    // kMorse and the shapes after it take one random value per wrap, so the doubled speed gives
    // two values in each period of the set rate.
    if (lfo.shape >= DecimatorLfo::kMorse)
        lfo.increment *= 2.0f;
}

bool Decimator::prepare(vqStreamInfo* info)
{
    using namespace DecimatorHelpers;
    Z5Effect::prepare(info);
    const float sr = getRateOrDefault();
    // Comes before the applyParameter loop, since updateLfoRate multiplies by it.
    controlPeriod = std::max(1, static_cast<int>(kControlSeconds * sr));
    // Both countdowns expire on the first frame, so playback starts with a control update and a
    // fresh sample instead of holding zero.
    controlCountdown = 1;
    holdCountdown = 0.5f;
    longestHold = sr / kLongestHoldHz;
    peak = envelope = 0.0f;
    dcCoef = kDcBlockerRate / sr;
    for (int c = 0; c < 2; ++c) {
        dcState[c] = held[c] = 0.0f;
        for (float& v : ring[c])
            v = 0.0f;
        ringRead[c] = 0;
    }
    clearAntiAlias();
    for (int i = 0; i < kNumParameters; ++i)
        applyParameter(i, values[i]);
    // Snapped to the targets, so the first block has no glide from old settings.
    mix = mixTarget;
    clipGain = clipGainTarget;
    rectify = rectifyTarget;
    levels = levelsTarget;
    clipScale = clipGain > kClipAbove ? kClipScaleHigh : 0.5f / clipGain;
    holdRatio = std::max(1.0f, std::exp(logHoldRatio));
    prepared = true;
    return true;
}

void Decimator::clearAntiAlias()
{
    for (int c = 0; c < 2; ++c) {
        previousHeld[c] = previousFiltered[c] = 0.0f;
        for (int k = 0; k < 5; ++k)
            preState[c][k] = postState[c][k] = 0.0f;
    }
}

void Decimator::controlUpdate()
{
    // The envelope rises with the attack and falls with the release coefficient. The peak it
    // follows loses a tenth per tick, and the guard keeps that decay out of denormals.
    envelope += (peak - envelope) * (peak > envelope ? attackCoef : releaseCoef);
    peak = DecimatorHelpers::kPeakDecay * peak + DecimatorHelpers::kGuard;
    const float u = lfo.tick();
    // Positive depths shorten the hold and so raise the sample rate. The lower limit of one frame
    // is what lets process take at most one sample per frame; the inner max keeps the clamp's
    // bounds in order.
    holdRatio = std::clamp(std::exp(logHoldRatio - u * lfoDepth - envDepth * envelope), 1.0f, std::max(1.0f, longestHold));
}

float Decimator::shape(float s, float noiseDraw, float levelCount) const
{
    // A negative draw is the caller's sign to skip both noise and clipping. The noise scales the
    // signal, from full level at a draw of 1 down to 1 − noise at 0, so silence stays silent.
    if (noiseDraw >= 0.0f) {
        s *= 1.0f + noise * (noiseDraw - 1.0f);
        const float g = clipGain * s;
        // Equals 2 · clipScale · g with g held to ±1. With gain 2 and scale 0.25, s = 0.25 passes
        // unchanged and s = 1 comes out as 0.5.
        s = clipScale * (std::fabs(g + 1.0f) - std::fabs(g - 1.0f));
    }
    // Below four levels the step size stays at 0.25, which keeps very low bit depths from growing
    // ever louder.
    const float stepScale = levels >= DecimatorHelpers::kSmallLevels ? 1.0f / levels : DecimatorHelpers::kSmallStep;
    const double b = bias;
    // With b = 100.5, a scaled input of 0.6 becomes trunc(101.1) − 100.5 = 0.5 steps. The sum is
    // formed in double, because near 2^23 levels a float has no bits left for the bias fraction.
    const float q = static_cast<float>((std::trunc(static_cast<double>(s) * levelCount + b) - b) * stepScale);
    return q + rectify * (2.0f * std::fabs(q) - q);
}

namespace DecimatorHelpers {

// One channel's two-stage resonant lowpass (gain 2 at 0 Hz); state as in Decimator::preState.
inline float twoStage(float* st, float x, float a)
{
    // The second stage receives st[1] plus its previous value st[4]. That sum gives the gain of 2
    // at 0 Hz and cancels at half the sample rate.
    onePoleStep(st[0], a, x - st[1]);
    st[1] += st[0] * a;
    const float b = kStageTwo * a;
    st[2] += (st[1] + st[4] - kStageTwoDamping * st[2] - st[3]) * b;
    st[3] += st[2] * b;
    st[4] = st[1];
    return st[3];
}

} // namespace DecimatorHelpers

void Decimator::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace DecimatorHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    // Through skipped silence a free LFO is moved on by the whole control ticks that fit the
    // block. A synced one needs no such step, as its phase comes from the song position.
    if (silenceTailSkips(flags, numFrames)) {
        if (!sync) {
            const auto ticks = static_cast<float>(numFrames / controlPeriod);
            lfo.phase = static_cast<float>(Frame::wrapUnitPhase(lfo.phase + ticks * lfo.increment));
        }
        peak = envelope = 0.0f;
        return;
    }
    if (sync) {
        const auto target = static_cast<float>(Frame::wrapUnitPhase(Frame::beatsIntoBar(streamInfo) * lfoCyclesPerBeat + 1.0));
        // If the target has wrapped while the phase has not, say 0.01 against 0.98, the phase
        // becomes 1.01: the next tick then wraps it and draws a new random value. kRandom keeps
        // its own phase, so its line does not jump at block starts.
        if (lfo.shape != DecimatorLfo::kRandom)
            lfo.phase = lfo.phase - target > 0.9f ? target + 1.0f : target;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    auto increment = [ramp](float& current, float target) { return glideStep(current, target, ramp); };
    const float clipScaleTarget = clipGainTarget > kClipAbove ? kClipScaleHigh : 0.5f / clipGainTarget;
    const float mixInc = increment(mix, mixTarget);
    const float clipInc = increment(clipGain, clipGainTarget);
    const float clipScaleInc = increment(clipScale, clipScaleTarget);
    const float rectifyInc = increment(rectify, rectifyTarget);
    const float levelsInc = increment(levels, levelsTarget);
    // Noise and clipping are skipped when neither would be noticeable and the clip gain is not
    // gliding.
    const bool noiseAndClip = !(clipGainTarget <= kQuietClip && clipInc == 0.0f && noise <= kQuietNoise);

    float a = std::min(1.0f, preFactor / holdRatio);
    float c = std::min(1.0f, postFactor / holdRatio);
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        mix += mixInc;
        clipGain += clipInc;
        clipScale += clipScaleInc;
        rectify += rectifyInc;
        levels += levelsInc;
        const float x[2] = { in[0][i], in[1][i] };
        float draws[2] = { -1.0f, -1.0f };
        const auto drawNoise = [&draws, noiseAndClip] {
            if (!noiseAndClip)
                return;
            const float r = randomUnipolar();
            draws[0] = r;
            // One draw serves both channels; the right one is turned by half the range, so 0.3
            // pairs with 0.8 and 0.7 with 0.2.
            draws[1] = r <= 0.5f ? r + 0.5f : r - 0.5f;
        };
        if (!antiAlias) {
            peak = std::max(peak, std::fabs(x[0] + x[1]));
            if (--controlCountdown <= 0) {
                controlCountdown = controlPeriod;
                controlUpdate();
            }
            holdCountdown -= 1.0f;
            if (holdCountdown < 0.0f) {
                // Adding to the remainder instead of resetting keeps fractional holds exact on
                // average: a ratio of 2.5 starting from 0.5 takes samples 3, 2, 3, 2 frames apart.
                holdCountdown += holdRatio;
                drawNoise();
                for (int ch = 0; ch < 2; ++ch)
                    held[ch] = shape(x[ch], draws[ch], levels);
            }
            for (int ch = 0; ch < 2; ++ch) {
                onePoleStep(dcState[ch], dcCoef, held[ch]);
                out[ch][i] = x[ch] + mix * (held[ch] - dcState[ch] - x[ch]);
            }
            continue;
        }
        float f[2];
        for (int ch = 0; ch < 2; ++ch)
            f[ch] = twoStage(preState[ch], x[ch] + DecimatorHelpers::kGuard, a);
        peak = std::max(peak, std::fabs(f[0] + f[1]));
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            controlUpdate();
            // Both cutoffs follow the modulated rate, so they are renewed with each change of
            // holdRatio.
            a = std::min(1.0f, preFactor / holdRatio);
            c = std::min(1.0f, postFactor / holdRatio);
        }
        holdCountdown -= 1.0f;
        if (holdCountdown < 0.0f) {
            // Between −1 and 0: how far back from this frame the exact sampling moment lies. The
            // value is interpolated there, and the same distance picks the impulse phase below.
            const float k = holdCountdown;
            drawNoise();
            const float* table = impulseTable();
            const float t = -static_cast<float>(kImpulsePhases) * k;
            // At k = −1, t equals kImpulsePhases; the phase is then held to the last one and frac
            // becomes 1, which reaches the same point in the table.
            const int phase = std::clamp(static_cast<int>(t), 0, kImpulsePhases - 1);
            const float frac = t - static_cast<float>(phase);
            for (int ch = 0; ch < 2; ++ch) {
                // Half the level count, because the pre-filter has doubled the signal.
                const float value = shape(f[ch] + (f[ch] - previousFiltered[ch]) * k, draws[ch], 0.5f * levels);
                // The ring receives the change between held values, spread over kRingSize frames.
                // Summing the ring into held further down rebuilds the staircase with softened
                // edges.
                const float d = value - previousHeld[ch];
                for (int j = 0; j < kRingSize; ++j) {
                    const int at = phase + kImpulsePhases * j;
                    ring[ch][(ringRead[ch] + j) % kRingSize] += d * (table[at] + (table[at + 1] - table[at]) * frac);
                }
                previousHeld[ch] = value;
            }
            holdCountdown += holdRatio;
        }
        for (int ch = 0; ch < 2; ++ch) {
            previousFiltered[ch] = f[ch];
            const float entry = ring[ch][ringRead[ch]];
            // The slot is cleared once read, because after the advance it becomes the farthest
            // one, to which later steps add.
            ring[ch][ringRead[ch]] = 0.0f;
            ringRead[ch] = (ringRead[ch] + 1) % kRingSize;
            // The small leak keeps rounding errors from piling up in the running sum as a growing
            // offset.
            held[ch] = held[ch] + entry + DecimatorHelpers::kGuard - held[ch] * dcCoef;
            // Halved on the way in, which balances the filter's gain of 2.
            const float p = twoStage(postState[ch], 0.5f * held[ch], c);
            onePoleStep(dcState[ch], dcCoef, p);
            out[ch][i] = x[ch] + mix * (p - dcState[ch] - x[ch]);
        }
    }
    if (!antiAlias) {
        // While anti-aliasing is off its filters are kept at zero, so switching it on does not
        // release old signal. The ring is emptied one slot per block.
        clearAntiAlias();
        for (int ch = 0; ch < 2; ++ch) {
            ring[ch][ringRead[ch]] = 0.0f;
            ringRead[ch] = (ringRead[ch] + 1) % kRingSize;
        }
    }
    // Tiny remainders are set to zero, so the DC trackers do not decay into denormals during
    // silence.
    for (float& dc : dcState)
        if (std::fabs(dc) < DecimatorHelpers::kGuard)
            dc = 0.0f;
}

} // namespace Ysk::Z5M
