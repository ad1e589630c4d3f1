// The MiniClone instrument's voice: note set-up, glide, the control tick and the signal path
// from the oscillators and noise through the mixer, the filter models, the DC blocker and the
// amplifier. Runs on the patch's audio thread.

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/miniclone/MiniClone.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

using namespace MiniCloneParameters;
using Vudarar::Dsp::Float4;

// Chosen so that velocity 127 lands on 1: 127 × 0.0048664 = 0.618, and 0.618 × 1.618 = 1. Velocity
// 64 gives about 0.41.
constexpr float kMiniCloneVelocityCurve = 0.0048664f;
constexpr float kMiniCloneGlideUp = 0.060465112f;    // seconds per semitone at Glide Time 100 %
constexpr float kMiniCloneGlideDown = -0.097674415f;
// Middle C, the pitch oscillator 3 holds when its keyboard control is off.
constexpr float kMiniCloneOsc3FreeHz = 261.63f;
constexpr float kMiniCloneSmoothingHz = 1000.0f;
// Multiplies the common smoothing step, so gains move ten times slower than mixer levels.
constexpr float kMiniCloneGainSmoothing = 0.1f;
constexpr float kMiniCloneClip = 1.5f;
// Makes the cubic x − 4/27 x³ flat exactly at the clip point: at x = 1.5 its slope is 0 and its
// value 1.5 − 0.5 = 1. It has to change together with kMiniCloneClip.
constexpr float kMiniCloneSoftClip = 4.0f / 27.0f;
// MIDI pitch of 40 Hz: 69 + 12 × log2(40 / 440).
constexpr float kMiniCloneKeyOf40Hz = 27.48682f;
// Semitones from 40 Hz to 20000 Hz: 12 × log2(500).
constexpr float kMiniCloneSemitonesOfRange = 107.58942f;
constexpr float kMiniCloneMinHz = 40.0f;
constexpr float kMiniCloneMaxHz = 20000.0f;
constexpr float kMiniCloneNoiseBase = 0.001f;
constexpr float kMiniCloneModernResonance = 2.1f;
constexpr float kMiniCloneClassicResonance = 4.1f;
constexpr float kMiniCloneDcHz = 20.0f;
constexpr float kMiniCloneSmoothingFloor = 0.01f;
// 1 / 1.01, so that a jump of 1 plus the floor of 0.01 gives a speed of exactly 1.
constexpr float kMiniCloneSmoothingScale = 0.990099f;
constexpr float kMiniCloneSnap = 1.0e-6f;
constexpr float kMiniCloneDriftPush = 10000.0f;
constexpr float kMiniCloneDriftSpan = 0.0056f;
constexpr float kMiniClonePhaseSpread = 0.19f;
constexpr float kMiniClonePhaseBase = 0.8f;
constexpr float kMiniClonePulseSpread = 0.05f;
// The fourth coefficient is 0, so that lane keeps nothing and adds plain white noise to the three
// filtered ones.
constexpr float kMiniClonePinkA[4] = { 0.99765f, 0.963f, 0.57f, 0.0f };
constexpr float kMiniClonePinkB[4] = { 0.0990460f, 0.2965164f, 1.0526913f, 0.1848f };
constexpr float kMiniClonePinkScale = 0.125f;
constexpr float kMiniCloneWhiteScale = 0.5f;
constexpr float kMiniCloneBrownStep = 0.1f;

float miniCloneClip(float x) { return x < -kMiniCloneClip ? -kMiniCloneClip : (x > kMiniCloneClip ? kMiniCloneClip : x); }
// Beyond ±1.5 the cubic turns back and grows without limit, so callers clip first.
float miniCloneSaturate(float x) { return x - kMiniCloneSoftClip * x * x * x; }
float miniCloneHz(float pitch) { return 440.0f * std::exp2((pitch - 69.0f) / 12.0f); }

// Brings a ramp's lanes within kMiniCloneSnap of their targets onto them; true while any of the
// first `lanes` still differs.
bool miniCloneSettle(float* current, const float* target, int lanes)
{
    // The ramps approach their targets by a fraction per sample and might never equal them; the
    // snap is what ends a ramp. A voice that is no longer ramping reads its target array directly.
    bool ramping = false;
    for (int j = 0; j < lanes; ++j)
        if (current[j] != target[j])
            ramping = true;
    if (!ramping)
        return false;
    ramping = false;
    for (int j = 0; j < lanes; ++j) {
        if (std::fabs(current[j] - target[j]) < kMiniCloneSnap)
            current[j] = target[j];
        if (current[j] != target[j])
            ramping = true;
    }
    return ramping;
}

} // namespace

// Runs for a new voice and for a legato change that restarts; other legato changes leave the
// envelopes running.
void MiniClone::Envelope::setParameters(const RampEnvelopeSettings& settings, double sampleRate)
{
    store(settings, sampleRate);
    restart();
}

// The frequency here includes unison detune but neither glide nor bend, which the render
// multiplies in per sample.
void MiniClone::updatePitch(Voice& v) const
{
    v.pitch = static_cast<float>(v.key) + v.detuneFactor * unisonDetune;
    v.frequency = miniCloneHz(v.pitch);
}

// Shared by new voices and legato changes. With fresh false the feedback sample, the DC blocker
// and the control countdown carry on, so a sounding voice changes note without a break in them.
void MiniClone::setNote(Voice& v, float previousFrequency, float previousKey, float detune, const Z5MidiEvent& note,
                        bool fresh)
{
    v.key = note.data1;
    v.detuneFactor = detune;
    updatePitch(v);
    // The negated test also catches NaN. The steps are zeroed too because the render still
    // evaluates the glide once with a counter of 0.
    if (!(previousFrequency > 0.0f) || glideMode == 0) {
        v.glideCounter = 0;
        v.glideRatio = 1.0f;
        v.glideOffset = 0.0f;
        v.glideRatioStep = 0.0f;
        v.glideOffsetStep = 0.0f;
    } else {
        // The glide may start from a key between two notes; its length counts from the whole key,
        // its start offset from the exact one.
        const float d = static_cast<float>(v.key) - std::trunc(previousKey);
        const float perSemitone = d >= 0.0f ? kMiniCloneGlideUp : kMiniCloneGlideDown;
        const auto n = static_cast<std::int32_t>(glideTime * perSemitone * d * sampleRate);
        v.glideCounter = n;
        // Two glides run side by side: a frequency ratio for the oscillators and a semitone offset
        // for filter key tracking. From key 60 to 72 at full glide time and 48 kHz, n is 34827,
        // the ratio starts at 0.5 and the offset at −12. If n is 0 the steps are 0 and the first
        // sample lands on the new note.
        v.glideRatio = previousFrequency / v.frequency;
        v.glideOffset = previousKey - static_cast<float>(v.key);
        v.glideRatioStep = n != 0 ? (1.0f - v.glideRatio) / static_cast<float>(n) : 0.0f;
        v.glideOffsetStep = n != 0 ? (static_cast<float>(v.key) - previousKey) / static_cast<float>(n) : 0.0f;
    }
    // These store the target note, not the point the glide has reached.
    lastFrequency = v.frequency;
    lastNote = static_cast<std::uint8_t>(v.key);
    v.changePending = false;
    const float velocity = static_cast<float>(note.data2) * kMiniCloneVelocityCurve;
    v.modSourceValue[kVelocity] = velocity * (1.0f + velocity);
    v.modSourceValue[kRandom] = randomUnipolar();
    if (fresh) {
        // The render decrements before testing, so 1 makes the very first sample run a control
        // tick.
        v.controlCounter = 1;
        v.lastOutput = 0.0f;
        v.dcInput = v.dcOutput = 0.0f;
        // Polynomial in the cutoff over the sample rate; at 48 kHz it gives about 0.0012, the
        // share the DC blocker loses per sample.
        const float w = kMiniCloneDcHz / sampleRate;
        v.dcCoefficient = ((1.448f * w - 3.482f) * w + 2.897f) * w;
    }
}

// Order matters: the sources are cleared before setNote() fills in velocity and random, and the
// oscillators are reset before they get their phases.
void MiniClone::startVoiceState(Z5Voice* header, Voice& v, int delay, float previousFrequency, float previousKey,
                                float detune, const Z5MidiEvent& note)
{
    header->hasEvents = false;
    v.startDelay = std::max(0, delay);
    v.legatoCountdown = 0;
    v.owner = this;
    for (float& s : v.modSourceValue)
        s = 0.0f;
    setNote(v, previousFrequency, previousKey, detune, note, true);

    const float analog = std::clamp(param(kAnalogueNess), 0.0f, 1.0f);
    const float u = randomUnipolar() * kMiniClonePhaseBase;
    const Float4 r = randomUnipolar4();
    const Float4 spread = randomBipolar4();
    v.oscillators.reset();
    for (int k = 0; k < AnalogOscillatorBank::kNumLanes; ++k) {
        // All lanes share one random start u of up to 0.8 and differ by at most 0.0095 with analog
        // at 0 or 0.1995 with analog at 1, so even the largest sum stays just under 1.
        float phase = u + (analog + 0.05f) * r[k] * kMiniClonePhaseSpread;
        if (phase >= 1.0f)
            phase -= 1.0f;
        v.oscillators.phase[k] = phase;
        v.oscillators.pulseWidthOffset[k] = analog * spread[k] * kMiniClonePulseSpread;
    }
    for (int k = 0; k < 3; ++k)
        v.oscillators.setShape(k, oscShape[k]);
    v.noiseColor = 0;
    v.pinkState[0] = 0.0f;
    v.pinkState[1] = 0.01f;
    v.pinkState[2] = v.pinkState[3] = 0.0f;
    v.brownState = 0.0f;
    v.vcaState = 0.0f;
    v.ampEnvelope.setParameters(ampEnvelopeSettings, sampleRate);
    v.filterEnvelope.setParameters(filterEnvelopeSettings, sampleRate);
    // Snapping starts the voice on the present settings instead of ramping from those of its last
    // note.
    refreshTargets(v, true);
    for (int k = 0; k < 4; ++k) {
        v.drift[k] = 0.0f;
        v.driftPosition[k] = 0.5f;
        v.driftVelocity[k] = 0.0f;
    }
}

// Applies a note change to a sounding voice at once, or parks it in the voice's single pending
// slot. renderVoice() counts the delay down and calls back here with a delay of 0.
void MiniClone::applyLegatoChange(Z5Voice* header, Voice& v, const Z5MidiEvent& note, int delay, bool restart)
{
    // Overwrites any earlier countdown, so an immediate change also cancels a parked one, and a
    // later parked one replaces it.
    v.legatoCountdown = std::max(0, delay);
    if (delay < 1) {
        // Passes the pitch the running glide has reached, so the new glide continues from what is
        // heard rather than from the old target.
        setNote(v, v.frequency * v.glideRatio, static_cast<float>(v.key) + v.glideOffset, v.detuneFactor, note, false);
        header->state = Z5Voice::kStarted;
        if (restart) {
            v.vcaState = 0.0f;
            v.ampEnvelope.setParameters(ampEnvelopeSettings, sampleRate);
            v.filterEnvelope.setParameters(filterEnvelopeSettings, sampleRate);
        }
        refreshTargets(v, false);
    } else {
        v.pendingNote = note;
        v.pendingRetrigger = restart;
    }
}

void MiniClone::releaseVoice(Z5Voice* header, Voice& v)
{
    // A voice at or below kFadingState keeps its event id, state and envelopes.
    if (header->state <= kFadingState)
        return;
    header->eventId = -1;
    // The render advances a glide only above kReleasedState, so a release also freezes the pitch
    // where it stands.
    header->state = kReleasedState;
    v.ampEnvelope.release();
    v.filterEnvelope.release();
}

// Copies the instrument's settings into the voice as ramp targets. Besides note starts and legato
// changes it runs at each control tick, so a new setting is picked up within one control period.
void MiniClone::refreshTargets(Voice& v, bool snap) const
{
    for (int j = 0; j < 4; ++j) {
        v.mixerTarget[j] = mixerLevel[j];
        // Measured before filterTarget is overwritten. The fourth power makes big moves fast and
        // small ones slow: a jump of 1 gives speed 1, 0.5 gives 0.072 and none 0.0099. The next
        // refresh measures again, so the high speed lasts one control period.
        const float jump = v.filterTarget[j] - filterSetting[j];
        const float jump2 = jump * jump;
        v.filterSmoothing[j] = (jump2 * jump2 + kMiniCloneSmoothingFloor) * kMiniCloneSmoothingScale;
        v.filterTarget[j] = filterSetting[j];
        v.gainTarget[j] = gain[j];
    }
    if (snap) {
        for (int j = 0; j < 4; ++j) {
            v.mixerCurrent[j] = v.mixerTarget[j];
            v.filterCurrent[j] = v.filterTarget[j];
            v.gainCurrent[j] = v.gainTarget[j];
        }
    }
    v.mixerRamping = miniCloneSettle(v.mixerCurrent, v.mixerTarget, 4);
    // Only lanes 0 and 1, since the render ramps and reads no others.
    v.filterRamping = miniCloneSettle(v.filterCurrent, v.filterTarget, 2);
    v.gainRamping = miniCloneSettle(v.gainCurrent, v.gainTarget, 4);
}

void MiniClone::controlTick(Voice& v) const
{
    refreshTargets(v, false);
    // The current block's noise is already filled, so a new colour is heard from the next
    // renderVoice() call.
    v.noiseColor = stepOf(param(kNoiseColor), 3);
    const float T = 1.0f / sampleRate;
    const Float4 r = randomBipolar4();
    for (int k = 0; k < 4; ++k) {
        // Each lane is a damped random walk: noise pushes the velocity, which moves the position.
        // At 48 kHz one tick changes the velocity by up to about 0.21.
        float velocity = v.driftVelocity[k] + r[k] * kMiniCloneDriftPush * T;
        velocity -= 2.0f * velocity * T;
        v.driftVelocity[k] = velocity;
        float position = v.driftPosition[k] + velocity * T;
        // Folds an overshoot back inside, 1.02 becoming 0.98; the clamp below handles steps too
        // large for one fold.
        if (position >= 1.0f)
            position = 2.0f - position;
        if (position < 0.0f)
            position = -position;
        position = std::clamp(position, 0.0f, 1.0f);
        v.driftPosition[k] = position;
        // An S-curve that flattens at both ends: position 0 gives −0.0056, 0.5 gives 0 and 1 gives
        // +0.0056, a detune of just under ten cents.
        const float h = (3.0f - 2.0f * position) * position * position;
        v.drift[k] = (2.0f * h - 1.0f) * kMiniCloneDriftSpan;
    }
    for (int k = 0; k < 3; ++k)
        v.oscillators.setShape(k, oscShape[k]);
}

// Mixes one voice into the outputs and returns false when its amp envelope has finished or it
// belongs to another instrument. position is the block's offset into the LFO buffer.
bool MiniClone::renderVoice(Z5Voice* header, Voice& v, float* left, float* right, std::int64_t n, std::int64_t position)
{
    if (v.owner != this)
        return false;
    // The voice starts after this block, so only the countdown moves.
    if (n < v.startDelay) {
        v.startDelay -= static_cast<std::int32_t>(n);
        return true;
    }
    // Starts inside the block: position moves along with the outputs so the LFO values stay
    // aligned in time.
    if (v.startDelay > 0) {
        header->lastLeft = header->lastRight = 0.0f;
        left += v.startDelay;
        right += v.startDelay;
        position += v.startDelay;
        n -= v.startDelay;
        v.startDelay = 0;
    }
    float* noise = noiseBuffer.data();
    switch (v.noiseColor) {
    case 1:
        for (std::int64_t i = 0; i < n; ++i) {
            const float w = randomBipolar() * kMiniCloneBrownStep;
            float x = v.brownState + w;
            // A step that would leave −1..1 is taken the other way: 0.95 + 0.08 becomes 0.87.
            if (x < -1.0f || x > 1.0f)
                x = v.brownState - w;
            v.brownState = x;
            noise[i] = x;
        }
        break;
    case 2:
        for (std::int64_t i = 0; i < n; ++i) {
            noise[i] = (v.pinkState[0] + v.pinkState[1] + v.pinkState[2] + v.pinkState[3]) * kMiniClonePinkScale;
            const Float4 r = randomBipolar4();
            for (int k = 0; k < 4; ++k)
                v.pinkState[k] = v.pinkState[k] * kMiniClonePinkA[k] + kMiniClonePinkB[k] * r[k];
        }
        break;
    default:
        fillRandomBipolar(noise, static_cast<long>(n));
        for (std::int64_t i = 0; i < n; ++i)
            noise[i] *= kMiniCloneWhiteScale;
        break;
    }
    bool finished = false;
    std::int64_t done = 0;
    // Splits the block where a parked note change falls due: 256 samples with a countdown of 100
    // render as 100 and 156, with the change applied between them.
    while (done < n) {
        std::int64_t m = n - done;
        if (v.legatoCountdown > 0 && v.legatoCountdown < m)
            m = v.legatoCountdown;
        renderVoiceChunk(header, v, left + done, right + done, m, position + done, noise + done, finished);
        done += m;
        if (v.legatoCountdown > 0) {
            v.legatoCountdown -= static_cast<std::int32_t>(std::min<std::int64_t>(m, v.legatoCountdown));
            if (v.legatoCountdown == 0)
                applyLegatoChange(header, v, v.pendingNote, 0, v.pendingRetrigger);
        }
    }
    return !finished;
}

// Renders a stretch without note changes. Per sample the modulation sets pitch and cutoff, then
// the sound goes through mixer, filter, DC blocker and amplifier, whose output feeds the next
// sample's input.
void MiniClone::renderVoiceChunk(Z5Voice* header, Voice& v, float* left, float* right, std::int64_t m,
                                 std::int64_t position, const float* noise, bool& finished)
{
    float* amp = ampEnvelopeBuffer.data();
    float* contour = filterEnvelopeBuffer.data();
    // Both envelopes are written for the whole stretch first, so the loop only reads them.
    v.ampEnvelope.generate(amp, static_cast<std::size_t>(m));
    v.filterEnvelope.generate(contour, static_cast<std::size_t>(m));
    if (v.ampEnvelope.finished)
        finished = true;

    const bool classic = param(kFilterModel) >= 0.5f;
    const float T = 1.0f / sampleRate;
    const float k = kMiniCloneSmoothingHz * T;
    const float analog = std::clamp(param(kAnalogueNess), 0.0f, 1.0f);
    const float contourAmount = param(kLpfContourAmount);
    const float modMix = param(kModMix);
    const float osc3Base = param(kOsc3Control) >= 0.5f ? v.frequency : kMiniCloneOsc3FreeHz;
    float driftFactor[4];
    for (int j = 0; j < 4; ++j)
        driftFactor[j] = 1.0f + v.drift[j] * analog;
    const int sourceA = modSource[0];
    const int sourceB = modSource[1];
    const float noiseJitter = analog * kMiniCloneNoiseBase + kMiniCloneNoiseBase;
    const float* lfoValues = lfoBuffer.data() + position;
    float s = 0.0f;

    for (std::int64_t i = 0; i < m; ++i) {
        // The countdown lives in the voice, so control ticks keep their spacing whatever the block
        // size.
        if (--v.controlCounter <= 0) {
            v.controlCounter = kControlPeriod;
            controlTick(v);
            for (int j = 0; j < 4; ++j)
                driftFactor[j] = 1.0f + v.drift[j] * analog;
        }
        // Reads the source values left by the previous sample, as this sample's are written
        // further down. The delay of one sample lets an oscillator modulate its own pitch.
        const float M = (v.modSourceValue[sourceA] + (v.modSourceValue[sourceB] - v.modSourceValue[sourceA]) * modMix)
                        * modWheelAmount;
        if (header->state > kReleasedState && v.glideCounter >= 0) {
            // Computed from the samples left rather than accumulated, so rounding cannot build up
            // and a counter of 0 gives exactly offset 0 and ratio 1; the counter then rests at −1.
            v.glideOffset = -static_cast<float>(v.glideCounter) * v.glideOffsetStep;
            v.glideRatio = 1.0f - static_cast<float>(v.glideCounter) * v.glideRatioStep;
            --v.glideCounter;
        }
        const float E = PitchModTable::lookup(M);
        const float common = v.glideRatio * bendIncrement;
        Float4 increments;
        for (int j = 0; j < 3; ++j) {
            const float base = j == 2 ? osc3Base : v.frequency;
            // oscModulationOff chooses without a branch: 0 keeps the pitch factor E, 1 turns the
            // bracket into 1.
            increments[j] = common * base * oscRange[j] * oscRatio[j] * (E + oscModulationOff[j] * (1.0f - E))
                            * driftFactor[j];
        }
        increments[3] = 0.0f;

        const float* mixer = v.mixerTarget;
        if (v.mixerRamping) {
            for (int j = 0; j < 4; ++j)
                v.mixerCurrent[j] += (v.mixerTarget[j] - v.mixerCurrent[j]) * k;
            mixer = v.mixerCurrent;
        }
        const float* filter = v.filterTarget;
        if (v.filterRamping) {
            for (int j = 0; j < 2; ++j)
                v.filterCurrent[j] += (v.filterTarget[j] - v.filterCurrent[j]) * v.filterSmoothing[j] * k;
            filter = v.filterCurrent;
        }
        const float C = filter[0];
        const float R = filter[1];

        v.oscillators.tick(increments);
        float O[3];
        for (int j = 0; j < 3; ++j) {
            // The bank offers a row of outputs per waveform; the clamp keeps the index inside
            // those rows.
            const int w = std::clamp(static_cast<int>(v.oscillators.waveform[j]), 0, AnalogOscillatorBank::kNumWaveforms - 1);
            O[j] = v.oscillators.output[w][j];
            v.modSourceValue[j] = O[j];
        }
        v.modSourceValue[kLfo] = lfoValues[i];
        v.modSourceValue[kNoise] = noise[i];
        v.modSourceValue[kAmpEnv] = amp[i];
        v.modSourceValue[kFilterEnv] = contour[i];

        const float* G = v.gainTarget;
        if (v.gainRamping) {
            for (int j = 0; j < 4; ++j)
                v.gainCurrent[j] += (v.gainTarget[j] - v.gainCurrent[j]) * kMiniCloneGainSmoothing * k;
            G = v.gainCurrent;
        }

        // Feedback of the previous output; clip and cubic bound it to ±1 whatever the gain.
        const float f = miniCloneSaturate(miniCloneClip(v.lastOutput * G[0]));
        const float X = f + mixer[0] * O[0] + mixer[1] * O[1] + mixer[2] * O[2] + mixer[3] * noise[i];

        // Summed on the cutoff's 0..1 scale. Key tracking is zero an octave above the pitch of 40
        // Hz, and at a keyTrack of 1 each octave adds 12 / 107.59 = 0.1115, one octave of cutoff.
        float c = filterModulationOn * M + contour[i] * contourAmount + C
                  + ((v.glideOffset + v.pitch - kMiniCloneKeyOf40Hz - 12.0f + bendSemitones) / kMiniCloneSemitonesOfRange)
                        * keyTrack;
        c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; // NaN reads as 0
        const float hz = std::clamp(cutoffType()->toPlain(c), kMiniCloneMinHz, kMiniCloneMaxHz);

        const float Xc = miniCloneClip(X);
        // G[3] fades from the plain signal at 0 to the saturated one at 1. delta flips its sign
        // each sample, so it averages out over two.
        const float U = X + G[3] * (miniCloneSaturate(Xc) - X) + randomBipolar() * noiseJitter * R + v.delta;
        v.delta = -v.delta;

        float Y;
        if (!classic) {
            const float fn = hz * T;
            // Approximates 1 − e^(−π fn), a one-pole coefficient for half a sample, because the
            // four stages below run twice per sample. At fn = 0.1 both give about 0.27.
            const float g = (((-1.8571973f * fn + 4.310785f) * fn - 4.7885914f) * fn + 3.1329901f) * fn;
            const float K = kMiniCloneModernResonance * R;
            float* st = v.ladder;
            const float startS3 = st[3];
            // The feedback adds two outputs one sample apart, so K acts on their mean with twice
            // its value, up to 4.2.
            float a = miniCloneSaturate(miniCloneClip(U - (v.ladderPrevious + st[3]) * K));
            onePoleStep(st[0], g, a);
            onePoleStep(st[1], g, st[0]);
            onePoleStep(st[2], g, st[1]);
            const float m3 = st[3] + (st[2] - st[3]) * g;
            const float b = U - (v.ladderPreviousMid + m3) * K;
            onePoleStep(st[0], g, b);
            onePoleStep(st[1], g, st[0]);
            onePoleStep(st[2], g, st[1]);
            const float s3 = m3 + (st[2] - m3) * g;
            // Saved from before this sample's update, since the next sample pairs them with the
            // newer values.
            v.ladderPrevious = startS3;
            v.ladderPreviousMid = m3;
            st[3] = s3;
            // Makes up for the level that feedback takes away: a factor of 2.575 at full
            // resonance.
            const float y = miniCloneClip((0.75f * K + 1.0f) * s3);
            Y = G[1] * miniCloneSaturate(y);
        } else {
            const float w = DspMath::kHalfPi * hz * T;
            const float w2 = w * w;
            // Rational approximation of tan(w) / (1 + tan(w)). w is half the usual angle because
            // the stages run twice per sample.
            const float Gc = w * (w2 - 15.0f) / ((w + 6.0f) * w2 - 15.0f * (w + 1.0f));
            const float K = 1.0f + kMiniCloneClassicResonance * R;
            float* st = v.classicLadder;
            // What the four stage states alone contribute to the output. With it the loop is
            // solved directly, by the division by 1 + K × Gc⁴, with no delay in the feedback. The
            // factor K + 1 on the input keeps the level of low frequencies when K rises.
            const float S = ((st[0] * Gc + st[1]) * Gc + st[2]) * Gc + st[3];
            float vin = miniCloneClip((K + 1.0f) * U - K * (1.0f - Gc) * S);
            const float G2 = Gc * Gc;
            vin = miniCloneSaturate(vin) / (1.0f + K * G2 * G2);
            float y = 0.0f;
            for (int pass = 0; pass < 2; ++pass) {
                float in = vin;
                for (int j = 0; j < 4; ++j) {
                    const float d = (in - st[j]) * Gc;
                    y = st[j] + d;
                    // Trapezoidal integration: the state moves by 2d while the output takes the
                    // midpoint.
                    st[j] = y + d;
                    in = y;
                }
            }
            Y = G[1] * y;
        }

        // Adding and subtracting 1 rounds values far below float resolution at 1 to zero, so a
        // fading tail reaches exact silence. Simplifying it away would lose that.
        v.dcOutput = ((v.dcOutput + Y - v.dcInput) * (1.0f - v.dcCoefficient) + 1.0f) - 1.0f;
        v.dcInput = Y;
        onePoleStep(v.vcaState, k, M * vcaModulationOn);
        // With VCA modulation off the smoothed state settles at 0 and the factor is 1; with it on
        // the factor is the smoothed modulation itself.
        s = v.dcOutput * (v.vcaState + 1.0f - vcaModulationOn) * amp[i];
        left[i] += G[2] * s;
        right[i] += G[2] * s;
        // Taken before G[2], so the output gain does not change the feedback.
        v.lastOutput = s;
        header->lastLeft = header->lastRight = G[2] * s;
    }
    const float last = m > 0 ? amp[m - 1] : 0.0f;
    // Reports full level during the attack, when the envelope itself may still be near 0.
    header->stealLevel = v.ampEnvelope.stage == Envelope::kAttack ? 1.0f : last;
    header->level = last + static_cast<float>(header->state) + static_cast<float>(header->id);
}

} // namespace Ysk::Z5M
