/*
 * Renders one synthesizer voice: a start or retarget sets the note, and the render loop turns two
 * oscillators, their subs, ring, noise and feedback into a stereo signal added to the caller's
 * buffers. Slower work runs in a control tick once per kControlPeriod samples, where envelopes,
 * modulators and smoothed settings feed the matrix, and the matrix's destinations become the
 * gains, pitches and filter inputs that the sample loop uses until the next tick. A voice has to
 * be started before it is rendered, because the first tick works on state that the start fills in.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Voice.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/blocks/modulation/Z5EnvelopeTime.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterCutoff.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kMa2VoiceSmoothingBend = 17.7f;
constexpr float kMa2VoiceHalf = 0.5f;
// "Sine 1", "Sine 2", "RIng".
constexpr int kMa2VoicePostSine1 = 0;
constexpr int kMa2VoicePostSine2 = 1;

namespace Ma2VoiceCurves = ModernAnalogV2MatrixCurves;

// Destination steps the voice reads.
enum Ma2VoiceDestination : int {
    // The numbers are positions in the matrix's destination array, and several mark the start of a
    // run reached by offset: with kMa2DestFirstEnvTime at 58, the release of envelope index 2 is
    // 58 + 3 * 2 + 2 = 66, directly below kMa2DestEnv1Delay. An entry inserted inside a run would
    // shift the offsets behind it.
    kMa2DestAmp = 1, kMa2DestPan, kMa2DestPitch, kMa2DestUnisonDetune, kMa2DestUnisonSpread, kMa2DestUnisonDelay,
    kMa2DestCutoff, kMa2DestCutoff1, kMa2DestCutoff2, kMa2DestFilt1Env, kMa2DestFilt2Env, kMa2DestReso1,
    kMa2DestReso2, kMa2DestSvfMode, kMa2DestSvfBandpass, kMa2DestClick, kMa2DestLfo1Rate, kMa2DestLfo2Rate,
    kMa2DestMod1Rate, kMa2DestMod2Rate, kMa2DestRand1Rate, kMa2DestRand2Rate,
    kMa2DestOsc1Pitch = 23, kMa2DestOsc1P1 = 24, kMa2DestOsc2Pitch = 30, kMa2DestOsc2P1 = 31, kMa2DestFm = 37,
    kMa2DestFirstMix = 38, kMa2DestFirstPan = 45, kMa2DestFeedbackHighpass = 52, kMa2DestFilt1Mix = 53,
    kMa2DestFilt1Pan = 55, kMa2DestPostMix = 57, kMa2DestFirstEnvTime = 58, kMa2DestEnv1Delay = 67,
    kMa2DestEnv3Delay = 68
};
constexpr int kMa2VoiceSequencerSources = 5;
// Slope envelope: the attack parameter at 0 gives this many milliseconds; the slopes' step
// and the times at which they stay still; their progress stops at this magnitude.
constexpr float kMa2SlopeAttackOffMs = 0.1f;
constexpr float kMa2SlopeStep = 0.075f;
constexpr float kMa2SlopeStill[2] = { 30000.0f, 10000.0f };
constexpr float kMa2SlopeProgressLimit = 20.0f;
constexpr float kMa2MsPerSecond = 1000.0f;
// SpikeEnvMode steps "Time", "Osc 1", "Osc 2".
constexpr int kMa2SpikeTime = 0;
constexpr int kMa2SpikeOsc1 = 1;
// The instrument's first display value id.
constexpr int kMa2DisplayFirst = 1106;
// The display voice publishes once every rate / 960 control ticks.
constexpr int kMa2DisplayTickDivisor = 960;
// Level displays: the mixer sources' switch and level parameters, in source order.
constexpr int kMa2DisplaySourceSwitch[6] = { 32, 33, 35, 34, 36, 37 };
constexpr int kMa2DisplaySourceLevel[6] = { 39, 42, 46, 50, 54, 57 };
constexpr int kMa2DisplayFeedbackSwitch = 38, kMa2DisplayFeedbackLevel = 61;
constexpr float kMa2DisplayFeedbackShare = 0.0625f;
constexpr int kMa2DisplayPostSwitch = 94, kMa2DisplayPostLevel = 100;
constexpr int kMa2DisplayFilterPostSwitch[2] = { 92, 93 };
constexpr int kMa2DisplayFilterPostLevel[2] = { 95, 97 };
constexpr float kMa2DisplayFilterPostShare = 0.5f;
constexpr int kMa2DisplayMasterLevel = 102;
constexpr float kMa2DisplayMasterShare = 0.666667f;
constexpr int kMa2DisplayCutoff[2] = { 68, 82 };
// The rate parameters of LFO 1, LFO 2, Mod 1, Mod 2, Random 1 and Random 2.
constexpr int kMa2DisplayRate[6] = { 246, 251, 143, 187, 231, 239 };
constexpr int kMa2DisplayTune[2] = { 4, 15 };
// The tune parameters span 48 semitones.
constexpr float kMa2DisplayTuneSemitones = 48.0f;

float ma2VoiceFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Balance for p in 0..1: both sides have gain 1 at the centre, and the side being left falls with
// a square. At p = 0.75 the left gain is 0.5 * 0.5 = 0.25 while the right stays 1; at p = 0 the
// right is 0.
void ma2VoicePanGains(float p, float& left, float& right)
{
    left = p > kMa2VoiceHalf ? (2.0f - 2.0f * p) * (2.0f - 2.0f * p) : 1.0f;
    right = p < kMa2VoiceHalf ? (2.0f * p) * (2.0f * p) : 1.0f;
}

} // namespace

float ModernAnalogV2Voice::smoothing(float x) { return ((x * x - x) * kMa2VoiceSmoothingBend + DspMath::kTwoPi) * x; }

// Blends the velocity with a fixed 127 before scaling, so a veloToAmp of 0 gives the same
// amplitude at each velocity and 1 lets the velocity act in full. The w * (1 + w) step makes the
// result grow faster than linearly.
float ModernAnalogV2Voice::velocityAmplitude(int velocityByte, float veloToAmp)
{
    const float w = ((1.0f - veloToAmp) * 127.0f + static_cast<float>(velocityByte) * veloToAmp) * kVelocityAmpScale;
    return w * (1.0f + w);
}

// Half the square of d, in seconds, times the slot's factor. With a factor of 1 at 48000 Hz, d = 1
// gives 24000 samples and d = 0.5 gives 6000. A randomShare above kRandomDelayFloor fades from the
// table's factor to the drawn one; a zero or negative product means no delay.
int ModernAnalogV2Voice::unisonDelaySamples(int index, float d, float randomShare, float randomFactor, float rate)
{
    const int i = std::clamp(index, 0, kUnisonSlots - 1);
    float f = kUnisonDelay[i];
    if (randomShare > kRandomDelayFloor)
        f = (1.0f - randomShare) * f + randomShare * randomFactor;
    const float n = d * kMa2VoiceHalf * d * rate * f;
    return n > 0.0f ? static_cast<int>(n) : 0;
}

// Pitch at elapsed time e of a glide. Progress is clamped to 0..1, so calls after the end keep
// returning end, and a time of 0 lands there at once.
float ModernAnalogV2Voice::glideValue(float e, float time, int shape, bool seqLegato, float start, float end)
{
    float x = time > 0.0f ? e / time : 1.0f;
    x = std::clamp(x, 0.0f, 1.0f);
    float curve = x;
    if (!seqLegato) {
        const float y = 1.0f - x;
        const float z = 2.0f - 2.0f * x;
        // The listed curves run from 0 to 1, so the shape changes the path but not the end points.
        // Halfway, kGlideLog has covered 1 - 0.0625 = 0.9375 of the distance and kGlideExp 0.0625.
        // kGlideLin is x squared here; an unlisted shape moves in a straight line, as sequencer
        // legato does.
        switch (shape) {
        case kGlideLog: curve = 1.0f - y * y * y * y; break;
        case kGlideLogPlus: curve = 1.0f - y * y * y * y * y * y; break;
        case kGlideLin: curve = x * x; break;
        case kGlideExp: curve = x * x * x * x; break;
        case kGlideS: curve = x < kMa2VoiceHalf ? 2.0f * x * x : 1.0f - kMa2VoiceHalf * z * z; break;
        case kGlideSPlus: curve = x < kMa2VoiceHalf ? 8.0f * x * x * x * x : 1.0f - kMa2VoiceHalf * z * z * z * z; break;
        default: break;
        }
    }
    return start + (end - start) * curve;
}

// Repeats or drops sub-samples so that one oscillator's oversampled output fits the other's
// factor, for factors 1, 2 and 4. The buffers must not overlap when going from 2 to 4, because
// out[1] would overwrite the value that out[2] still needs.
void ModernAnalogV2Voice::convertLayout(const float* in, int fromFactor, float* out, int toFactor)
{
    for (int i = 0; i < toFactor; ++i) {
        if (fromFactor == toFactor)
            out[i] = in[i];
        else if (fromFactor == 1 || toFactor == 1)
            out[i] = in[0];
        else if (fromFactor == 2)
            out[i] = in[i / 2]; // 2 → 4: a, a, b, b
        else
            out[i] = in[2 * i]; // 4 → 2: entries 0 and 2
    }
}

// Captures the glide settings, so a later change of them leaves the running glide alone. The glide
// goes from present to target, and both must be set before the call.
void ModernAnalogV2Voice::startGlide(const ModernAnalogV2Settings& s)
{
    seqLegato = s.glideMode == kGlideSeqLegato ? 1 : 0;
    glideShape = s.glideShape;
    glideRate = s.glideRate;
    glideByRate = seqLegato ? 0 : s.glideByRate;
    glideMax = seqLegato ? kSeqLegatoGlideMax : s.glideMaxSemitones;
    glideTime = s.glideTime;
    glideElapsed = 0.0f;
    for (int i = 0; i < 3; ++i)
        glideStart[i] = present[i];
    // By rate, the time follows from the distance: pitches are natural logarithms, so the
    // difference divided by kLn2 is in octaves. One octave at a glideRate of 2 takes 0.5 s, and a
    // rate of 0 jumps. The key pitch's distance sets one time for the three pitches, so they
    // arrive together.
    if (glideByRate)
        glideTime = glideRate > 0.0f ? std::fabs(target[0] - present[0]) / kLn2 / glideRate : 0.0f;
}

// Prepares the voice for a new note. The order matters: pitches and smoothed values come first,
// then the modulators, then a first matrix pass whose destinations set the envelope times and
// delays, the unison delay and the oscillator controls.
void ModernAnalogV2Voice::start(const StartArguments& a, const ModernAnalogV2VoiceContext& c)
{
    const ModernAnalogV2Settings& s = *c.settings;
    const float rate = c.rate;
    note = a.note;
    unisonGroup = a.unisonGroup;
    unisonIndex = std::clamp(a.unisonIndex, 0, kUnisonSlots - 1);
    glideKind = a.glideKind;
    noteSerial = a.noteSerial;
    perNoteBend = 0.0f;
    mpePressure = 0.0f;
    mpeTimbre = 0.5f;
    pressureSet = timbreSet = 0;
    releaseVelocity = kReleaseVelocity;
    released = 0;
    // Counts of 1 run out on their first decrement, so the first sample after the unison delay
    // triggers a control tick, and that tick raises publishDue.
    controlCountdown = 1;
    slowCountdown = 1;
    // At 48000 Hz this is 48000 / 960 = 50 control ticks; the lower bound covers rates under 960.
    slowPeriod = std::max(1, static_cast<int>(c.rate) / kMa2DisplayTickDivisor);
    publishDue = 0;
    lastLeft = lastRight = 0.0f;
    postLeft = postRight = 0.0f;
    feedback.start(s.feedbackSource, s.feedbackInvert != 0);
    noteAlternate = (noteSerial & 1) != 0 ? 1.0f : -1.0f;

    // Key and velocity.
    legatoStart = a.heldKeys != 1 ? 1.0f : 0.0f;
    const int velocityByte = std::clamp(a.velocityByte, 1, 127);
    // Maps bytes 1..127 to 0..1; byte 64 gives 63 / 126 = 0.5.
    velocity = static_cast<float>(velocityByte - 1) / 126.0f;
    const float semis = static_cast<float>(a.note + a.keyOffset + s.globalPitchShift - kCentreKey);
    keyPitch = semis * kSemitone;
    key = semis / static_cast<float>(kCentreKey);
    velocityAmp = velocityAmplitude(velocityByte, s.veloToAmp);

    // Pitch targets and the glide source.
    const float fine = semis + ma2VoiceFinite(a.fineOffset);
    // Entry 0 is the untracked key pitch passed to the filters; entries 1 and 2 belong to the
    // oscillators and are scaled by their pitch tracking, so a tracking of 0 holds an oscillator's
    // target at the centre key.
    target[0] = kSemitone * fine;
    target[1] = s.pitchTrack[0] * kSemitone * fine;
    target[2] = s.pitchTrack[1] * kSemitone * fine;
    // The shared glide source has to be read before the block below overwrites it, or the newest
    // voice would start on its own target and not glide.
    for (int i = 0; i < 3; ++i)
        present[i] = a.glide && c.glideSource != nullptr ? c.glideSource[i] : target[i];
    // The voice allocated last leaves its targets as the start of the next glide. A sequencer
    // glide skips this and hands over its present pitches at the end of render.
    if (glideKind == kNormalGlide && c.glideSource != nullptr && c.lastAllocated == this)
        for (int i = 0; i < 3; ++i)
            c.glideSource[i] = target[i];
    startGlide(s);

    unisonDetune[0] = kSemitone * kUnisonDetune1[unisonIndex];
    unisonDetune[1] = kSemitone * kUnisonDetune2[unisonIndex];

    resonance[0] = s.filterReso[0];
    resonance[1] = s.filterReso[1];
    svfMode = s.filter1SvfMode;
    svfBandpass = s.filter1SvfBandpass;
    startSmoothing(c);
    // Modulators and the matrix: the macro rows on the unison delay and the attacks act once now.
    for (int m = 0; m < 4; ++m)
        macro[m] = s.macro[m];
    pressure = c.polyPressure != nullptr ? c.polyPressure[std::clamp(note, 0, 127)] : 0.0f;
    slopeInitial = s.slopeInitLevel * std::fabs(s.slopeInitLevel);
    // An attack at or below the off value skips stage 0, so the output begins at 0 in the first
    // slope instead of falling from slopeInitial.
    slopeStage = s.slopeAttackMs <= kMa2SlopeAttackOffMs ? 1 : 0;
    slopeProgress = 0.0f;
    slopeOutput = slopeStage == 0 ? slopeInitial : 0.0f;
    slopeReleaseStart = 0.0f;
    spikeOutput = 1.0f;
    spikeMs = spikePeriods[0] = spikePeriods[1] = 0.0f;
    startModulators(a, c);
    startStepAndRandom(a, c);
    float bases[ModernAnalogV2Matrix::kDestinationCount];
    fillBases(bases, s);
    fillSources(c);
    matrix.refreshActiveRows(s);
    matrix.beginTick(bases);
    matrix.applyStartRows(s);
    const float* dest = matrix.destination;

    // Envelopes: the shared records hold no attack, decay or release time; each voice adds its
    // own through its states' time offsets, and counts Env1's and Env3's delays itself.
    const float delay[kEnvelopes] = { dest[kMa2DestEnv1Delay], 0.0f, dest[kMa2DestEnv3Delay] };
    const float tickRate = rate / static_cast<float>(kControlPeriod);
    for (int e = 0; e < kEnvelopes; ++e) {
        EnvelopeState& st = envelope[e];
        st.reset();
        const float* times = dest + kMa2DestFirstEnvTime + 3 * e;
        st.timeOffsets[EnvelopeParams::kAttack] = times[0];
        st.timeOffsets[EnvelopeParams::kDecay] = times[1];
        st.timeOffsets[EnvelopeParams::kSlope] = times[1];
        st.timeOffsets[EnvelopeParams::kRelease] = times[2];
        // Counted in control ticks because controlTick takes off 1 per call. The fraction is kept,
        // so 2.5 ticks hold the envelope back for three calls.
        envelopeDelayTicks[e] = delay[e] > 0.0f ? Z5EnvelopeTime::typeDelayTime()->toPlain(delay[e]) * tickRate : 0.0f;
        // The envelope is started even under a delay, but its first value is hidden and
        // controlTick leaves it unticked until the count has run out, so the delay cuts nothing
        // off the attack.
        envelopeOutput[e] = c.envelopes != nullptr ? st.start(&c.envelopes[e], velocity, keyPitch) : 0.0f;
        if (envelopeDelayTicks[e] > 0.0f)
            envelopeOutput[e] = 0.0f;
    }

    // Unison delay.
    const float randomFactor = c.unisonRandomDelay != nullptr ? c.unisonRandomDelay[unisonIndex] : kUnisonDelay[unisonIndex];
    unisonDelayCount = unisonDelaySamples(unisonIndex, dest[kMa2DestUnisonDelay], s.unisonRandomDelay, randomFactor, rate);

    filters.inputs.start(s.filterInput[0], s.filterInput[1]);
    smoothCoefficient = smoothing(static_cast<float>(kControlPeriod) * kSmoothingHz / rate);
    drive.start(s.drivePre == 0, s.driveGain, s.driveExtra, s.driveMix, rate);

    // Oscillators.
    for (int o = 0; o < 2; ++o)
        pitchFactor[o] = std::exp(s.pitchTrack[o] * c.bendPitch + present[o + 1]);
    amplitude = velocityAmp * envelopeOutput[kAmpEnvelope];
    gainLeft = gainRight = amplitude * kMa2VoiceHalf;
    gainLeftStep = gainRightStep = 0.0f;
    const bool randomPhase = s.unisonOn != 0 && s.autoRandomPhase != 0;
    for (int o = 0; o < 2; ++o) {
        // A negative initPhase asks for a random phase, and so does autoRandomPhase while unison
        // is on, which spreads the phases of stacked voices.
        const float phase = s.initPhase[o] < 0.0f || randomPhase ? randomUnipolar() : s.initPhase[o];
        const int fm = o == 0 || s.fmOn == 0 ? ModernAnalogOscillator::kFmOff
                                             : (s.fmExponential != 0 ? ModernAnalogOscillator::kFmExponential
                                                                     : ModernAnalogOscillator::kFmLinear);
        const bool noise = o == 0 || s.noiseStereo != 0;
        const bool sine = s.postSelect == (o == 0 ? kMa2VoicePostSine1 : kMa2VoicePostSine2);
        const float frequency = std::min(kNote60Hz * pitchFactor[o] * s.tuneRatio[o] * s.fineRatio[o], kHighestHz);
        oscillator[o].init(s.oversampling, s.oscShape[o], s.subShape[o], fm, noise, s.noiseColour, sine, factor[o], rate,
                           phase, frequency);
        oscillator[o].stereo = s.wide[o == 0 ? 0 : 2];
    }
    setOscillatorControls(s, dest);

    filters.filter1.start(s.filterMode[0], rate);
    filters.filter1.setAnalog(s.filter1AnalogA >= 1.0f);
    filters.filter2.start(s.filterMode[1], 0, rate);
    filters.restart();
    // The gain glides are emptied here, and firstTick below lets the first control tick set them
    // to their targets, so a reused voice keeps nothing of its last note's levels.
    for (LinearGlide& r : level)
        r = LinearGlide{};
    filterOut[0] = filterOut[1] = filterPost[0] = filterPost[1] = post = master = LinearGlide{};
    firstTick = 1;
}

// Moves a sounding voice to another key without restarting its oscillators or filters. The
// envelopes are touched just when the voice had been released.
void ModernAnalogV2Voice::retarget(int newNote, bool glide, const ModernAnalogV2VoiceContext& c)
{
    const ModernAnalogV2Settings& s = *c.settings;
    if (released != 0) {
        // Moved to a held key after its release: the envelopes attack again from where they
        // are, the step modulators are held again and the slope envelope returns to its first
        // slope.
        for (EnvelopeState& e : envelope)
            e.restart();
        for (StepModulatorState& m : step)
            m.resume();
        for (float& delay : envelopeDelayTicks)
            delay = 0.0f;
        if (slopeStage == 2) {
            slopeStage = 1;
            slopeProgress = 0.0f;
        }
    }
    released = 0;
    const int d = newNote - note;
    const float maximum = s.glideMode == kGlideSeqLegato ? kSeqLegatoGlideMax : s.glideMaxSemitones;
    int jump = d;
    if (glide) {
        const int size = d < 0 ? -d : d;
        // A glide longer than the limit starts part of the way along: with a maximum of 12 and a
        // move of 19 semitones, jump is 7 and the key pitch glides the other 12. Within the limit
        // jump is 0; without glide it is the whole distance.
        jump = static_cast<float>(size) <= maximum ? 0 : (d < 0 ? -1 : 1) * (size - static_cast<int>(maximum));
    }
    note = newNote;
    keyPitch += static_cast<float>(d) * kSemitone;
    const float factors[3] = { 1.0f, s.pitchTrack[0], s.pitchTrack[1] };
    for (int i = 0; i < 3; ++i) {
        const float old = target[i];
        present[i] = old + static_cast<float>(jump) * kSemitone;
        target[i] = old + factors[i] * static_cast<float>(d) * kSemitone;
    }
    startGlide(s);
}

// Starts the release and lets the voice sound on; it ends later, when render finds the amp
// envelope at its off stage. Envelope 0 gets the normal release even when fast is set.
void ModernAnalogV2Voice::release(bool fast)
{
    released = 1;
    slopeStage = 2;
    slopeProgress = 0.0f;
    // The second slope is added to this level and begins at 0, so the output doesn't step at the
    // release.
    slopeReleaseStart = slopeOutput;
    envelope[0].release(false);
    envelope[1].release(fast);
    envelope[2].release(fast);
    step[0].release();
    step[1].release();
}

// Passes the matrix's values to both oscillators, from start and then from each control tick. The
// six shape parameters lie side by side in dest from the P1 entry, in the order of oscParam.
// Oscillator 1 gets zero FM because it is the source, not a target.
void ModernAnalogV2Voice::setOscillatorControls(const ModernAnalogV2Settings& s, const float* dest)
{
    oscillator[0].setFm(0.0f, 0.0f);
    oscillator[0].setSubFilter(subLowpassHz[0]);
    oscillator[1].setSoftSync(s.softSync);
    oscillator[1].setFm(dest[kMa2DestFm], s.fmOffset);
    oscillator[1].setSubFilter(subLowpassHz[1]);
    oscillator[1].setRingFilter(ringLowpassHz);
    for (int o = 0; o < 2; ++o) {
        ModernAnalogOscillator& osc = oscillator[o];
        const float* p = dest + (o == 0 ? kMa2DestOsc1P1 : kMa2DestOsc2P1);
        osc.setShape(p[0]);
        osc.setSkew(p[1]);
        osc.setSweepRatio(p[2]);
        osc.setSweepAmount(p[3]);
        osc.setDrive(p[4]);
        osc.setCrush(p[5]);
    }
}

// Gives each LFO its state for this note, according to the trigger mode: a copy of the
// instrument's, a copy of another voice's, or a start of its own. This runs before the first
// matrix pass, which reads lfoOutput.
void ModernAnalogV2Voice::startModulators(const StartArguments& a, const ModernAnalogV2VoiceContext& c)
{
    const float tickRate = c.rate / static_cast<float>(kControlPeriod);
    for (int k = 0; k < kLfos; ++k) {
        lfoOutput[k] = 0.0f;
        if (c.lfoSettings == nullptr) {
            lfo[k] = LfoModulatorState{};
            continue;
        }
        const LfoModulator& settings = c.lfoSettings[k];
        const int mode = settings.getMode();
        // The vibrato and the free-running modes follow the instrument's state; First Note follows
        // the newest other voice while other keys are held, and with none to follow starts its
        // own as a single key does.
        if (k == kLfos - 1 || mode == LfoModulator::kFree || mode == LfoModulator::kBeatSync) {
            if (c.freeLfo != nullptr)
                lfoOutput[k] = lfo[k].copyFrom(c.freeLfo[k]);
        } else if (mode == LfoModulator::kFirstNote && a.heldKeys > 1 && a.other != nullptr) {
            lfoOutput[k] = lfo[k].copyFrom(a.other->lfo[k]);
        } else {
            lfoOutput[k] = lfo[k].start(&settings, false, false, tickRate, c.tempo, c.position);
        }
    }
}

void ModernAnalogV2Voice::startStepAndRandom(const StartArguments& a, const ModernAnalogV2VoiceContext& c)
{
    const ModernAnalogV2Settings& s = *c.settings;
    const float tickRate = c.rate / static_cast<float>(kControlPeriod);
    for (int k = 0; k < 2; ++k) {
        step[k] = StepModulatorState{};
        random[k] = RandomModulatorState{};
        randomGlobal[k] = 0;
        if (c.stepSettings != nullptr) {
            // Free follows the instrument; First Note the newest other voice while other keys are
            // held, or its own state as a single key; Beat-Sync and Note their own.
            const int mode = c.stepSettings[k].triggerMode;
            if (mode == StepModulator::kFree && c.freeStep != nullptr)
                step[k].copyFrom(c.freeStep[k]);
            else if (mode == StepModulator::kFirstNote && a.heldKeys > 1 && a.other != nullptr)
                step[k].copyFrom(a.other->step[k]);
            else
                step[k].start(&c.stepSettings[k], false, false, tickRate, c.tempo, c.position);
        }
        if (c.randomSettings != nullptr) {
            // Global (outside Note mode) reads the instrument's; unison siblings share one value.
            if (s.randomGlobal[k] != 0 && !c.randomSettings[k].isPerNote())
                randomGlobal[k] = 1;
            else if (s.unisonOn != 0 && a.other != nullptr && a.other->noteSerial == a.noteSerial)
                random[k].copyFrom(a.other->random[k]);
            else
                random[k].start(&c.randomSettings[k], false, tickRate, c.tempo);
        }
    }
}

// Advances the slope envelope and recomputes the spike once per control tick. Stage 0 falls in a
// straight line from slopeInitial to 0, stage 1 moves away from 0 exponentially while the key is
// held, and stage 2 continues from the level at release.
void ModernAnalogV2Voice::tickSlopeAndSpike(const ModernAnalogV2Settings& s, float tickRate)
{
    const float ticksPerMs = tickRate / kMa2MsPerSecond;
    auto advance = [&](float ms) {
        // The slopes take the exponential of this progress: e^20 is about 4.9e8, well inside
        // float, whereas unlimited progress would overflow. The divisor is at least 1, so a time
        // of 0 adds 1 per tick instead of dividing by zero.
        if (std::fabs(slopeProgress) < kMa2SlopeProgressLimit)
            slopeProgress += 1.0f / std::max(ms * ticksPerMs, 1.0f);
    };
    if (slopeStage == 0) {
        slopeProgress += 1.0f / std::max(s.slopeAttackMs * ticksPerMs, 1.0f);
        slopeOutput = (1.0f - std::min(slopeProgress, 1.0f)) * slopeInitial;
        if (slopeProgress >= 1.0f) {
            slopeStage = 1;
            slopeProgress = 0.0f;
        }
    } else if (slopeStage == 1) {
        if (s.slopeTime[0] >= kMa2SlopeStill[0]) {
            slopeOutput = 0.0f;
        } else {
            // After one slopeTime progress is 1 and the rise is 0.075 * (e - 1), about 0.129;
            // after two it is about 0.479.
            const float rise = kMa2SlopeStep * (std::exp(slopeProgress) - 1.0f);
            slopeOutput = s.slopeFalling[0] != 0 ? -rise : rise;
            advance(s.slopeTime[0]);
        }
    } else if (s.slopeTime[1] < kMa2SlopeStill[1]) {
        // A release time at or above the still limit does not get here, so the output keeps its
        // level, where a still first slope goes to 0.
        const float rise = kMa2SlopeStep * (std::exp(slopeProgress) - 1.0f);
        slopeOutput = slopeReleaseStart + (s.slopeFalling[1] != 0 ? -rise : rise);
        advance(s.slopeTime[1]);
    }
    const float x = s.spikeMode == kMa2SpikeTime ? spikeMs : spikePeriods[s.spikeMode == kMa2SpikeOsc1 ? 0 : 1];
    // Falls in a line from 1 to 0: with a spikeTime of 20 and a count of 5 it is 0.75, and from 20
    // on it stays 0.
    spikeOutput = s.spikeTime > 0.0f ? std::max(0.0f, 1.0f - x / s.spikeTime) : 0.0f;
}

// Fills in the unmodulated values from which the matrix works. Entries left at 0, such as cutoffs
// and rates, are offsets; pitch and mix entries are factors and begin at 1. Several values come
// from the smoothed copies, so smoothTick, or startSmoothing for a new note, has to run first.
void ModernAnalogV2Voice::fillBases(float* b, const ModernAnalogV2Settings& s) const
{
    for (int d = 0; d < ModernAnalogV2Matrix::kDestinationCount; ++d)
        b[d] = 0.0f;
    b[kMa2DestAmp] = velocityAmp;
    b[kMa2DestPan] = kMa2VoiceHalf;
    b[kMa2DestPitch] = 1.0f;
    b[kMa2DestUnisonDetune] = s.unisonDetune;
    b[kMa2DestUnisonSpread] = s.unisonSpread;
    b[kMa2DestUnisonDelay] = s.unisonDelay;
    b[kMa2DestFilt1Env] = s.filterEnv[0];
    b[kMa2DestFilt2Env] = s.filterEnv[1];
    b[kMa2DestReso1] = resonance[0];
    b[kMa2DestReso2] = resonance[1];
    b[kMa2DestSvfMode] = smoothSvf[0];
    b[kMa2DestSvfBandpass] = smoothSvf[1];
    b[kMa2DestClick] = s.filter1Click;
    b[kMa2DestOsc1Pitch] = 1.0f;
    b[kMa2DestOsc2Pitch] = 1.0f;
    for (int p = 0; p < 6; ++p) {
        b[kMa2DestOsc1P1 + p] = s.oscParam[0][p];
        b[kMa2DestOsc2P1 + p] = s.oscParam[1][p];
    }
    b[kMa2DestFm] = s.fmOn != 0 ? s.fmAmount : 0.0f;
    for (int k = 0; k < kSourceCount; ++k) {
        b[kMa2DestFirstMix + k] = 1.0f;
        b[kMa2DestFirstPan + k] = smoothPan[k];
    }
    b[kMa2DestFeedbackHighpass] = s.feedbackHighpass;
    b[kMa2DestFilt1Mix] = b[kMa2DestFilt1Mix + 1] = 1.0f;
    b[kMa2DestFilt1Pan] = smoothFilterPan[0];
    b[kMa2DestFilt1Pan + 1] = smoothFilterPan[1];
    b[kMa2DestPostMix] = 1.0f;
    for (int e = 0; e < kEnvelopes; ++e) {
        b[kMa2DestFirstEnvTime + 3 * e] = s.envAttack[e];
        b[kMa2DestFirstEnvTime + 3 * e + 1] = s.envDecay[e];
        b[kMa2DestFirstEnvTime + 3 * e + 2] = s.envRelease[e];
    }
    b[kMa2DestEnv1Delay] = s.envDelay1;
    b[kMa2DestEnv3Delay] = s.envDelay3;
}

// Stores the modulation offsets for display, indexed by id less kMa2DisplayFirst. It rebuilds the
// bases and subtracts them from the matrix's last destinations, so it belongs after a control tick
// and before the state behind the bases moves again. With a null panel it stops after the offsets
// that need none.
void ModernAnalogV2Voice::publishDisplay(std::atomic<float>* display, const ModernAnalogV2Settings& s,
                                         const float* panel) const
{
    float bases[ModernAnalogV2Matrix::kDestinationCount];
    fillBases(bases, s);
    const float* dest = matrix.destination;
    auto offset = [&](int id, int destination) {
        display[id - kMa2DisplayFirst].store(dest[destination] - bases[destination], std::memory_order_relaxed);
    };
    for (int m = 0; m < 4; ++m)
        display[m].store((matrix.source[Ma2VoiceCurves::kMacro1 + m] - s.macro[m]) * kMa2VoiceHalf,
                         std::memory_order_relaxed);
    for (int p = 0; p < 6; ++p) {
        offset(1112 + p, kMa2DestOsc1P1 + p);
        offset(1118 + p, kMa2DestOsc2P1 + p);
    }
    for (int k = 0; k < kSourceCount; ++k)
        offset(1132 + k, kMa2DestFirstPan + k);
    offset(1139, kMa2DestUnisonDetune);
    offset(1140, kMa2DestUnisonDelay);
    offset(1141, kMa2DestUnisonSpread);
    offset(1142, kMa2DestReso1);
    offset(1143, kMa2DestReso2);
    offset(1144, kMa2DestFilt1Env);
    offset(1145, kMa2DestFilt2Env);
    offset(1146, kMa2DestSvfMode);
    offset(1147, kMa2DestSvfBandpass);
    offset(1148, kMa2DestClick);
    offset(1151, kMa2DestFilt1Pan);
    offset(1152, kMa2DestFilt1Pan + 1);
    display[1153 - kMa2DisplayFirst].store(bases[kMa2DestFm] - dest[kMa2DestFm], std::memory_order_relaxed);
    offset(1154, kMa2DestFeedbackHighpass);
    for (int e = 0; e < kEnvelopes; ++e) {
        offset(1161 + e, kMa2DestFirstEnvTime + 3 * e);
        offset(1164 + e, kMa2DestFirstEnvTime + 3 * e + 1);
        offset(1167 + e, kMa2DestFirstEnvTime + 3 * e + 2);
    }
    offset(1170, kMa2DestEnv1Delay);
    offset(1171, kMa2DestEnv3Delay);
    if (panel == nullptr)
        return;
    auto put = [&](int id, float value) { display[id - kMa2DisplayFirst].store(ma2VoiceFinite(value), std::memory_order_relaxed); };
    auto root = [](float v) { return std::sqrt(std::max(v, 0.0f)); };
    // Cutoffs: the modulated cutoff as a normalised value of its parameter, less the panel's.
    for (int f = 0; f < 2; ++f) {
        const float n = (filters.logCutoff[f] - ModernAnalogV2FilterCutoff::kLogFloor) / ModernAnalogV2FilterCutoff::kLogSpan;
        put(1110 + f, std::clamp(n, 0.0f, 1.0f) - panel[kMa2DisplayCutoff[f]]);
    }
    // Levels: what the voice's level multiplier makes of each level, less the panel's.
    const Source sources[6] = { kOsc1, kSub1, kRing, kNoise, kOsc2, kSub2 };
    const float fields[6] = { s.oscGain[0], s.subGain[0], s.ringGain, s.noiseGain, s.oscGain[1], s.subGain[1] };
    // The root brings a gain back to the panel's scale: a mix factor of 0.25 on a gain of 1 gives
    // 0.5, which against a panel level of 1 stores -0.5. A source that is switched off stores 0.
    for (int k = 0; k < 6; ++k)
        put(1124 + k, panel[kMa2DisplaySourceSwitch[k]] > 0.0f
                          ? root(mixFactor[sources[k]] * fields[k]) - panel[kMa2DisplaySourceLevel[k]]
                          : 0.0f);
    put(1130, panel[kMa2DisplayFeedbackSwitch] > 0.0f
                  ? mixFactor[kFeedback] * kMa2DisplayFeedbackShare * s.feedbackGain - panel[kMa2DisplayFeedbackLevel]
                  : 0.0f);
    put(1131, panel[kMa2DisplayPostSwitch] > 0.0f ? root(postMixFactor * s.postGain) - panel[kMa2DisplayPostLevel] : 0.0f);
    for (int f = 0; f < 2; ++f)
        put(1149 + f, panel[kMa2DisplayFilterPostSwitch[f]] > 0.0f
                          ? root(filterMixFactor[f] * kMa2DisplayFilterPostShare * s.filterPostGain[f])
                                - panel[kMa2DisplayFilterPostLevel[f]]
                          : 0.0f);
    // Rates: the modulation as a share of the range left above or below the panel's rate.
    const int rates[6] = { kMa2DestLfo1Rate, kMa2DestLfo2Rate, kMa2DestMod1Rate,
                           kMa2DestMod2Rate, kMa2DestRand1Rate, kMa2DestRand2Rate };
    for (int k = 0; k < 6; ++k) {
        const float m = dest[rates[k]];
        const float v = panel[kMa2DisplayRate[k]];
        // With the panel at 0.8, m = 0.5 gives 0.5 * 0.2 = 0.1 and m = -0.5 gives -0.4, so an m in
        // -1..1 can't push the shown rate outside 0..1.
        put(1155 + k, m > 0.0f ? m * (1.0f - v) : m * v);
    }
    put(1172, root(dest[kMa2DestAmp] * matrix.volume * kMa2DisplayMasterShare * s.masterGain) - panel[kMa2DisplayMasterLevel]);
    // Pitch: the modulated-to-panel ratio as a tune offset of 48 semitones' span.
    for (int o = 0; o < 2; ++o) {
        const float t = panel[kMa2DisplayTune[o]];
        const float ratio = pitchScale[o];
        // A ratio of 2 is 12 semitones, or 12 / 48 = 0.25 of the control; from a tune of 0.9 the
        // clamp leaves 0.1. A ratio of 0 or less has no usable logarithm and counts as no offset.
        const float semitones = ratio > 0.0f ? std::log(ratio) / kSemitone : 0.0f;
        put(1173 + o, std::clamp(t + semitones / kMa2DisplayTuneSemitones, 0.0f, 1.0f) - t);
    }
}

// Collects the current outputs of envelopes, modulators and controllers into the matrix's source
// array. It takes them as they stand, so controlTick calls it after they have advanced and before
// the rows are applied.
void ModernAnalogV2Voice::fillSources(const ModernAnalogV2VoiceContext& c)
{
    float* m = matrix.source;
    m[Ma2VoiceCurves::kSourceNone] = 0.0f;
    for (int k = 0; k < 4; ++k)
        m[Ma2VoiceCurves::kMacro1 + k] = macro[k];
    for (int e = 0; e < kEnvelopes; ++e)
        m[Ma2VoiceCurves::kEnv1 + e] = envelopeOutput[e];
    m[Ma2VoiceCurves::kSlopeEnv] = slopeOutput;
    m[Ma2VoiceCurves::kSpikeEnv] = spikeOutput;
    m[Ma2VoiceCurves::kLfo1] = lfoOutput[0];
    m[Ma2VoiceCurves::kLfo2] = lfoOutput[1];
    for (int k = 0; k < 2; ++k) {
        m[Ma2VoiceCurves::kModLfo1 + k] = step[k].settings != nullptr ? step[k].output() : c.stepOutput[k];
        // Takes the instrument's random value at the sample of this tick when the block holds it.
        // Outside that range the single latest output is used, which also guards the index.
        const float global = c.randomBlock[k] != nullptr && tickSample >= 0 && tickSample < c.randomBlockSize
                                 ? c.randomBlock[k][tickSample]
                                 : c.randomOutput[k];
        m[Ma2VoiceCurves::kRandom1 + k] = randomGlobal[k] != 0 || random[k].settings == nullptr ? global
                                                                                               : random[k].output();
    }
    m[Ma2VoiceCurves::kVelo] = velocity;
    m[Ma2VoiceCurves::kKey] = key;
    m[Ma2VoiceCurves::kGate] = released ? 0.0f : 1.0f;
    m[Ma2VoiceCurves::kNoteAlt] = noteAlternate;
    m[Ma2VoiceCurves::kWheel] = c.wheel;
    m[Ma2VoiceCurves::kAftertouch] = c.aftertouch;
    m[Ma2VoiceCurves::kExpression] = c.expression;
    m[Ma2VoiceCurves::kPolyPressure] = pressure;
    m[Ma2VoiceCurves::kSoftPedal] = c.softPedal;
    m[Ma2VoiceCurves::kPitchBend] = c.bend;
    m[Ma2VoiceCurves::kPitchBendAbs] = std::fabs(c.bend);
    m[Ma2VoiceCurves::kCc65] = c.cc65;
    for (int k = 0; k < kMa2VoiceSequencerSources; ++k)
        m[Ma2VoiceCurves::kSeqCtrl1 + k] = k < 2 ? seqControl[k] : c.sequencer[k];
}

// Sets the smoothed copies to their targets at once, so a new note doesn't slide in from the
// voice's previous values. The MPE values must have been reset before this call.
void ModernAnalogV2Voice::startSmoothing(const ModernAnalogV2VoiceContext& c)
{
    const ModernAnalogV2Settings& s = *c.settings;
    for (int k = 0; k < kSourceCount; ++k)
        smoothPan[k] = s.pan[k];
    for (int f = 0; f < 2; ++f) {
        smoothFilterPan[f] = s.filterPan[f];
        subLowpassHz[f] = s.subLowpassHz[f];
        seqControl[f] = c.sequencer[f];
    }
    smoothSvf[0] = s.filter1SvfMode;
    smoothSvf[1] = s.filter1SvfBandpass;
    ringLowpassHz = s.ringLowpassHz;
    smoothMpePressure = mpePressure;
    smoothMpeTimbre = mpeTimbre;
}

// Moves the smoothed values one step towards their settings. As it runs per control tick, the
// speed doesn't depend on the block size. A coefficient of 0.1 takes a value from 0 to 0.1 and
// then 0.19 on its way to 1.
void ModernAnalogV2Voice::smoothTick(const ModernAnalogV2VoiceContext& c)
{
    const ModernAnalogV2Settings& s = *c.settings;
    const float k10 = smoothCoefficient;
    auto glide = [k10](float& value, float to) { value += (to - value) * k10; };
    for (int i = 0; i < 2; ++i)
        glide(resonance[i], s.filterReso[i]);
    glide(smoothSvf[0], s.filter1SvfMode);
    glide(smoothSvf[1], s.filter1SvfBandpass);
    for (int k = 0; k < kSourceCount; ++k)
        glide(smoothPan[k], s.pan[k]);
    for (int f = 0; f < 2; ++f) {
        glide(smoothFilterPan[f], s.filterPan[f]);
        glide(subLowpassHz[f], s.subLowpassHz[f]);
    }
    glide(ringLowpassHz, s.ringLowpassHz);
    for (int m = 0; m < 4; ++m)
        glide(macro[m], s.macro[m]);
    glide(drive.gain, s.driveGain);
    glide(drive.extra, s.driveExtra);
    glide(drive.mix, s.driveMix);
    if (c.polyPressure != nullptr)
        glide(pressure, c.polyPressure[std::clamp(note, 0, 127)]);
    glide(smoothMpePressure, mpePressure);
    glide(smoothMpeTimbre, mpeTimbre);
    for (int k = 0; k < 2; ++k) {
        const float coefficient = c.sequencerSmoothing[k];
        seqControl[k] = coefficient > 0.0f ? seqControl[k] + (c.sequencer[k] - seqControl[k]) * coefficient : c.sequencer[k];
    }
}

// Recomputes what the sample loop holds or ramps until the next tick. Sources advance first, the
// matrix combines them with the bases, and the destinations are then spread to modulators, pitch,
// gains, oscillators, filters and feedback.
void ModernAnalogV2Voice::controlTick(const ModernAnalogV2VoiceContext& c)
{
    const ModernAnalogV2Settings& s = *c.settings;
    const float rate = c.rate;
    if (--slowCountdown <= 0) {
        slowCountdown = slowPeriod;
        publishDue = 1;
    }
    for (int e = 0; e < kEnvelopes; ++e) {
        if (envelopeDelayTicks[e] > 0.0f) {
            envelopeDelayTicks[e] -= 1.0f;
            envelopeOutput[e] = 0.0f;
            continue;
        }
        envelopeOutput[e] = envelope[e].tick();
    }
    tickSlopeAndSpike(s, rate / static_cast<float>(kControlPeriod));
    smoothTick(c);

    // Modulators, then the matrix: bases, controller routes, rows.
    for (int k = 0; k < kLfos; ++k)
        lfoOutput[k] = c.lfoSettings != nullptr ? lfo[k].tick(tickPosition, c.tempo) : 0.0f;
    for (int k = 0; k < 2; ++k) {
        if (step[k].settings != nullptr)
            step[k].tick(c.tempo);
        if (random[k].settings != nullptr && randomGlobal[k] == 0)
            random[k].tick(tickPosition, c.tempo);
    }
    fillSources(c);
    float bases[ModernAnalogV2Matrix::kDestinationCount];
    fillBases(bases, s);
    matrix.beginTick(bases);
    const float vibratoLfo = lfoOutput[kLfos - 1];
    if (s.wheelOn)
        matrix.applyRoute(s.wheelTarget, s.wheelDepth, c.wheel, vibratoLfo);
    if (s.aftertouchOn)
        matrix.applyRoute(s.aftertouchTarget, s.aftertouchDepth, c.aftertouch, vibratoLfo);
    // The per-note routes act once the voice has had its first value.
    if (s.mpePressOn && pressureSet)
        matrix.applyRoute(s.mpePressTarget, s.mpePressDepth, smoothMpePressure, vibratoLfo);
    if (s.mpeCcOn && timbreSet)
        matrix.applyRoute(s.mpeCcTarget, s.mpeCcDepth, smoothMpeTimbre, vibratoLfo);
    matrix.applyRows(s);
    const float* dest = matrix.destination;
    // Envelopes and modulators have already ticked, so the times and rates set from here on act at
    // the next tick. That lag lets an envelope or LFO modulate its own time or rate without a
    // circular calculation.
    for (int e = 0; e < kEnvelopes; ++e) {
        const float* times = dest + kMa2DestFirstEnvTime + 3 * e;
        envelope[e].timeOffsets[EnvelopeParams::kAttack] = times[0];
        envelope[e].timeOffsets[EnvelopeParams::kDecay] = times[1];
        envelope[e].timeOffsets[EnvelopeParams::kSlope] = times[1];
        envelope[e].timeOffsets[EnvelopeParams::kRelease] = times[2];
    }
    lfo[0].setRateModulation(dest[kMa2DestLfo1Rate]);
    lfo[1].setRateModulation(dest[kMa2DestLfo2Rate]);
    for (int k = 0; k < 2; ++k) {
        if (step[k].settings != nullptr)
            step[k].setRateModulation(dest[kMa2DestMod1Rate + k]);
        if (random[k].settings != nullptr && randomGlobal[k] == 0)
            random[k].setRateModulation(dest[kMa2DestRand1Rate + k]);
    }
    for (int k = 0; k < kSourceCount; ++k)
        mixFactor[k] = dest[kMa2DestFirstMix + k];
    filterMixFactor[0] = dest[kMa2DestFilt1Mix];
    filterMixFactor[1] = dest[kMa2DestFilt1Mix + 1];
    postMixFactor = dest[kMa2DestPostMix];
    pitchScale[0] = matrix.vibrato * dest[kMa2DestPitch] * dest[kMa2DestOsc1Pitch];
    pitchScale[1] = matrix.vibrato * dest[kMa2DestPitch] * dest[kMa2DestOsc2Pitch];
    svfMode = dest[kMa2DestSvfMode];
    svfBandpass = dest[kMa2DestSvfBandpass];

    // Glide and pitch.
    for (int i = 0; i < 3; ++i)
        present[i] = glideValue(glideElapsed, glideTime, glideShape, seqLegato != 0, glideStart[i], target[i]);
    // Advanced after the pitches are read, so the first tick of a timed glide still gives the
    // start pitch. The unit is seconds.
    glideElapsed += static_cast<float>(kControlPeriod) / rate;
    for (int o = 0; o < 2; ++o) {
        // The exponent is a sum of natural-log pitches. Tracking scales the channel bend and,
        // through the targets, the key, while the per-note bend acts at full size.
        const float pitch = s.pitchTrack[o] * c.bendPitch + present[o + 1] + unisonDetune[o] * dest[kMa2DestUnisonDetune]
                            + perNoteBend;
        pitchFactor[o] = std::exp(pitch);
    }

    // Pan and amplitude.
    const float p = std::clamp(2.0f * dest[kMa2DestUnisonSpread] * kUnisonSpread[unisonIndex] + 2.0f * matrix.routePan
                                   + 2.0f * dest[kMa2DestPan] - 2.0f,
                               -1.0f, 1.0f);
    // Brings p from -1..1 to 0..1. Without spread, a route pan and a pan destination of 0.5 each
    // give p = 1 + 1 - 2 = 0 and so 0.5, the centre.
    pan = (p + 1.0f) * kMa2VoiceHalf;
    // At the centre the pan law takes nothing away and each side gets half of this amplitude;
    // towards an edge it lowers the amplitude by kPanLaw times the distance from 0.5.
    const float a = (1.0f - kPanLaw * std::fabs(pan - kMa2VoiceHalf)) * envelopeOutput[kAmpEnvelope] * dest[kMa2DestAmp]
                    * matrix.volume;
    amplitude = a;
    const float toLeft = a * (1.0f - pan), toRight = a * pan;
    if (firstTick) {
        gainLeft = toLeft;
        gainRight = toRight;
        gainLeftStep = gainRightStep = 0.0f;
    } else {
        // render adds this step once per sample, kControlPeriod times before the next tick, so the
        // gain arrives at its new value gradually instead of in an audible jump.
        gainLeftStep = (toLeft - gainLeft) / static_cast<float>(kControlPeriod);
        gainRightStep = (toRight - gainRight) / static_cast<float>(kControlPeriod);
    }
    for (int k = 0; k < kSourceCount; ++k)
        ma2VoicePanGains(dest[kMa2DestFirstPan + k], panLeft[k], panRight[k]);
    for (int f = 0; f < 2; ++f)
        ma2VoicePanGains(dest[kMa2DestFilt1Pan + f], filterPanLeft[f], filterPanRight[f]);
    setOscillatorControls(s, dest);

    // Filters.
    ModernAnalogV2FilterSection::Tick t;
    for (int f = 0; f < 2; ++f) {
        ModernAnalogV2FilterSection::FilterTick& ft = t.filter[f];
        ft.keyTrack = s.filterKeyTrack[f];
        ft.envelopeAmount = dest[kMa2DestFilt1Env + f];
        ft.envelopeInvert = s.filterEnvInvert[f] != 0;
        ft.envelope = envelopeOutput[std::clamp(s.filterEnvSelect[f], 0, kEnvelopes - 1)];
        ft.velocityAmount = s.filterVelocity[f];
        ft.resonance = dest[kMa2DestReso1 + f];
        ft.cutoffOffset = dest[kMa2DestCutoff1 + f] + (f == 0 ? matrix.cutoff1Offset : matrix.cutoff2Offset);
        filters.targetCutoff[f] = s.filterCutoff[f];
    }
    t.keyPitch = present[0];
    t.velocity = velocity;
    t.cutoff = dest[kMa2DestCutoff];
    t.click = dest[kMa2DestClick];
    t.filter2Amount = s.filter2Dist;
    t.clipHalfWidth = s.filter2DistCoef;
    t.clipDrive = s.filter2DistDrive;
    filters.controlTick(t, rate);
    feedback.setHighpass(dest[kMa2DestFeedbackHighpass], rate, firstTick != 0);
    // render has aimed these gains across the block already; a new note takes the targets at once
    // so that it doesn't fade in.
    if (firstTick) {
        for (LinearGlide& r : level)
            r.current = r.target;
        for (LinearGlide* r : { &filterOut[0], &filterOut[1], &filterPost[0], &filterPost[1], &post, &master })
            r->current = r->target;
    }
    // Cleared last because the gain, feedback and level steps above still test it.
    firstTick = 0;
}

// Adds this voice's samples to left and right, which the caller must have initialised. Countdowns,
// ramps and the last output live in the voice, so a note continues across calls whatever the block
// size.
bool ModernAnalogV2Voice::render(float* left, float* right, int frames, const ModernAnalogV2VoiceContext& c)
{
    const ModernAnalogV2Settings& s = *c.settings;
    const float rate = c.rate;
    for (EnvelopeState& e : envelope)
        e.refresh();
    const float step = frames > 0 ? 1.0f / static_cast<float>(frames) : 1.0f;
    // Same order as srcL and srcR below, because one index k selects level, mix factor, pan and
    // signal.
    const float levels[kSourceCount] = { s.oscGain[0], s.subGain[0], s.ringGain, s.noiseGain,
                                         s.oscGain[1], s.subGain[1], s.feedbackGain };
    for (int k = 0; k < kSourceCount; ++k)
        level[k].aim(levels[k], step);
    for (int f = 0; f < 2; ++f) {
        filterOut[f].aim(s.filterOutGain[f], step);
        filterPost[f].aim(s.filterPostGain[f], step);
    }
    post.aim(s.postGain, step);
    master.aim(s.masterGain, step);
    filters.beginBlock(rate);
    float* tap = filters.inputs.tap;
    using In = ModernAnalogV2FilterInputs;

    for (int i = 0; i < frames; ++i) {
        // A delayed sample is skipped ahead of the control countdown, so envelopes, modulators and
        // oscillators stand still and the note begins whole, just later.
        if (unisonDelayCount > 0) {
            --unisonDelayCount;
            lastLeft = lastRight = 0.0f;
            continue;
        }
        if (--controlCountdown <= 0) {
            controlCountdown = kControlPeriod;
            tickSample = c.firstSample + i;
            // The position in beats of this very sample, so LFO and random ticks follow the
            // timeline inside a block rather than its start.
            tickPosition = c.position + static_cast<double>(tickSample) * c.beatsPerSample;
            controlTick(c);
        }
        for (LinearGlide& r : level)
            r.advance();
        for (LinearGlide* r : { &filterOut[0], &filterOut[1], &filterPost[0], &filterPost[1], &post, &master })
            r->advance();
        gainLeft += gainLeftStep;
        gainRight += gainRightStep;

        // Oscillators: 1 the master of sync and the source of FM and ring for 2.
        ModernAnalogOscillatorOutputs o1, o2;
        int sync = -1;
        float syncPhase = 0.0f;
        const float* fm = nullptr;
        const float* ring = nullptr;
        const float f1 = std::clamp(kNote60Hz * pitchScale[0] * pitchFactor[0] * s.tuneRatio[0] * s.fineRatio[0], 0.0f,
                                    kHighestHz);
        // Has to run before oscillator 2, which takes FM and ring from this same sample.
        oscillator[0].render(o1, f1, sync, syncPhase, fm, ring);
        float fmConverted[ModernAnalogOscillator::kMaxFactor];
        float ringConverted[ModernAnalogOscillator::kMaxFactor];
        if (factor[0] != factor[1]) {
            convertLayout(oscillator[0].fmOut, factor[0], fmConverted, factor[1]);
            convertLayout(oscillator[0].ringOut, factor[0], ringConverted, factor[1]);
            fm = fmConverted;
            ring = ringConverted;
        } else {
            fm = oscillator[0].fmOut;
            ring = oscillator[0].ringOut;
        }
        if (s.hardSync == 0)
            sync = -1;
        const float f2 = std::clamp(kNote60Hz * pitchScale[1] * pitchFactor[1] * s.tuneRatio[1] * s.fineRatio[1], 0.0f,
                                    kHighestHz);
        int sync2 = s.hardSync != 0 ? sync : -1;
        oscillator[1].render(o2, f2, sync2, syncPhase, fm, ring);
        // The spike's clocks advance per sample but are read at control ticks. At 48000 Hz a 480
        // Hz oscillator adds 0.01 period here, so 100 samples make one.
        spikeMs += kMa2MsPerSecond / rate;
        spikePeriods[0] += f1 / rate;
        spikePeriods[1] += f2 / rate;
        if (c.trace != nullptr) {
            c.trace[0].write(o1.main, f1, rate);
            c.trace[1].write(o2.main, f2, rate);
        }

        // Stereo rules.
        const float osc1L = s.wide[0] ? o1.left : o1.main, osc1R = s.wide[0] ? o1.right : o1.main;
        const float osc2L = s.wide[2] ? o2.left : o2.main, osc2R = s.wide[2] ? o2.right : o2.main;
        const float ringL = o2.ring, ringR = s.wide[1] ? -o2.ring : o2.ring;
        const float noiseL = o1.noise, noiseR = s.noiseStereo ? o2.noise : o1.noise;

        // Feedback from the previous sample.
        float fbInL = postLeft, fbInR = postRight;
        // The taps still hold the previous sample's filter outputs here, because filters.process
        // runs further down; reading them after it would change the delay of the loop.
        if (feedback.source == ModernAnalogV2FilterFeedback::kFilter1) {
            fbInL = tap[In::kFilter1Left];
            fbInR = tap[In::kFilter1Right];
        } else if (feedback.source == ModernAnalogV2FilterFeedback::kFilter2) {
            fbInL = tap[In::kFilter2Left];
            fbInR = tap[In::kFilter2Right];
        }
        float fbL = 0.0f, fbR = 0.0f;
        feedback.process(fbInL, fbInR, fbL, fbR);

        const float srcL[kSourceCount] = { osc1L, o1.sub, ringL, noiseL, osc2L, o2.sub, fbL };
        const float srcR[kSourceCount] = { osc1R, o1.sub, ringR, noiseR, osc2R, o2.sub, fbR };
        float mixL = 0.0f, mixR = 0.0f;
        for (int k = 0; k < kSourceCount; ++k) {
            const float g = level[k].current * mixFactor[k];
            mixL += srcL[k] * g * panLeft[k];
            mixR += srcR[k] * g * panRight[k];
        }
        // Drive acts either here, ahead of the filters, or on the post sum further down;
        // drive.post picks the place.
        if (!drive.post) {
            mixL = drive.process(0, mixL);
            mixR = drive.process(1, mixR);
        }
        tap[In::kMixerLeft] = mixL;
        tap[In::kMixerRight] = mixR;
        tap[In::kOsc1Left] = osc1L;
        tap[In::kOsc1Right] = osc1R;
        tap[In::kSub1] = o1.sub;
        tap[In::kNoiseLeft] = noiseL;
        tap[In::kNoiseRight] = noiseR;
        tap[In::kRingLeft] = ringL;
        tap[In::kRingRight] = ringR;
        tap[In::kOsc2Left] = osc2L;
        tap[In::kOsc2Right] = osc2R;
        tap[In::kSub2] = o2.sub;
        filters.process(filterOut[0].current, filterOut[1].current, svfMode, svfBandpass);

        const float postSource = s.postSelect == kMa2VoicePostSine1   ? o1.sine
                                 : s.postSelect == kMa2VoicePostSine2 ? o2.sine
                                                                      : ringL;
        const float postGain = post.current * postMixFactor;
        const float f1Gain = filterPost[0].current * filterMixFactor[0];
        const float f2Gain = filterPost[1].current * filterMixFactor[1];
        float pl = postSource * postGain + tap[In::kFilter2Left] * f2Gain * filterPanLeft[1]
                   + tap[In::kFilter1Left] * f1Gain * filterPanLeft[0];
        float pr = postSource * postGain + tap[In::kFilter2Right] * f2Gain * filterPanRight[1]
                   + tap[In::kFilter1Right] * f1Gain * filterPanRight[0];
        // Stored before the post drive, the amplitude gains and the master, so feedback taken from
        // here is not scaled down as the amp envelope falls.
        postLeft = pl;
        postRight = pr;
        if (drive.post) {
            pl = drive.process(0, pl);
            pr = drive.process(1, pr);
        }
        lastLeft = pl * gainLeft * master.current;
        lastRight = pr * gainRight * master.current;
        // One NaN or infinity added to the shared buffers would spoil what other voices put there,
        // so this voice adds silence for the sample. Its internal state is not reset here.
        if (!std::isfinite(lastLeft) || !std::isfinite(lastRight))
            lastLeft = lastRight = 0.0f;
        left[i] += lastLeft;
        right[i] += lastRight;
    }
    // A sequencer-legato voice started last hands its present pitches on to the next glide.
    if (glideKind == kSequencerGlide && c.lastAllocated == this && c.glideSource != nullptr)
        for (int i = 0; i < 3; ++i)
            c.glideSource[i] = present[i];
    // Stages are compared by their order: one before kOff counts as sounding, so false tells the
    // caller that the amp envelope has finished.
    return envelope[kAmpEnvelope].getStage() < EnvelopeParams::kOff;
}

} // namespace Ysk::Z5M
