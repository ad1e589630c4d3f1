/*
 * Turns normalised parameters into targets and coefficients, then runs the filter with slow and
 * fast work kept apart. setParameter() writes the targets, and process() moves the mode, cutoff
 * and output gain towards them. At each control tick the input energy gathered since the last one
 * and the LFO phase give a new cutoff aim, approached sample by sample. Every sample then runs
 * coreStep() twice per channel, blends two neighbouring taps, decimates and removes DC. prepare()
 * has to come first, because it sets the control period and the rate-based coefficients.
 */
#include "dsp/effects/filters/VintageFilter.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/blocks/modulation/TempoDivisions.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace VintageFilterHelpers {

constexpr float kEnergyFloor = 0.0001f;
// Close to −ln(kEnergyFloor), so the logarithm of the power plus this is about 0 for silence.
constexpr float kLogFloor = 9.21f;
constexpr float kDetectorHz = 3000.0f;
constexpr float kDcHz = 150.0f;
constexpr float kCutoffGlide = 0.03f;
constexpr float kStartCutoff = 0.45f;
constexpr float kLowCutoff = 0.2f;
constexpr float kSelfOscillationFrom = 0.9f;
constexpr float kSelfOscillationOffset = 0.0001f;
constexpr float kFadeUp = 0.97f;
constexpr float kFadeDown = 0.03f;
constexpr float kSyncPull = 4.0f;

const vqParameterTypeExp* cutoffType()
{
    static const vqParameterTypeExp type("Hz", nullptr, 20.0f, 20000.0f);
    return &type;
}

const vqParameterTypeFloat* fatType()
{
    static const vqParameterTypeFloat type("%", "%.0f", 0.0f, 200.0f);
    return &type;
}

const vqParameterTypeExp* timeType()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 10.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    // Rows must stay in the order of VintageFilter::Parameter, since they are looked up by its
    // values, as the constructor does with kLfoRate.
    static const auto table = parameterTable<VintageFilter::kNumParameters>({
        param("Mode").type(VintageFilter::typeModes()).flags(2),
        param("Cutoff").type(cutoffType()).byDefault(0.5f),
        param("Resonance").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Fat").type(fatType()).byDefault(0.5f),
        param("EnvDepth").named("Env Depth").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Attack").type(timeType()).byDefault(0.1f),
        param("Release").type(timeType()).byDefault(0.25f),
        param("LfoDepth").named("LFO Depth").type(Z5Effect::typePercent()),
        param("LfoRate").named("LFO Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("LfoSync").named("LFO Sync").type(Z5Effect::typeOnOff()),
        param("Output").type(Z5Effect::typeLevel()).byDefault(1.0f),
    });
    return table.data();
}

// t − (4/3) t³ with t = 2a held to ±0.5; reaches ±1/3.
inline float saturate(float a)
{
    // The two absolute values clamp without a branch. The curve's slope, 1 − 4t², is 0 at t =
    // ±0.5, so it meets the flat parts without a corner.
    const float t = std::fabs(a + 0.25f) - std::fabs(a - 0.25f);
    return t - (4.0f / 3.0f) * t * t * t;
}

// Per-tick smoothing coefficient that shrinks as v grows: about 0.053 at v = 0 and 0.000135 at v =
// 1.
inline float controlCoefficient(float v)
{
    return 1.0f - std::exp(-0.001f * std::exp(4.0f - 6.0f * v));
}

} // namespace VintageFilterHelpers

const vqParameterTypeString* VintageFilter::typeModes()
{
    static const vqParameterTypeString type("LP24|LP18|LP12|BP|HP", -1);
    return &type;
}

const vqParameterTypeString* VintageFilter::typeDivisions()
{
    static const vqParameterTypeString type(TempoDivisions::kList, -1);
    return &type;
}

VintageFilter::VintageFilter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    SwitchedDescriptor::addVariants(descriptors, VintageFilterHelpers::parameterInfoTable()[kLfoRate], typeDivisions());
    declareParameters(VintageFilterHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void VintageFilter::setParameter(int index, float value)
{
    using namespace VintageFilterHelpers;
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    switch (index) {
    case kMode:
        targetMode = std::clamp(typeModes()->toStep(v), 0, static_cast<int>(kHP));
        break;
    case kCutoff: {
        const float w = 0.87271f * cutoffType()->toPlain(v) / getRateOrDefault();
        // At 44.1 kHz, 1000 Hz gives about 0.01996, while 20000 Hz gives about 0.4625, which is
        // above kMaxCutoff and is held back later, at the control tick.
        cutoffTarget = w + 0.426f * w * w;
        break;
    }
    case kResonance:
        resonance = 0.9f * v + 0.05f;
        break;
    case kFat:
        fat = 8.0f * v * v * v;
        break;
    case kEnvDepth: {
        const float d = v - 0.5f;
        // Squared but keeping its sign: 0 at the centre and ±2 at the ends, used as a factor in
        // the exponent of the cutoff.
        envDepth = 8.0f * d * std::fabs(d);
        break;
    }
    case kAttack:
        attack = controlCoefficient(v);
        break;
    case kRelease:
        release = controlCoefficient(v);
        break;
    case kLfoDepth:
        lfoDepth = 16.0f * v * v;
        break;
    case kLfoRate:
        // Doubled because the LFO phase runs from −1 to 1, so one cycle spans 2.
        doubleCyclesPerBeat = 2.0f * TempoDivisions::cyclesPerBeat(typeDivisions()->toStep(v));
        tempoChanged(TransportChange::kTempo, 0.0);
        break;
    case kLfoSync:
        sync = v >= 0.5f;
        SwitchedDescriptor::select(descriptors, this, observer.get(), kLfoRate, sync);
        // Derives phaseStep again from the same stored value, now read as a division or as Hz;
        // sync must already hold its new state.
        setParameter(kLfoRate, values[kLfoRate]);
        break;
    case kOutput:
        outputTarget = v * v;
        break;
    default:
        break;
    }
}

void VintageFilter::tempoChanged(std::uint32_t changes, double positionJump)
{
    if ((changes & TransportChange::kTempo) == 0)
        return;
    // phaseStep is the advance per control tick, not per sample, hence the factor n. A free 1 Hz
    // LFO at 44.1 kHz with n = 22 moves about 0.001 per tick.
    const auto n = static_cast<float>(controlPeriod);
    if (sync)
        phaseStep = static_cast<float>(Frame::beatsPerSampleOf(streamInfo)) * doubleCyclesPerBeat * n;
    else
        phaseStep = 2.0f * typeLfoRate()->toPlain(values[kLfoRate]) * n / getRateOrDefault();
}

bool VintageFilter::prepare(vqStreamInfo* info)
{
    using namespace VintageFilterHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    for (Channel& ch : channels) {
        ch.previousInput = 0.0f;
        std::fill(std::begin(ch.poles), std::end(ch.poles), 0.0f);
        std::fill(std::begin(ch.taps), std::end(ch.taps), 0.0f);
        ch.decimator.reset();
        ch.dc = 0.0f;
    }
    // A count of 1 makes the first sample run a control tick, so a cutoff step exists before any
    // audio is filtered.
    controlCounter = 1;
    controlPeriod = std::max(1, static_cast<int>(kControlSeconds * rate + 0.5f));
    inverseControl = 1.0f / static_cast<float>(controlPeriod);
    lfoPhase = 0.0f;
    energy = power = kEnergyFloor;
    detector = 0.0f;
    detectorCoefficient = kDetectorHz / rate;
    dcCoefficient = kDcHz / rate;
    // Comes after controlPeriod is set, because tempoChanged() scales phaseStep by it, and before
    // the targets are copied below, so mode, smoothed cutoff and output start without a glide.
    applyStoredValues(kNumParameters);
    currentMode = targetMode;
    fadePosition = 0.0f;
    cutoffSmoothed = cutoffTarget;
    cutoffValue = kStartCutoff;
    cutoffStep = 0.0f;
    largestCutoff = 0.0f;
    output = outputTarget;
    prepared = true;
    return true;
}

float VintageFilter::syncedPhase() const
{
    const double beats = std::fabs(Frame::beatsIntoBar(streamInfo));
    // Wraps to −1..1. With one cycle per beat, 0.75 beats gives 2 × 0.75 + 1 = 2.5, then 0.5 after
    // the fmod, and a phase of −0.5.
    const double phase = std::fmod(static_cast<double>(doubleCyclesPerBeat) * beats + 1.0, 2.0) - 1.0;
    return std::isfinite(phase) ? static_cast<float>(phase) : 0.0f;
}

void VintageFilter::coreStep(Channel& ch, float c, float g) const
{
    float previous = ch.previousInput;
    float input = c;
    ch.previousInput = c;
    for (float& pole : ch.poles) {
        const float old = pole;
        // Each pole is driven by the sum of its input's last and present values, so the old pole
        // value is handed on along with the new one.
        pole += g * (previous + input - 2.0f * pole);
        previous = old;
        input = pole;
    }
    ch.taps[0] = ch.poles[3];
    ch.taps[1] = ch.poles[2];
    ch.taps[2] = ch.poles[1];
    // For a steady input all poles settle at c, so this tap and the next one both go to 0.
    ch.taps[3] = ch.poles[2] - ch.poles[0];
    ch.taps[4] = c - 2.0f * ch.poles[0] + ch.poles[1];
}

void VintageFilter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                            std::int64_t offset)
{
    using namespace VintageFilterHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    // With no audio to process, the glides jump to their ends and the LFO still advances, so sound
    // resumes with current settings.
    if (silenceTailSkips(flags, numFrames)) {
        currentMode = targetMode;
        fadePosition = 0.0f;
        cutoffSmoothed = cutoffTarget;
        output = outputTarget;
        if (sync) {
            lfoPhase = syncedPhase();
        } else {
            lfoPhase += static_cast<float>(numFrames) * phaseStep * inverseControl;
            // Removes whole cycles at once, since a long block can pass several: 2.5 becomes 0.5.
            lfoPhase -= 2.0f * std::floor((lfoPhase + 1.0f) * 0.5f);
        }
        return;
    }
    const auto n = static_cast<float>(controlPeriod);
    const float rate = getRateOrDefault();
    float step = phaseStep;
    if (sync) {
        float target = syncedPhase();
        // Takes the shorter way round the cycle. From −0.9 to 0.9 the target becomes −1.1, a
        // distance of −0.2 instead of 1.8.
        if (lfoPhase < 0.0f && target > lfoPhase + 1.0f)
            target -= 2.0f;
        if (lfoPhase >= 0.0f && target < lfoPhase - 1.0f)
            target += 2.0f;
        // Closes the gap gradually, at a rate of kSyncPull times the gap per second, so a song
        // jump bends the LFO instead of making it click.
        step += kSyncPull * (target - lfoPhase) * n / rate;
    }
    const float outputStep = Frame::rampStep(output, outputTarget, Frame::blockRamp(rampStep, numFrames));

    // The response cross-fade walks to the target one neighbour at a time.
    const float r = Frame::blockRamp(rampStep, numFrames);
    float fadeStep = 0.0f;
    // fadePosition blends currentMode (0) with the next mode (1). Going from LP24 to LP12 fades 0
    // to 1, steps to LP18, then fades again; the mode moves at most once per block.
    if (!(currentMode == targetMode && fadePosition <= 0.0f)) {
        if (targetMode > currentMode) {
            if (fadePosition > kFadeUp) {
                ++currentMode;
                fadePosition = 0.0f;
            }
            const float aim = currentMode != targetMode ? 1.0f : 0.0f;
            fadeStep = aim > fadePosition ? r : -r;
        } else {
            if (fadePosition < kFadeDown) {
                if (targetMode < currentMode) {
                    // Position 1 of the lower mode is the same tap as position 0 of this one, so
                    // the fade can go on downwards.
                    fadePosition = 1.0f;
                    --currentMode;
                } else {
                    fadePosition = 0.0f;
                }
            }
            fadeStep = -r;
        }
        const auto frames = static_cast<float>(numFrames);
        if (numFrames > 0) {
            // Shortens the step so that the position ends the block within 0..1.
            if (fadePosition + frames * fadeStep > 1.0f)
                fadeStep = (1.0f - fadePosition) / frames;
            else if (fadePosition + frames * fadeStep < 0.0f)
                fadeStep = -fadePosition / frames;
        }
    }

    const float selfOscillation = resonance > kSelfOscillationFrom ? kSelfOscillationOffset * resonance : 0.0f;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (--controlCounter <= 0) {
            controlCounter = controlPeriod;
            const float mean = energy * inverseControl;
            power += (mean > power ? attack : release) * (mean - power);
            // Starting from n floors keeps the next mean at kEnergyFloor or above, so the
            // logarithm stays finite in silence.
            energy = n * kEnergyFloor;
            // A settled power of 0.01 gives about 4.6; with an envDepth of 0.5 the cutoff rises
            // about tenfold.
            const float e = (std::log(power) + kLogFloor) * envDepth;
            lfoPhase += step;
            if (lfoPhase > 1.0f)
                lfoPhase -= 2.0f;
            // Two parabolas standing in for a sine, peaking at ±0.25 when the phase is ±0.5. Full
            // depth, 16, therefore shifts the exponent by ±4.
            const float l = lfoDepth * lfoPhase * (1.0f - std::fabs(lfoPhase));
            cutoffSmoothed += kCutoffGlide * (cutoffTarget - cutoffSmoothed);
            float aim = cutoffSmoothed * std::exp(e + l);
            // Written as a negation so that a NaN is also replaced by the maximum.
            if (!(aim < kMaxCutoff))
                aim = kMaxCutoff;
            cutoffStep = (aim - cutoffValue) * inverseControl;
        }
        cutoffValue += cutoffStep;
        largestCutoff = std::max(largestCutoff, cutoffValue);
        const float f = cutoffValue;
        // Both inputs are read before either output is written, because the detector and the
        // shared cutoff need the pair.
        const float x[2] = { in[0][i] + Frame::kDenormalOffset + selfOscillation,
                             in[1][i] + Frame::kDenormalOffset + selfOscillation };
        // Subtracting the slow average makes low frequencies count less in the envelope.
        const float h = x[0] + x[1] - detector;
        detector += detectorCoefficient * h;
        energy += h * h;
        float sigma[2];
        for (int c = 0; c < 2; ++c)
            sigma[c] = saturate(channels[c].poles[3] - fat * x[c]);
        float fp = f;
        // Low cutoffs are bent by the signal itself, by up to 2/3 × 0.2, or about 13 %, fading to
        // nothing at kLowCutoff.
        if (f < kLowCutoff)
            fp = f * (1.0f - (sigma[0] + sigma[1]) * (kLowCutoff - f));
        const float g = fp * (1.0f + 0.8f * (1.0f - fp));
        const float u = (0.6f - f) * (0.6f - f);
        // Feedback falls as the cutoff rises: the bracket is about 1.65 at f = 0.1 and 0.75 at
        // kMaxCutoff.
        const float k = resonance * (3.5f * u * u + 3.02f * u + 0.68f);
        const int tap = currentMode;
        // Keeps the index inside taps when the mode is already the last one.
        const int next = std::min(tap + 1, static_cast<int>(kHP));
        for (int c = 0; c < 2; ++c) {
            Channel& ch = channels[c];
            coreStep(ch, x[c] - k * sigma[c], g);
            const float p1 = tap == kHP ? 0.0f : fadePosition;
            const float u1 = ch.taps[tap] + p1 * (ch.taps[next] - ch.taps[tap]);
            // The second half-step has zero input, so no fat term, and it takes its feedback from
            // the poles just updated.
            coreStep(ch, -k * saturate(ch.poles[3]), g);
            const float p2 = tap == kHP ? 0.0f : fadePosition + fadeStep;
            const float u2 = ch.taps[tap] + p2 * (ch.taps[next] - ch.taps[tap]);
            // This result is dropped, but the call is needed to feed the decimator both high-rate
            // values.
            ch.decimator.process(u1);
            const float y = ch.decimator.process(u2);
            onePoleStep(ch.dc, dcCoefficient, y);
            out[c][i] = (y - ch.dc) * (output + outputStep);
        }
        // Advanced after both channels, so left and right share the same fade and gain.
        fadePosition += fadeStep;
        output += outputStep;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
