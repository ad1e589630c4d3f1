/*
 * Sweeps a short delay with an LFO and mixes it with the input, feeding the filtered wet signal
 * back through a soft clipper. Left and right are interleaved in one line that is written
 * downwards, so older frames lie at higher indices until the wrap. Setters store targets and set
 * the changed flag, which makes the next processed block compute ramp steps. The phase runs over
 * −1..1 and is either free, pulled towards the song position, or restarted by the trigger, which
 * also forces the mix for a while.
 */
#include "dsp/effects/modulation/Flanger.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/blocks/modulation/TempoDivisions.h"
#include "dsp/effects/modulation/ModulationTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace FlangerHelpers {

constexpr float kFeedbackRange = 8.1f;      // (v − 0.5) × this
constexpr float kFeedbackLoss = 0.000122f;  // wet × (1 − this × fb⁶)
constexpr float kFeedbackClip = 2.0f;
constexpr float kFeedbackCubic = 0.083333f;
constexpr float kFeedbackGain = 0.25f;
constexpr float kLowCutFloorHz = 5.0f;
constexpr float kLowCutFloorBelow = 0.01f;
constexpr float kOutputFilter = 1.32f;
constexpr float kTriggerMix = 0.5f;
constexpr float kTriggerGain = 0.75f;
constexpr float kTriggerBeats = 2.0f;       // the forced mix fades out over this many beats
constexpr float kPhaseLockRate = 4.0f;      // per second, of the distance to the song's phase
constexpr float kDistanceRelative = 0.001f;
constexpr float kDistanceFrames = 0.1f;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Flanger::kNumParameters>({
        param("Trigger").type(Z5Effect::typeOnOff()).hint(ParameterHint::kButton),
        param("Sync").type(Z5Effect::typeOnOff()),
        param("Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("Depth").type(ModulationTypes::delayTime12()).byDefault(0.5f),
        param("PreDelay").named("Delay").type(ModulationTypes::delayTime12()).byDefault(0.25f),
        param("Feedback").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Invert").type(Z5Effect::typeOnOff()),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()),
        param("LfoWave").named("LFO Wave").type(Z5Effect::typePercent()).help("Adjust from triangle to sine wave modulation"),
        param("LfoPhase").named("Offset").type(ModulationTypes::degrees()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

// Turns the wet signal down as resonance grows, equally for both signs. At full feedback, 0.5 ×
// 8.1 = 4.05, the sixth power is about 4413 and the factor 1 − 0.538 = 0.462.
float wetLoss(float fb)
{
    const float f2 = fb * fb;
    return 1.0f - kFeedbackLoss * f2 * f2 * f2;
}

} // namespace FlangerHelpers

const vqParameterTypeString* Flanger::typeDivisions()
{
    static const vqParameterTypeString type(TempoDivisions::kList, -1);
    return &type;
}

Flanger::Flanger(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // The rate row switches between two types with Sync, so each instance uses descriptors of its
    // own and not the shared static table.
    SwitchedDescriptor::addVariants(descriptors, FlangerHelpers::parameterInfoTable()[kRate], typeDivisions());
    declareParameters(FlangerHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

// A mix of 0.5 gives 0.75 for both dry and wet, the same level as kTriggerGain. A held trigger
// replaces the stored mix, so moving Mix or Invert meanwhile does not end the forced blend.
void Flanger::updateGains()
{
    using namespace FlangerHelpers;
    const float m = triggerPressed ? kTriggerMix : values[kMix];
    const float sign = values[kInvert] > 0.5f ? -1.0f : 1.0f;
    dry.target = 1.0f - m * m;
    wet.target = sign * (2.0f * m - m * m) * wetLoss(feedback.target);
}

// One stored rate value is read either as a beat division or in Hz. The factor 2 is the phase
// length of a cycle, so syncSpeed is phase per beat and increment is phase per sample.
void Flanger::updateIncrement()
{
    syncSpeed = 2.0f * TempoDivisions::cyclesPerBeat(typeDivisions()->toStep(values[kRate]));
    if (syncOn)
        increment = syncSpeed * static_cast<float>(Frame::beatsPerSampleOf(streamInfo));
    else
        increment = 2.0f * typeLfoRate()->toPlain(values[kRate]) * (1.0f / getRateOrDefault());
}

void Flanger::setParameter(int index, float value)
{
    using namespace FlangerHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kTrigger:
        triggerPressed = v >= 0.5f;
        break;
    case kSync:
        syncOn = typeOnOff()->toStep(v) != 0;
        // Sync changes what the stored rate value means, so the increment has to be worked out
        // again.
        setParameter(kRate, values[kRate]);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kRate, syncOn);
        break;
    case kRate:
        updateIncrement();
        break;
    case kDepth:
        depth.target = ModulationTypes::delayFrames(*ModulationTypes::delayTime12(), v, rate);
        break;
    case kPreDelay:
        preDelay.target = ModulationTypes::delayFrames(*ModulationTypes::delayTime12(), v, rate);
        break;
    case kFeedback:
        feedback.target = (v - 0.5f) * kFeedbackRange;
        updateGains();
        break;
    case kInvert:
    case kMix:
        updateGains();
        break;
    case kLowCut: {
        const float hz = v < kLowCutFloorBelow ? kLowCutFloorHz : typeLowFreq()->toPlain(v);
        lowCutCoefficient = onePoleCoefficient(hz / rate);
        break;
    }
    case kLfoWave:
        wave.target = 2.0f * v;
        break;
    case kLfoPhase:
        // In phase units, 0.5 gives 2, a whole cycle and so no offset between the channels; 0
        // gives 1, half a cycle.
        offsetPhase.target = 2.0f * v + 1.0f;
        break;
    default:
        return;
    }
    changed = true;
}

void Flanger::tempoChanged(std::uint32_t changes, double positionJump)
{
    // The free-running increment does not depend on tempo, so only the synced one is refreshed.
    if (syncOn)
        updateIncrement();
}

bool Flanger::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kFeedbackLimitId)
        return Z5Effect::setData(id, data, size);
    feedback.target = std::clamp(feedback.target, -kFeedbackLimit, kFeedbackLimit);
    return true;
}

bool Flanger::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const auto frames = static_cast<std::int32_t>(kLineSeconds * getRateOrDefault());
    line.resize(2 * frames, kGuard);
    phase = 0.0f;
    writePos = 2;
    wetStateLeft = wetStateRight = 0.0f;
    lowCutLeft = lowCutRight = 0.0f;
    applyStoredValues(numVisible);
    triggerLatch = false;
    triggerEnvelope = 0.0f;
    // Must follow applyStoredValues, which sets the targets; the first block then starts without a
    // glide.
    for (LinearGlide* r : { &wet, &dry, &preDelay, &depth, &feedback, &offsetPhase, &wave })
        r->current = r->target;
    changed = false;
    prepared = frames > 0;
    return true;
}

// The song's LFO phase: the bar position in beats at the synced speed, wrapped into [−1, 1) with a
// floored modulo so that positions before the bar start give the same phase whether the block
// is skipped or processed.
double Flanger::syncedPhase() const
{
    return Frame::wrapSignedPhase(static_cast<double>(syncSpeed) * Frame::beatsIntoBar(streamInfo));
}

// Blends |p| into p² for wave 0..1, then p² into 2p² − p⁴ for 1..2; p = 0.5 gives 0.5, 0.25 and
// 0.4375 at wave 0, 1 and 2. The result stays within 0..1, so the delay runs from the pre-delay to
// pre-delay plus depth.
float Flanger::lfoShape(float p) const
{
    const float w = wave.current;
    const float a = std::fabs(p);
    const float p2 = p * p;
    return w < 1.0f ? a + w * (p2 - a) : p2 + (w - 1.0f) * (p2 - p2 * p2);
}

// Both linear taps of one channel at `delay` frames behind the sample written at `base`, averaged.
float Flanger::readTaps(std::int32_t base, float delay) const
{
    const float* s = line.data.get();
    const std::int32_t n = line.length;
    const auto whole = static_cast<std::int32_t>(delay);
    const float f = delay - static_cast<float>(whole);
    // Channels alternate in the line, so one frame back is two slots up; an odd base stays on the
    // right channel.
    std::int32_t k = base + 2 * whole;
    if (k >= n)
        k -= n;
    const float a = s[k] + (s[k + 2] - s[k]) * f;
    // The second tap lies half a frame further back: a delay of 3.75 reads at 3.75 and 4.25.
    // Averaging evens out the treble loss of linear interpolation as the fraction moves: the gain
    // at the Nyquist frequency varies over 0..0.5 instead of 0..1.
    float f2 = f + 0.5f;
    std::int32_t k2 = k;
    if (f2 > 1.0f) {
        f2 -= 1.0f;
        k2 = base + 2 * (whole + 1);
        if (k2 >= n)
            k2 -= n;
    }
    const float b = s[k2] + (s[k2 + 2] - s[k2]) * f2;
    return 0.5f * (a + b);
}

void Flanger::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace FlangerHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames, changed)) {
        // The LFO keeps time through skipped blocks. In sync it can jump straight to the song's
        // phase here, while the processed path has to approach it gradually.
        if (syncOn && !triggerLatch) {
            phase = static_cast<float>(syncedPhase());
        } else {
            phase += static_cast<float>(numFrames) * increment;
            while (phase > 1.0f)
                phase -= 2.0f;
        }
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);

    const double beatsPerSample = Frame::beatsPerSampleOf(streamInfo);
    if (triggerPressed) {
        // True once per press, since the envelope then stays at 1 while the button is held. Phase
        // 0 starts the left sweep at its shortest delay. The latch outlasts the release, so the
        // restarted phase is not pulled back to the song; prepare clears it.
        if (triggerEnvelope < 1.0f) {
            triggerLatch = true;
            triggerEnvelope = 1.0f;
            const float sign = values[kInvert] > 0.5f ? -1.0f : 1.0f;
            dry.target = kTriggerGain;
            wet.target = sign * kTriggerGain * wetLoss(feedback.target);
            changed = true;
            phase = 0.0f;
        }
    } else if (triggerEnvelope > 0.0f) {
        triggerEnvelope = std::max(0.0f, triggerEnvelope - static_cast<float>(beatsPerSample * numFrames / kTriggerBeats));
        const float mix = values[kMix];
        // After release the mix returns along the squared envelope: a stored mix of 0.1 at
        // envelope 0.5 gives 0.1 + 0.4 × 0.25 = 0.2.
        const float m = mix + (kTriggerMix - mix) * triggerEnvelope * triggerEnvelope;
        const float sign = values[kInvert] > 0.5f ? -1.0f : 1.0f;
        dry.target = 1.0f - m * m;
        wet.target = sign * (2.0f * m - m * m) * wetLoss(feedback.target);
        changed = true;
    }

    float blockIncrement = increment;
    if (syncOn && !triggerLatch) {
        auto target = static_cast<float>(syncedPhase());
        // Takes the song phase by the shorter way round: at phase 0.9 a target of −0.95 becomes
        // 1.05, a distance of 0.15 and not −1.85. The increment then closes the gap at 4 per
        // second, about 4% in a 480-frame block at 48 kHz, so the delay does not jump.
        if (phase >= 0.0f && target < phase - 1.0f)
            target += 2.0f;
        else if (phase < 0.0f && target > phase + 1.0f)
            target -= 2.0f;
        blockIncrement = increment + (target - phase) * kPhaseLockRate * invSampleRate;
    }

    LinearGlide* plain[] = { &preDelay, &feedback, &offsetPhase, &wave, &wet, &dry };
    float steps[6] = {};
    float depthStep = 0.0f;
    bool ramping = false;
    if (changed) {
        changed = false;
        for (int r = 0; r < 6; ++r) {
            steps[r] = Frame::rampStep(plain[r]->current, plain[r]->target, ramp);
            changed = changed || steps[r] != 0.0f;
        }
        depthStep = Frame::rampStep(depth.current, depth.target, ramp);
        // Depth counts as settled within a tolerance, 0.1 + 0.2 = 0.3 frames at a depth of 200;
        // the small rest is not ramped.
        if (std::fabs(depth.target - depth.current) > kDistanceFrames + kDistanceRelative * depth.current)
            changed = true;
        else
            depthStep = 0.0f;
        ramping = changed;
    }

    float* s = line.data.get();
    const std::int32_t n = line.length;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (ramping) {
            for (int r = 0; r < 6; ++r)
                plain[r]->current += steps[r];
            depth.current += depthStep;
        }
        const float fb = feedback.current;
        float sL = fb * wetStateLeft;
        float sR = fb * wetStateRight;
        // Clipping at 2 is where the cubic's slope, 1 − s² / 4, reaches zero, so the curve joins
        // its limit smoothly. The peak, 2 − 0.667 = 1.333, times 0.25 bounds the feedback added to
        // the input at one third.
        sL = std::clamp(sL, -kFeedbackClip, kFeedbackClip);
        sR = std::clamp(sR, -kFeedbackClip, kFeedbackClip);
        const float inL = in[0][i];
        const float inR = in[1][i];
        const float xL = inL + kFeedbackGain * (sL - kFeedbackCubic * sL * sL * sL);
        const float xR = inR + kFeedbackGain * (sR - kFeedbackCubic * sR * sR * sR);
        onePoleStep(lowCutLeft, lowCutCoefficient, xL + Frame::kDenormalOffset);
        onePoleStep(lowCutRight, lowCutCoefficient, xR + Frame::kDenormalOffset);
        if (writePos <= 0) {
            // At the wrap the lowest frames are copied past the end, so reads near the top still
            // find their older neighbour. This must come before the next write.
            for (int g = 0; g < kGuard; ++g)
                s[n + g] = s[g];
            writePos = n;
        }
        // Subtracting the low-pass leaves the highs. The cut sits inside the feedback loop, so
        // each pass through the line is filtered again.
        s[writePos - 1] = xR - lowCutRight;
        s[writePos - 2] = xL - lowCutLeft;
        writePos -= 2;

        phase += blockIncrement;
        if (phase > 1.0f)
            phase -= 2.0f;
        float q = phase + offsetPhase.current;
        while (q > 1.0f)
            q -= 2.0f;
        const float yL = readTaps(writePos, lfoShape(phase) * depth.current + preDelay.current);
        const float yR = readTaps(writePos + 1, lfoShape(q) * depth.current + preDelay.current);
        // This state is both the wet output and the source of the next frame's feedback.
        onePoleStep(wetStateLeft, kOutputFilter, yL);
        onePoleStep(wetStateRight, kOutputFilter, yR);
        out[0][i] = wetStateLeft * wet.current + inL * dry.current;
        out[1][i] = wetStateRight * wet.current + inR * dry.current;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
