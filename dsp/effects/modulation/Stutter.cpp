/*
 * Repeats the opening slice of each interval, step after step, while pitch, pan and gate vary per
 * step. Each input frame goes into a live ring, and into a freeze ring unless that one is held;
 * the current voice and the outgoing previous voice read them at a distance called delay. Interval
 * and step boundaries hand current over to previous, restart current and crossfade the two. Timing
 * parameters and tempo changes just set dirty, and process calls updateTiming at an interval
 * start. The voices' sum is low-cut and mixed with the dry input. prepare must run first to size
 * the rings.
 */
#include "dsp/effects/modulation/Stutter.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/SwitchedDescriptor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace StutterHelpers {

// Lengths in beats, a quarter note being 1, in the same order as the names in typeDivisions,
// because the step index of one picks the entry of the other. A triplet is two thirds of its note
// and a dotted one is one and a half times it: 1/16T is 0.25 * 2/3 = 1/6.
constexpr float kDivisionBeats[] = { 0.0625f, 1.0f / 12.0f, 0.09375f, 0.125f, 1.0f / 6.0f, 0.1875f, 0.25f,
                                            1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f };
constexpr int kDivisionCount = 13;
// Must stay in step with the strings of typeSteps, which supplies the index.
constexpr std::int32_t kStepCounts[] = { 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64 };
constexpr int kStepChoices = 19;
constexpr float kLn2 = 0.6931472f;

const vqParameterInfo* parameterInfoTable()
{
    // Built on the first call and kept for the whole run, so the returned pointer stays valid.
    // Rows are looked up by parameter index, so their order matters.
    static const auto table = parameterTable<Stutter::kNumParameters>({
        param("IntervalLength").named("Interval").type(Stutter::typeDivisions()).byDefault(0.5f),
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("NumSteps").named("Steps").type(Stutter::typeSteps()).byDefault(0.18f),
        param("Width").named("Pan Mod").type(Z5Effect::typePercent()),
        param("Length").named("Step Length").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Sweep").named("Pitch Mod").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Freeze").type(Z5Effect::typeOnOff()),
        param("Decay").named("Freeze Decay").type(Stutter::typeDecay()).byDefault(0.65f),
        param("FreezeVol").named("Freeze Vol").type(Stutter::typeFreezeVol()).byDefault(0.6f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace StutterHelpers

const vqParameterTypeString* Stutter::typeDivisions()
{
    static const vqParameterTypeString type("1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4", -1);
    return &type;
}

const vqParameterTypeSquared* Stutter::typeMilliseconds()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 10.0f, 1000.0f);
    return &type;
}

const vqParameterTypeString* Stutter::typeSteps()
{
    static const vqParameterTypeString type("2|3|4|5|6|7|8|10|12|14|16|20|24|28|32|40|48|56|64", -1);
    return &type;
}

const vqParameterTypeExp* Stutter::typeDecay()
{
    static const vqParameterTypeExp type("s", nullptr, 0.05f, 100.0f);
    return &type;
}

const vqParameterTypeFloat* Stutter::typeFreezeVol()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -12.0f, 6.0f);
    return &type;
}

Stutter::Stutter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace StutterHelpers;
    // Gives the interval a second description in milliseconds. The descriptors belong to the
    // instance, since each one can be synced or free on its own.
    SwitchedDescriptor::addVariants(descriptors, parameterInfoTable()[kIntervalLength], typeMilliseconds());
    declareParameters(parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void Stutter::setParameter(int index, float value)
{
    using namespace StutterHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kIntervalLength:
        // interval holds beats while synced and milliseconds otherwise, so every reader has to
        // test sync before using it.
        if (sync)
            interval = StutterHelpers::kDivisionBeats[std::clamp(typeDivisions()->toStep(v), 0, kDivisionCount - 1)];
        else
            interval = typeMilliseconds()->toPlain(v);
        dirty = true;
        break;
    case kSync:
        sync = v > 0.5f;
        SwitchedDescriptor::select(descriptors, this, observer.get(), kIntervalLength, !sync);
        // The stored interval value is applied again, after sync has changed, so that interval is
        // converted to the new unit. Without this a beat fraction would be read as milliseconds.
        setParameter(kIntervalLength, values[kIntervalLength]);
        break;
    case kNumSteps:
        stepCount = kStepCounts[std::clamp(typeSteps()->toStep(v), 0, kStepChoices - 1)];
        dirty = true;
        break;
    case kWidth:
        width = v;
        dirty = true;
        break;
    case kLength:
        // Full length gives 0, so gateOff is 0 and the gate stays open for the whole step; shorter
        // settings close it earlier.
        lengthFactor = kLengthScale - kLengthScale * v;
        dirty = true;
        break;
    case kSweep: {
        // Maps 0..1 to -1..1 and squares it with its sign kept, for finer control near the centre.
        // A value of 0.75 gives d = 0.5 and a quarter of the semitone range; 0.5 gives a pitchStep
        // of 0.
        const float d = 2.0f * v - 1.0f;
        pitchStep = std::exp(kPitchSemitones * d * std::fabs(d) * StutterHelpers::kLn2 / 12.0f) - 1.0f;
        break;
    }
    // Just a request: process takes it over at the next interval start, so a freeze never begins
    // or ends in mid-interval.
    case kFreeze: freezeRequested = v > 0.5f; break;
    case kDecay:
        decaySeconds = typeDecay()->toPlain(v);
        dirty = true;
        break;
    case kFreezeVol: freezeVolume = std::pow(10.0f, typeFreezeVol()->toPlain(v) / 20.0f); break;
    case kMix:
        // readVoice returns twice the signal level, so a wet gain of 0.5 is unity. At v = 1 the
        // gains are 0.5 and 0; at v = 0.5 they are 0.375, effectively 0.75, and 0.75.
        wetTarget = v - 0.5f * v * v;
        dryTarget = 1.0f - v * v;
        break;
    default: break;
    }
}

bool Stutter::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    ringLast = static_cast<std::int32_t>(kRingSeconds * rate);
    for (int c = 0; c < 2; ++c) {
        live[c].resize(ringLast + 1, kRingGuard);
        freeze[c].resize(ringLast + 1, kRingGuard);
    }
    liveWrite = freezeWrite = 0;
    tailLength = ringLast;
    // The stream's tempo comes first, then the last usable value from an earlier run, then the
    // default tempo. The negated test also replaces a NaN.
    if (streamInfo != nullptr && streamInfo->samplesPerBeat > 0.0 && std::isfinite(streamInfo->samplesPerBeat))
        samplesPerBeat = static_cast<float>(streamInfo->samplesPerBeat);
    else if (!(samplesPerBeat > 0.0f))
        samplesPerBeat = rate * static_cast<float>(vqStreamInfo::kSecondsPerMinute / vqStreamInfo::kDefaultTempo);
    // With no time left, the first processed frame starts an interval.
    intervalLeft = stepLeft = 0.0f;
    stepIndex = 0;
    intervalFrames = 1000.0f;
    stepFrames = 250.0f;
    crossfade = 1.0f;
    crossfadeStep = 0.0f;
    panA = panB = 1.0f;
    current = Voice();
    previous = Voice();
    freezeActive = false;
    applyStoredValues(kNumParameters);
    // Starts the gains at their targets, once the stored values have set those, so the first block
    // has no ramp.
    wet = wetTarget;
    dry = dryTarget;
    for (auto& channel : lowCut)
        channel[0] = channel[1] = 0.0f;
    lowCutCoefficient = onePoleCoefficient(kLowCutHz / rate);
    prepared = live[0].data != nullptr && freeze[1].data != nullptr;
    return true;
}

void Stutter::tempoChanged(std::uint32_t changes, double positionJump)
{
    Z5Effect::tempoChanged(changes, positionJump);
    // Beats per sample of 0 (no rate yet) or a tempo too small leaves the last usable beat.
    if (streamInfo != nullptr) {
        const auto spb = static_cast<float>(1.0 / streamInfo->beatsPerSample);
        if (spb > 0.0f && std::isfinite(spb))
            samplesPerBeat = spb;
    }
    dirty = true;
}

// Halves a length until it fits in one second, up to kMaxHalvings times, which keeps synced
// intervals on a beat subdivision. At 48000 Hz, 72000 frames become 36000.
float Stutter::halved(float frames) const
{
    const float rate = getRateOrDefault();
    for (int k = 0; k < kMaxHalvings && frames > rate; ++k)
        frames *= 0.5f;
    return frames;
}

void Stutter::updateTiming(std::int64_t offset)
{
    const float rate = getRateOrDefault();
    float length = sync ? samplesPerBeat * interval : 0.001f * interval * rate;
    length = halved(length);
    if (sync && interval > kGridAlignAboveBeats && streamInfo != nullptr) {
        const auto pos = static_cast<float>(streamInfo->songPosition - streamInfo->barStart)
            + static_cast<float>(streamInfo->beatsPerSample) * static_cast<float>(offset);
        // f is how far into a grid interval this boundary falls. Past the middle it came early and
        // the next interval is stretched, otherwise it is shortened, so the next boundary lands on
        // the grid. With interval 0.5 and 24000 samples per beat, position 1.55 gives f = 0.1, and
        // 12000 - 1200 = 10800 frames end at beat 2.0.
        const float f = std::fmod(pos, interval) / interval;
        if (f > 0.5f)
            length += interval * (1.0f - f) * samplesPerBeat;
        else
            length -= interval * f * samplesPerBeat;
        length = halved(length);
    }
    // At least a sample a step, so that every step and fade has a length.
    length = std::max(length, static_cast<float>(stepCount));
    intervalFrames = length;
    stepFrames = length / static_cast<float>(stepCount);
    // The number of frames left in a step below which the gate starts to close.
    gateOff = lengthFactor * stepFrames;
    fadeFrames = std::min(kFadeShareOfStep * stepFrames, kMaxFadeSeconds * rate);
    crossfadeIncrement = 1.0f / fadeFrames;
    gateDecrement = 1.0f / std::min(kGateShareOfStep * stepFrames, fadeFrames);
    // The two gains swap at every step, so the louder side alternates. Width 0 leaves both at 1;
    // full width gives 0 and 1.5.
    panA = 1.0f - width;
    panB = 1.0f + 0.5f * width;
    // Per-step factor that reaches kDecayTarget once the steps multiplied add up to decaySeconds.
    // With 0.1 s steps and a decay of 1 s, ten multiplications get there.
    decayFactor = std::pow(kDecayTarget, stepFrames / (rate * decaySeconds));
}

void Stutter::handOver()
{
    // The copy must be made before current is restarted, so the old voice keeps its position and
    // gains while it fades out.
    previous = current;
    crossfade = 0.0f;
    crossfadeStep = crossfadeIncrement;
}

// Checks whether the voice would use up its delay, and so pass the newest captured frame, within
// its step plus the crossfade after it. k is 1 for a frozen voice, whose delay also shrinks by one
// a frame. If so, a fade-out is set to finish first: delay 1000 at speed 1 gives r = 499, while a
// frozen voice runs out after 500 frames. If too little is left to fade, the voice is silenced at
// once.
void Stutter::checkOverrun(Voice& voice, float k) const
{
    if (voice.delay - (stepFrames + fadeFrames) * (k + voice.speed) < 0.0f) {
        const float r = voice.delay / (voice.speed + 1.0f) - 1.0f;
        if (r > kShortestFadeOut)
            voice.fadeIncrement = -1.0f / r;
        else
            voice.done = true;
    }
}

float Stutter::readVoice(const Voice& voice, int channel) const
{
    const float* x = (voice.frozen ? freeze[channel] : live[channel]).data.get();
    const std::int32_t write = voice.frozen ? freezeWrite : liveWrite;
    // The read stays on the ring whatever the delay has become.
    const float delay = std::min(voice.delay, static_cast<float>(ringLast - 1));
    const auto whole = static_cast<std::int32_t>(delay);
    // The rings are written downwards, so older frames lie at higher indices. One subtraction is
    // enough to wrap, as the delay is below the ring length.
    std::int32_t index = write + whole;
    if (index > ringLast)
        index -= ringLast + 1;
    const float frac = delay - static_cast<float>(whole);
    // The speed term is held to 0..2, where the weights stay non-negative and sum to 2: a voice
    // pitched up over many steps would otherwise extrapolate with gains near 20.
    const float s = std::clamp(0.5f * voice.speed + 0.5f, 0.0f, 2.0f);
    const float x0 = x[index], x1 = x[index + 1], x2 = x[index + 2];
    // The two branches agree where s + frac is 1, so the output does not jump as the fraction
    // moves. At speed 0 and frac 0 the weights are 1.5 and 0.5; higher speeds spread them over
    // three samples.
    if (s + frac <= 1.0f)
        return 2.0f * (x0 + (frac + 0.5f * s) * (x1 - x0));
    const float t = s + frac - 1.0f;
    return t * x2 + (2.0f - s) * x1 + (1.0f - frac) * x0;
}

void Stutter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // A skipped block has no frames to ramp over, so the gains go straight to their targets.
        wet = wetTarget;
        dry = dryTarget;
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    const float wetStep = Frame::rampStep(wet, wetTarget, ramp);
    const float dryStep = Frame::rampStep(dry, dryTarget, ramp);
    const float* inputs[2] = { in[0] + offset, in[1] + offset };
    float* outputs[2] = { out[0] + offset, out[1] + offset };
    float* liveRings[2] = { live[0].data.get(), live[1].data.get() };
    float* freezeRings[2] = { freeze[0].data.get(), freeze[1].data.get() };

    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float x[2] = { inputs[0][i], inputs[1][i] };
        // 1-2. Capture; the freeze rings stop while frozen or while a frozen voice fades out.
        const auto capture = [this, &x](float* const* rings, std::int32_t& write) {
            if (write >= 1) {
                --write;
            } else {
                write = ringLast;
                // On wrapping, the two lowest entries are copied past the end before they are
                // overwritten, so that readVoice can take index + 1 and index + 2 without
                // wrapping.
                for (int c = 0; c < 2; ++c) {
                    rings[c][ringLast + 1] = rings[c][0];
                    rings[c][ringLast + 2] = rings[c][1];
                }
            }
            rings[0][write] = x[0];
            rings[1][write] = x[1];
        };
        capture(liveRings, liveWrite);
        if (!freezeActive && (crossfadeStep == 0.0f || !previous.frozen))
            capture(freezeRings, freezeWrite);

        // 3.
        current.delay -= current.speed;
        // A live voice at speed 0 keeps its delay and plays at normal pitch, because the write
        // position moves with it. Positive speed closes the distance and raises the pitch; -1
        // makes it stand still.
        previous.delay -= previous.speed;

        // 4. Boundaries.
        if (intervalLeft < 0.5f) {
            if (sync && interval > kGridAlignAboveBeats)
                updateTiming(i);
            handOver();
            freezeActive = freezeRequested;
            // While frozen, a pending change stays dirty and is picked up at the first interval
            // start after release.
            if (!freezeActive && dirty) {
                dirty = false;
                updateTiming(0);
            }
            stepIndex = 0;
            stepLeft = stepFrames;
            // Adding instead of assigning carries the fraction of a frame over, so rounding does
            // not build up into drift.
            intervalLeft += intervalFrames;
            current.gate = 1.0f;
            current.fade = 1.0f;
            current.fadeIncrement = 0.0f;
            current.done = false;
            current.frozen = freezeActive;
            std::swap(panA, panB);
            current.panLeft = panA;
            current.panRight = panB;
            if (!freezeActive) {
                current.decay = 1.0f;
                current.speed = 0.0f;
                current.freezeGain = 1.0f;
                current.delay = 0.0f;
            } else {
                // Speed and decay are not reset here, so pitch and level carry on from one frozen
                // pass to the next.
                current.freezeGain = freezeVolume;
                current.delay = intervalFrames;
                // At -1 or below the voice would stand still or run backwards, so it is muted and
                // its speed is held at -1.
                if (current.speed <= -1.0f) {
                    current.gate = 0.0f;
                    current.speed = -1.0f;
                }
            }
            checkOverrun(current, freezeActive ? 1.0f : 0.0f);
        } else if (stepLeft < 0.1f) {
            handOver();
            current.speed += pitchStep;
            current.gate = 1.0f;
            if (freezeActive) {
                current.decay *= decayFactor;
                if (current.decay < kDecayFloor)
                    current.decay = 0.0f;
            }
            ++stepIndex;
            std::swap(panA, panB);
            current.panLeft = panA;
            current.panRight = panB;
            stepLeft += stepFrames;
            current.fade = 1.0f;
            current.fadeIncrement = 0.0f;
            current.done = false;
            // Both cases go back to the start of the interval. Live, that point recedes as writing
            // goes on: step 2 with 3000-frame steps reads 6000 back. The frozen ring stands still,
            // so the distance is the same at every step.
            current.delay = freezeActive ? intervalFrames : static_cast<float>(stepIndex) * stepFrames;
            if (current.speed <= -1.0f) {
                current.gate = 0.0f;
                current.speed = -1.0f;
            }
            checkOverrun(current, freezeActive ? 1.0f : 0.0f);
        }

        // 5. Gate.
        if (current.gate > 0.0f && stepLeft < gateOff)
            current.gate = std::max(0.0f, current.gate - gateDecrement);

        // 6. Fade-outs.
        for (Voice* voice : { &current, &previous })
            if (!voice->done) {
                voice->fade += voice->fadeIncrement;
                if (voice->fade <= kFadeDoneBelow)
                    voice->done = true;
            }

        // 7. Crossfade.
        crossfade += crossfadeStep;
        if (crossfade > 1.0f) {
            crossfade = 1.0f;
            // A step of 0 marks that no crossfade is running; the freeze capture and the reading
            // of previous both test it.
            crossfadeStep = 0.0f;
            previous.done = true;
        }

        // 8-9. Read.
        float wetSignal[2] = { 0.0f, 0.0f };
        // A negative delay would point at frames not captured yet, so both voices go silent until
        // the next boundary restarts current.
        if ((!current.done && current.delay < 0.0f) || (!previous.done && previous.delay < 0.0f)) {
            current.done = previous.done = true;
        } else {
            if (!current.done) {
                const float g = current.decay * current.fade * current.gate * crossfade * current.freezeGain;
                wetSignal[0] += readVoice(current, 0) * g * current.panLeft;
                wetSignal[1] += readVoice(current, 1) * g * current.panRight;
            }
            if (!previous.done && crossfadeStep != 0.0f) {
                const float g = (1.0f - crossfade) * previous.freezeGain * previous.decay * previous.fade * previous.gate;
                wetSignal[0] += readVoice(previous, 0) * g * previous.panLeft;
                wetSignal[1] += readVoice(previous, 1) * g * previous.panRight;
            }
        }

        // 10-12. Low cut, clocks and the mix.
        for (int c = 0; c < 2; ++c) {
            float* state = lowCut[c];
            // Two low-pass stages in series follow the low end of the wet signal, and subtracting
            // the second from it leaves the rest. The dry signal is not filtered.
            onePoleStep(state[0], lowCutCoefficient, wetSignal[c]);
            onePoleStep(state[1], lowCutCoefficient, state[0]);
            state[0] = Frame::flushTiny(state[0]);
            state[1] = Frame::flushTiny(state[1]);
            outputs[c][i] = (wetSignal[c] - state[1]) * wet + x[c] * dry;
        }
        intervalLeft -= 1.0f;
        stepLeft -= 1.0f;
        // The freeze ring's write position does not move while a frozen voice plays, so the delay
        // has to shrink by one a frame for normal playback.
        if (current.frozen)
            current.delay -= 1.0f;
        if (previous.frozen)
            previous.delay -= 1.0f;
        wet += wetStep;
        dry += dryStep;
    }
}

} // namespace Ysk::Z5M
