/*
 * Renders one note as noise, sample grains and a phase-feedback oscillator, added or multiplied
 * together, followed by a two-pole filter and an amplitude envelope. startNote takes the pitch,
 * evaluates the modulation, triggers envelopes and LFOs, and then acquires a sample. render cuts a
 * block into spans that end at the 64-sample control ticks; there controlUpdate refreshes sources,
 * slots and targets, and the spans glide towards those targets. Voices share the owner's scratch
 * buffers and last pitch, so they must render one after another. A sample taken from the owner
 * stays counted until dropSample or startNote gives it back.
 */
#include "dsp/instruments/granular/GranularVoice.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/granular/GranularSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M::Granular {

namespace {

constexpr float kVoiceSemitonesPerOctave = 12.0f;
constexpr float kVoiceMidiScale = 1.0f / 127.0f;
constexpr float kVoiceMinimumStage = 0.001f;
// An LFO step of s becomes s / 48 + 0.5, so 12 plays as 0.75 and 0 sits in the middle of the
// range.
constexpr float kVoiceStepScale = 1.0f / 48.0f;
// The last pole is 0, so that lane has no memory and adds plain white noise, one sample late.
constexpr float kPinkPoles[4] = {0.99765f, 0.963f, 0.57f, 0.0f};
constexpr float kPinkGains[4] = {0.0990460f, 0.2965164f, 1.0526913f, 0.1848f};
constexpr float kPinkStart[4] = {0.0f, 0.01f, 0.0f, 0.0f};

// A NaN fails the first comparison and comes out as 0, so it cannot travel on into a control.
float voiceClamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

} // namespace

float GranularVoice::value(int row) const { return owner->value(row); }
float GranularVoice::rawModulated(int row) const { return owner->value(row) + offset(row); }
float GranularVoice::modulated(int row) const { return voiceClamp01(rawModulated(row)); }

// Gives back the reader count and empties the grain engine. The pointer is read before clear(),
// and holdsSample falls to false, so a second call cannot return the same count twice.
void GranularVoice::dropSample()
{
    if (holdsSample && grains.getSample() != nullptr)
        const_cast<GranularSampleBuffer*>(grains.getSample())->drop();
    holdsSample = false;
    grains.clear();
}

void GranularVoice::takePitch(const Z5MidiEvent& m)
{
    // The transposition is added for a note-on only; a message with another code plays data1 as it
    // stands.
    noteNumber = m.data1 + (m.code == MidiEventCode::kNoteOn ? m.word.transposition : 0);
    velocity = static_cast<float>(m.data2) * kVoiceMidiScale;
    keyPosition = static_cast<float>(noteNumber) * kVoiceMidiScale;
    sources[kNote] = keyPosition;
    sources[kVelocity] = velocity;
    owner->lastNote = noteNumber;
    // Equal temperament from key 69: key 81 gives 440 * 2^(12/12) = 880 Hz.
    frequency = kReferencePitch * std::exp2(static_cast<float>(noteNumber - kReferenceKey) / kVoiceSemitonesPerOctave);
}

// Needs takePitch first, since it measures from the owner's last pitch to the new one. With a
// glide time of 0.1 at 48000 Hz the glide lasts 5 * 0.1 * 48000 / 64 = 375 ticks. From 440 to 880
// Hz the factor starts at 0.5 and the offset at -12 semitones; the steps bring them to 1 and 0.
void GranularVoice::startGlide()
{
    const std::int32_t ticks =
        static_cast<std::int32_t>(kGlideSpan * owner->glideTime * owner->sampleRate() / kControlInterval);
    glideFactor = owner->lastFrequency / frequency;
    glideOffset = owner->lastPitch - static_cast<float>(noteNumber);
    glideFactorStep = ticks > 0 ? (1.0f - glideFactor) / static_cast<float>(ticks) : 0.0f;
    glideOffsetStep = ticks > 0 ? -glideOffset / static_cast<float>(ticks) : 0.0f;
    glideTicks = ticks;
}

void GranularVoice::startNote(const Z5MidiEvent& m)
{
    takePitch(m);
    // A last frequency of 0 means no note has sounded yet, so there is nothing to glide from. Mode
    // 2 glides on each new note, mode 1 only while more than one key is held.
    const bool glides = owner->lastFrequency != 0.0f &&
                        (owner->glideMode == 2 || (owner->glideMode == 1 && owner->getHeldNotes().size() > 1));
    if (glides) {
        startGlide();
    } else {
        glideTicks = 0;
        glideFactor = 1.0f;
        glideOffset = 0.0f;
        glideFactorStep = 0.0f;
        glideOffsetStep = 0.0f;
    }
    const float rate = owner->sampleRate();
    const float r = rate / kVaReferenceRate;
    // Adapts the feedback smoothing to the sample rate: at 44100 Hz r is 1 and the result is 0.75,
    // at 88200 Hz r is 2 and it falls to 0.5625.
    vaSmoothing = ((4.0f / (r + 1.0f) - 2.0f / r) * kVaSmoothing + 1.0f / r) * kVaSmoothing;
    vaPhase = vaLast = vaSmoothed = 0.0f;
    noiseColour = 0;
    std::memcpy(pink, kPinkStart, sizeof(pink));
    brown = 0.0f;
    for (int c = 0; c < 2; ++c)
        low[c] = high[c] = band[c] = 0.0f;
    level = 1.0f;
    // Targets and offsets first, so the first grains start where the note's controls are.
    controlUpdate(true);
    // The envelope times and curves are modulated as well, so they are read after the slots have
    // been evaluated.
    startModulators();
    controlCountdown = kControlInterval;
    // A reused voice may still be counted on its former sample, which must be returned before
    // holdsSample is overwritten.
    dropSample();
    GranularSampleBuffer* s = owner->acquireSample();
    holdsSample = s != nullptr;
    grains.start(this, s, owner->value(kSteadyState) > 0.5f);
    grains.setPitchFactor(owner->bendRatio);
    // If the engine did not keep the sample, the count is returned here: dropSample finds the
    // sample through the engine and could not do it later.
    if (holdsSample && grains.getSample() == nullptr)
        s->drop();
    holdsSample = holdsSample && grains.getSample() != nullptr;
}

// Moves a sounding voice to another key without touching envelopes, grains or phases. Unlike
// startNote, mode 1 glides here however many keys are held.
void GranularVoice::changeNote(const Z5MidiEvent& m)
{
    takePitch(m);
    if (owner->lastFrequency != 0.0f && (owner->glideMode == 1 || owner->glideMode == 2))
        startGlide();
    updateTargets();
}

void GranularVoice::release(const Z5MidiEvent&)
{
    for (GranularEnvelope& e : envelopes)
        e.release();
}

void GranularVoice::fastRelease()
{
    // Shortens the amplitude envelope alone, to 2400 samples at 48000 Hz; render ends the voice
    // once that envelope has finished.
    envelopes[0].fastRelease(static_cast<std::int64_t>(owner->sampleRate() * kFastReleaseSeconds));
}

void GranularVoice::kill() { dropSample(); }

// Attack and decay never fall below 1 ms, and envelope 0 has no delay. A curve knob at 0 gives
// 0.5; at 1 the attack curve reaches 0 while decay and release reach 1.
EnvelopeSettings GranularVoice::envelopeSettings(int k) const
{
    const GranularTypes& t = GranularTypes::get();
    const int row = envelopeRow(k, 0);
    EnvelopeSettings s;
    s.mode = t.envMode.toStep(value(row + kEnvMode));
    s.sync = t.envSync.toStep(value(row + kEnvSync));
    s.delay = k == 0 ? 0.0f : t.envDelay.toPlain(modulated(row + kEnvDelay));
    s.attack = std::max(kVoiceMinimumStage, t.envAttack.toPlain(modulated(row + kEnvAttack)));
    s.decay = std::max(kVoiceMinimumStage, t.envDecay.toPlain(modulated(row + kEnvDecay)));
    s.sustain = modulated(row + kEnvSustain);
    s.release = t.envRelease.toPlain(modulated(row + kEnvRelease));
    s.attackCurve = (1.0f - modulated(row + kEnvAttackCurve)) * 0.5f;
    s.decayCurve = (1.0f + modulated(row + kEnvDecayCurve)) * 0.5f;
    s.releaseCurve = (1.0f + modulated(row + kEnvReleaseCurve)) * 0.5f;
    s.timeScale = 1.0f;
    const double perBeat = owner->samplesPerBeat();
    const float total = s.delay + s.attack + s.decay + s.release;
    // A synced pass needs a tempo; before one is known the plain times stand.
    if (s.mode != 0 && s.sync >= 1 && perBeat > 0.0 && std::isfinite(perBeat) && total > 0.0f) {
        const float secondsPerBeat = static_cast<float>(perBeat) / owner->sampleRate();
        // Stretches the whole pass to one cycle of the division. At half a second per beat and one
        // cycle per beat, stages totalling 2 s get a scale of 0.25. Sync step 0 means unsynced,
        // hence the - 1.
        s.timeScale = secondsPerBeat / cyclesPerBeat(s.sync - 1) / total;
    }
    return s;
}

void GranularVoice::updateRandomSources(bool first)
{
    for (int n = 0; n < kRandomSources; ++n) {
        if (!first && owner->value(kRandomModeFirst + 2 * n + 1) > 0.5f)
            continue; // note-on mode: drawn at note start only
        const float raw = rawModulated(kRandomSkewFirst + n);
        // The knob's middle is neutral: 0 gives -1, 0.5 gives 0 and 1 gives 1.
        const float skew = raw < 0.0f ? -1.0f : 2.0f * std::min(1.0f, raw) - 1.0f;
        const float u = randomUnipolar();
        const float u4 = u * u * u * u;
        const float inv = 1.0f - u;
        // Blends the even draw with a fourth-power curve. For u = 0.5 a skew of 1 gives 0.9375, 0
        // gives 0.5 and -1 gives 0.0625, so the two branches meet at 0.
        float v = skew > 0.0f ? (1.0f - inv * inv * inv * inv) * skew + u * (1.0f - skew) : u * (1.0f + skew) - u4 * skew;
        if (owner->value(kRandomModeFirst + 2 * n) > 0.5f)
            v = v < 0.5f ? 0.0f : 1.0f;
        sources[kRandomFirst + n] = v;
    }
}

void GranularVoice::updateTargets()
{
    const GranularTypes& t = GranularTypes::get();
    cutoff.setTarget(t.cutoff.toPlain(modulated(kFilterCutoff)));
    resonance.setTarget(modulated(kFilterResonance));
    filterMode.setTarget(modulated(kFilterMode));
    grainPosition.setTarget(modulated(kGrainPosition));
    vaLevel.setTarget(modulated(kVaLevel));
}

// The order matters: sources, then slot amounts, then evaluate, then the targets that read the
// fresh offsets. The amounts themselves are read before evaluate, so modulation of an amount acts
// one tick late.
void GranularVoice::controlUpdate(bool first)
{
    const GranularTypes& t = GranularTypes::get();
    const float rate = owner->sampleRate();
    noiseColour = t.noise.toStep(value(kNoiseColor));
    sources[kModWheel] = owner->modWheel;
    sources[kPitchWheel] = (owner->bendValue + 1.0f) * 0.5f;
    sources[kExpression] = owner->expression;
    updateRandomSources(first);
    if (first) {
        sources[kEnv1] = sources[kEnv2] = sources[kEnv3] = 0.0f;
    } else {
        sources[kEnv1] = envelopes[0].getValue();
        // Envelope 0 is stepped per sample and takes the full rate; the others step once per tick
        // and take rate / 64, which is 750 at 48000 Hz.
        envelopes[0].setTimes(envelopeSettings(0), rate);
        for (int k = 1; k < kEnvelopes; ++k) {
            envelopes[k].setTimes(envelopeSettings(k), rate / kControlInterval);
            sources[kEnv1 + k] = envelopes[k].stepControl();
        }
    }
    sources[kLfo1] = lfos[0].step();
    sources[kLfo2] = lfos[1].step();
    for (int m = 0; m < kSlots; ++m)
        amounts[m] = modulated(kSlotAmountFirst + m);
    evaluate(owner->getSlots());
    updateTargets();
    // A new note jumps to its targets, so it does not sweep in from the voice's previous note.
    if (first) {
        cutoff.jump();
        resonance.jump();
        filterMode.jump();
        grainPosition.jump();
        vaLevel.jump();
    }
    grains.setPitchFactor(owner->bendRatio);
    vaShape = modulated(kVaShape);
    // Feedback is 0 with the shape at 0.5 and rises to 1 at either end.
    vaFeedback = 2.0f * std::fabs(vaShape - 0.5f);
    // Counts down to 0 inclusive, so the last pass lands exactly on factor 1 and offset 0 and
    // leaves -1 as the stop mark. A released voice keeps the pitch it had reached.
    if (held && glideTicks >= 0) {
        const auto ticks = static_cast<float>(glideTicks);
        glideOffset = -glideOffsetStep * ticks;
        glideFactor = 1.0f - glideFactorStep * ticks;
        --glideTicks;
    }
}

void GranularVoice::startModulators()
{
    const GranularTypes& t = GranularTypes::get();
    const float rate = owner->sampleRate();
    envelopes[0].trigger(envelopeSettings(0), rate);
    for (int k = 1; k < kEnvelopes; ++k)
        envelopes[k].trigger(envelopeSettings(k), rate / kControlInterval);
    for (int k = 0; k < kLfos; ++k) {
        float steps[kLfoSteps];
        for (int s = 0; s < kLfoSteps; ++s)
            steps[s] = static_cast<float>(t.stepValue.toStep(value(lfoSwitchRow(k, kLfoStepValue + s)))) * kVoiceStepScale +
                       0.5f;
        const auto delay = static_cast<std::int32_t>(t.lfoTime.toPlain(value(lfoRow(k, kLfoDelay))) * rate /
                                                     kControlInterval);
        const auto ramp =
            static_cast<std::int32_t>(t.lfoTime.toPlain(value(lfoRow(k, kLfoRamp))) * rate / kControlInterval);
        // The LFO rate is capped at half a cycle per tick, then doubled into the increment.
        lfos[k].restart(t.lfoShape.toStep(value(lfoRow(k, kLfoShape))), std::min(owner->lfoRate(k), 0.5f) * 2.0f,
                        value(lfoSwitchRow(k, kLfoOneShot)) > 0.5f, delay, ramp, steps,
                        t.stepCount.toStep(value(lfoRow(k, kLfoStepCount))));
    }
}

// Crossfades between neighbours with weights that add up to 1: mode 0.25 is half lowpass and half
// bandpass, 0.5 is pure bandpass, 0.75 is half bandpass and half highpass.
void GranularVoice::filterMix(float mode, float& lowMix, float& bandMix, float& highMix)
{
    if (mode < 0.5f) {
        lowMix = 1.0f - 2.0f * mode;
        bandMix = 2.0f * mode;
        highMix = 0.0f;
    } else {
        lowMix = 0.0f;
        bandMix = 2.0f * (1.0f - mode);
        highMix = 1.0f - 2.0f * (1.0f - mode);
    }
}

// Builds the filter's two-by-two state matrix for a tiny step and squares it repeatedly, each
// squaring doubling the time covered. s holds 1 minus the low-to-low term, which keeps precision
// at low cutoffs. Damping runs from 1.4 down to 0.01 and so never reaches 0.
void GranularVoice::filterCoefficients(float cutoffHz, float res, float rate, float* out)
{
    const float damping = kDampingMax - kDampingRange * res;
    const float x = cutoffHz / rate * DspMath::kPi / kCutoffWarp;
    const float x2 = x * x;
    const float a = 1.0f - x2 - damping * x;
    const float b = x + x * a;
    const float g = a * a - x2;
    float p = b * (g + 1.0f - x2);
    float q = g * g - b * b;
    float s = x2 * (2.0f - x2) + b * b;
    for (int i = 0; i < 3; ++i) {
        const float t = p * p;
        p = p * (q + 1.0f - s);
        q = q * q - t;
        s = t + s * (2.0f - s);
    }
    out[1] = p * (q + 1.0f - s);
    out[2] = q * q - p * p;
    out[0] = p * p + s * (2.0f - s);
    out[3] = damping;
}

void GranularVoice::noise(float* out, std::int64_t n)
{
    switch (noiseColour) {
    case 1:
        for (std::int64_t i = 0; i < n; ++i) {
            const float x = kBrownStep * randomBipolar();
            float s = brown + x;
            // A step that would leave -1..1 is taken the other way: from 0.95 a step of 0.08 lands
            // on 0.87.
            if (s > 1.0f || s < -1.0f)
                s -= 2.0f * x;
            brown = s;
            out[i] = s;
        }
        break;
    case 2:
        for (std::int64_t i = 0; i < n; ++i) {
            out[i] = (pink[0] + pink[1] + pink[2] + pink[3]) * kPinkGain;
            for (int lane = 0; lane < 4; ++lane)
                pink[lane] = kPinkPoles[lane] * pink[lane] + kPinkGains[lane] * randomBipolar();
        }
        break;
    default:
        fillRandomBipolar(out, static_cast<long>(n));
        for (std::int64_t i = 0; i < n; ++i)
            out[i] *= kWhiteGain;
        break;
    }
}

// Adds the voice to left and right and returns false once the amplitude envelope has finished. n
// must not exceed the owner's renderBlockSize, or the two halves of the scratch buffer would
// overlap.
bool GranularVoice::render(float* left, float* right, std::int64_t n)
{
    GranularSynth& s = *owner;
    const float rate = s.sampleRate();
    const float lag = value(kGrainLag);
    const bool multiply = value(kVaOperation) > 0.5f;
    const float noiseLevel = value(kNoiseLevel);
    float* env = s.envelopeBuffer.data();
    envelopes[0].renderBlock(env, n);
    float* halfL = s.stereoBuffer.data();
    float* halfR = halfL + s.renderBlockSize;
    std::fill(halfL, halfL + n, 0.0f);
    std::fill(halfR, halfR + n, 0.0f);
    const float c = kSmoothingRate / rate;
    const float positionCoefficient = c * (1.0f - kLagReach * lag);
    const bool stereoSample = grains.getSample() != nullptr && grains.getSample()->channels > 1;
    const float vaStep = frequency * s.vaPitchRatio / rate;
    for (std::int64_t done = 0; done < n;) {
        if (controlCountdown <= 0) {
            controlUpdate(false);
            controlCountdown = kControlInterval;
        }
        // With a full countdown of 64 and a block of 100 the spans are 64 and 36, and the next
        // block opens with the remaining 28.
        const std::int64_t span = std::min<std::int64_t>(controlCountdown, n - done);
        float* l = halfL + done;
        float* r = halfR + done;
        noise(l, span);
        for (std::int64_t i = 0; i < span; ++i) {
            l[i] *= noiseLevel;
            r[i] = l[i];
        }
        grainPosition.step(positionCoefficient);
        if (grains.getSample() != nullptr) {
            if (stereoSample)
                grains.renderStereo(l, r, span);
            else
                grains.renderMono(l, r, span);
        }
        vaLevel.step(c);
        const float inc = vaStep * glideFactor;
        const float va = vaLevel.current;
        for (std::int64_t i = 0; i < span; ++i) {
            vaPhase += inc;
            const float y = vaLast + vaShape * vaLast * (vaLast - 1.0f);
            vaSmoothed = y + vaSmoothing * (vaSmoothed - y);
            const float a = vaPhase + vaFeedback * vaSmoothed + kVaPhaseOffset;
            const float u = 2.0f * (a - std::floor(a)) - 1.0f;
            // A polynomial close to a sine: it is 0 at u = -1, 0 and 1, and the scale brings its
            // peaks near u = 0.51 to 1.
            const float out = kVaScale * (u + 0.5f * u * u * u * (u * u - 3.0f));
            vaLast = out;
            if (multiply) {
                // In multiply mode an oscillator level of 0 silences the noise and grains too.
                l[i] *= va * out;
                r[i] *= va * out;
            } else {
                l[i] += va * out;
                r[i] += va * out;
            }
        }
        // Only the fraction matters to the waveform; dropping the whole cycles keeps float
        // precision in long notes.
        vaPhase -= std::floor(vaPhase);
        cutoff.step(c);
        resonance.step(c);
        filterMode.step(c);
        filterCoefficients(cutoff.current, resonance.current, rate, coefficients);
        float lowMix = 0.0f, bandMix = 0.0f, highMix = 0.0f;
        filterMix(filterMode.current, lowMix, bandMix, highMix);
        const float k1 = coefficients[0], k2 = coefficients[1], k3 = coefficients[2], damping = coefficients[3];
        float* halves[2] = {l, r};
        for (int ch = 0; ch < 2; ++ch) {
            float lo = low[ch], bd = band[ch], hi = high[ch];
            float* x = halves[ch];
            for (std::int64_t i = 0; i < span; ++i) {
                const float in = x[i];
                const float d = in - lo;
                const float lowNext = lo + k2 * bd + k1 * d;
                hi = in - damping * bd - lowNext;
                bd = k3 * bd + k2 * d;
                // The clamp bounds the stored low state at high resonance; the highpass above uses
                // the unclamped value.
                lo = std::clamp(lowNext, -1.0f, 1.0f);
                x[i] = lowMix * lo + bandMix * bd + highMix * hi;
            }
            low[ch] = lo;
            band[ch] = bd;
            high[ch] = hi;
        }
        controlCountdown -= static_cast<std::int32_t>(span);
        done += span;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        left[i] += env[i] * halfL[i];
        right[i] += env[i] * halfR[i];
    }
    if (n > 0) {
        lastLeft = env[n - 1] * halfL[n - 1];
        lastRight = env[n - 1] * halfR[n - 1];
        // Holding the key adds 1, so a held voice at 0.3 reports 1.3 and ranks above a released
        // one at 0.9.
        level = env[n - 1] + (held ? 1.0f : 0.0f);
    }
    cutoff.snap();
    resonance.snap();
    filterMode.snap();
    grainPosition.snap();
    vaLevel.snap();
    // Only the voice on the latest note publishes its pitch, glide included, so a note that
    // interrupts a glide starts from where the sound is.
    if (noteNumber == s.lastNote) {
        s.lastFrequency = glideFactor * frequency;
        s.lastPitch = static_cast<float>(noteNumber) + glideOffset;
    }
    if (envelopes[0].isFinished()) {
        dropSample();
        return false;
    }
    return true;
}

} // namespace Ysk::Z5M::Granular
