/*
 * Renders one synthesiser voice at two speeds. About once a millisecond tick() turns envelopes,
 * LFOs and the engine's live parameters into targets; in between, renderSample() ramps towards
 * them while it runs oscillators, equaliser, mixer, filters, amplifier, pan and doubler. start()
 * must come first, since it binds the engine and header pointers and seeds the voice's smoothed
 * copies of the parameters. release() and kill() just redirect the envelopes, so the sound fades
 * over later render() calls, until render() returns false to report that the voice has gone
 * silent.
 */
#include "dsp/instruments/analoguepoly/AnaloguePolyVoice.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/filters/sections/BiquadDesign.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/analoguepoly/AnaloguePoly.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// ln 2 / 12. Pitches here are natural logarithms, so they add up, and a single exp() turns the sum
// into an increment.
constexpr float kVoiceSemitone = 0.057762265f;
constexpr float kVoiceLn2000 = 7.6009026f;
// Chosen so that full velocity gives 1: 127 * 0.0048664 = 0.618, and 0.618 * 1.618 = 1.0.
constexpr float kVoiceVelocityCurve = 0.0048664f;
// Lies above the attack's end at 1, so the exponential rise crosses 1 after ln 3, about 1.1 time
// constants, instead of creeping up to it for ever.
constexpr float kVoiceAttackTarget = 1.5f;
// A threshold far above the envelope's working range, which keeps the attack-to-decay switch in
// tick() from firing again.
constexpr float kVoicePassedAttack = 999.9f;
constexpr float kVoiceSnap = 1e-6f;
constexpr float kVoiceLevelSnap = 0.0001f;
constexpr float kVoiceMaxIncrement = 0.15f;
constexpr float kVoiceShapeLow = -1.0f;
constexpr float kVoiceShapeHigh = 1.99f;
// Detuning per core in log-pitch units, before tick() scales it by 0.5 to 8.5. At 0.5 the second
// core is 0.00252 sharp, about 4.4 cents; at 8.5 the last one is 0.0925 flat, about 1.6 semitones.
constexpr float kVoiceQuadOffsets[QuadShapeOscillator::kCores] = {0.0f, 0.00504f, 0.00752f, -0.00192f, -0.01088f};
constexpr float kVoiceSyncLfoTick = 32.0f * 0.001f;
constexpr float kVoicePumpScale = 7.709209f;
constexpr int kVoicePumpPoints = 500;
constexpr float kVoiceEqLowHz = 25.0f;
constexpr float kVoiceEqHighHz = 10000.0f;
constexpr float kVoiceEqSpan = 5.9914645f; // ln 400
constexpr float kVoiceEqQ = 5.0f;
constexpr int kVoiceEqRampSteps = 8;
constexpr float kVoiceEqFollow = 0.005f;
constexpr float kVoiceEqDriveFollow = 0.01f;
constexpr float kVoiceEqSmoothingHz = 10.0f;
constexpr float kVoiceDcHz = 100.0f;
constexpr float kVoiceMixSmoothingHz = 3000.0f;
constexpr float kVoiceShapeSmoothingHz = 4398.23f;
constexpr float kVoiceMixerLimit = 0.5f;
constexpr float kVoiceShaperLimit = 0.4f;
constexpr float kVoiceFilterInput = 0.17f;
constexpr float kVoiceAmpGain = 12.0f;
constexpr float kVoiceNoiseFloor = 1e-5f;
constexpr float kVoiceFixedRelease = 0.05536705f;
// The knee's parabola meets both neighbours without a kink: at 0.9 it gives 0.9 with slope 1, at
// 1.1 it gives 1 with slope 0. Change these three and the two limits below together.
constexpr float kVoiceKneeA = -2.5f;
constexpr float kVoiceKneeB = 5.5f;
constexpr float kVoiceKneeC = -2.025f;
constexpr float kVoiceKneeLow = 0.9f;
constexpr float kVoiceKneeHigh = 1.1f;
constexpr double kVoiceSemitoneRatio = 1.0594630943592953;
// Lag limits as a share of the sample rate, 500 and 4000 samples at 44.1 kHz, so the times stay
// near 11 and 91 ms at other rates.
constexpr float kVoiceDoublerLow = 500.0f / 44100.0f;
constexpr float kVoiceDoublerHigh = 4000.0f / 44100.0f;
constexpr int kVoiceDoublerFolds = 32;

// The pump LFO's curve: a plateau, a drop and an ever steeper rise to a held peak.
struct VoicePumpTable {
    std::array<float, kVoicePumpPoints> v{};
    VoicePumpTable()
    {
        constexpr int kAnchors = 6;
        const int at[kAnchors] = {12, 100, 200, 300, 400, 488};
        const float value[kAnchors] = {0.010343f, 0.016767f, 0.030285f, 0.049754f, 0.084041f, 0.129715f};
        for (int i = 0; i < kVoicePumpPoints; ++i) {
            // Holds for the first 12 points and for the very last one, so the curve has the same
            // value on both sides of the LFO's wrap.
            float y = 0.026254f;
            if (i >= 488 && i < kVoicePumpPoints - 1) {
                y = value[kAnchors - 1];
            } else if (i >= 12 && i < 488) {
                int s = 0;
                // Stops at the last but one anchor, which keeps s + 1 inside the arrays.
                while (s < kAnchors - 2 && i >= at[s + 1])
                    ++s;
                const float t = static_cast<float>(i - at[s]) / static_cast<float>(at[s + 1] - at[s]);
                // Interpolates the logarithm, so each segment is exponential. Halfway from point
                // 12 to point 100 the value is the geometric mean of 0.010343 and 0.016767, about
                // 0.0132, and not the arithmetic one.
                y = std::exp(std::log(value[s]) + (std::log(value[s + 1]) - std::log(value[s])) * t);
            }
            v[static_cast<std::size_t>(i)] = y;
        }
    }
};

const VoicePumpTable& voicePump()
{
    // Built on the first call and shared by the voices from then on; the language makes this
    // initialisation thread-safe.
    static const VoicePumpTable table;
    return table;
}

// Soft clipper: linear up to 0.9, a parabola up to 1.1, then flat at 1 with the sign of the input.
float voiceKnee(float t)
{
    const float m = std::fabs(t);
    const float s = t < 0.0f ? -1.0f : 1.0f;
    if (m > kVoiceKneeHigh)
        return s;
    if (m > kVoiceKneeLow)
        return s * ((kVoiceKneeA * m + kVoiceKneeB) * m + kVoiceKneeC);
    return t;
}

float voiceSaturate(float t)
{
    // h is twice t clamped to -1..1, so the result equals t - t^3 / 3 inside that range and stays
    // at 2/3 beyond it, where the slope has already fallen to zero.
    const float h = std::fabs(t + 1.0f) - std::fabs(t - 1.0f);
    return h * (0.5f - h * h / 24.0f);
}

// Applies an envelope amount to a mixer level; both branches give the plain level at e = 0. For e
// = -0.5 a quarter of the level remains, for e = 0.5 the level gains 0.25. Below -1 the square
// would grow again, so tick() clamps e there.
float voiceLevelLaw(float level, float e)
{
    const float y = e <= 0.0f ? (e + 1.0f) * (e + 1.0f) * level : e * e + level;
    return y;
}

void voiceFollow(float& copy, float target, float k)
{
    copy += (target - copy) * k;
}

// An exponential follower gets ever closer without surely arriving, so the last tiny distance is
// closed by hand.
void voiceSnap(float& copy, float target)
{
    if (std::fabs(copy - target) < kVoiceSnap)
        copy = target;
}

// Snaps on the distance left, not on the step: the voice's own glide of its levels.
void voiceRampTo(LinearGlide& r, float target, float rate, bool first, float snap)
{
    r.target = target;
    // A new note takes its values at once; otherwise it would slide in from whatever the ramp held
    // before.
    if (first) {
        r.current = target;
        r.step = 0.0f;
        return;
    }
    // The step is per sample and is worked out anew at each tick. A rate of one over the tick
    // length reaches the target within one tick; levelSmoothing covers a fifth of the remaining
    // distance per tick, so levels approach in ever flatter segments.
    r.step = (target - r.current) * rate;
    if (std::fabs(target - r.current) < snap) {
        r.current = target;
        r.step = 0.0f;
    }
}

} // namespace

// Hard clipper that returns the mean of the clipped signal along the straight line from the
// previous sample to this one, which softens the aliasing of a plain clip. The work is done on the
// positive side, with sign holding the real polarity.
float PolySmoothClipper::process(float t, float limit)
{
    // On a zero crossing the previous sample is restated in the new polarity. It is capped first
    // because the averages below know just the upper limit; an uncapped -5 would drag the mean far
    // below -limit.
    if (sign * t < 0.0f) {
        sign = -sign;
        previous = -std::min(previous, limit);
    }
    const float u = sign * t;
    float mean = 0.0f;
    // Below the limit the mean is the midpoint. When one end is above it, the missing triangle is
    // subtracted: limit 0.5, previous 0.3 and u 0.7 give 0.5 - 0.04 / 0.8 = 0.45. The divisors
    // can't be zero, as the two ends lie on different sides of the limit.
    if (u < limit) {
        mean = previous < limit ? (previous + u) * 0.5f
                                : limit - (limit - u) * (limit - u) / (2.0f * (previous - u));
    } else {
        mean = previous >= limit ? limit : limit - (limit - previous) * (limit - previous) / (2.0f * (u - previous));
    }
    previous = u;
    return sign * mean;
}

// ---- Life ----

float AnaloguePolyVoice::velocityLevel() const
{
    const float base = engine->outputLevel;
    const float a1 = engine->velocityRoutes[0].amp;
    const float a2 = engine->velocityRoutes[1].amp;
    // A route amount of 0 ignores velocity and 1 scales the level fully by it. The routes are
    // chained, so two full routes give the square of the velocity.
    const float l = a1 * velocity * base + (1.0f - a1) * base;
    return a2 * velocity * l + (1.0f - a2) * l;
}

// The part of a note's setup that start() and retrigger() share. It needs engine to be set, and it
// fills velocity, which the callers use right afterwards.
void AnaloguePolyVoice::setupNote(const Z5MidiEvent& message)
{
    key = message.data1;
    // 44 samples at 44.1 kHz. The lower bound of one keeps the two divisions below valid at very
    // low rates.
    samplesPerTick = std::max(1, static_cast<int>(0.001f * engine->rate));
    smoothing = 1.0f / static_cast<float>(samplesPerTick);
    levelSmoothing = 0.2f / static_cast<float>(samplesPerTick);
    // Render decrements before testing, so a count of one makes the very next sample run a tick
    // and the new note takes effect at once.
    tickCountdown = 1;
    pitchCountdown = 1;
    const float x = kVoiceVelocityCurve * static_cast<float>(message.data2);
    velocity = x * (1.0f + x);
    // Runs from -5 at velocity 0 to 0 at 127, so the velocity routes can shift the cutoff for soft
    // notes while full velocity leaves it alone.
    velocityDb = 5.0f * static_cast<float>(message.data2) / 127.0f - 5.0f;
    // Log pitch relative to note 60. Note 72 gives 12 * 0.05776 = 0.693 = ln 2, one octave up.
    targetPitch = (static_cast<float>(key + message.word.transposition - 60) + message.fineTranspose) * kVoiceSemitone;
    // Takes the bend as it stands, so a note begun on a bent wheel doesn't slide into place.
    bendState = engine->bend;
}

void AnaloguePolyVoice::startEnvelopes(bool fromCurrent)
{
    // A retriggered voice rises from its present level, which avoids a jump in amplitude; a fresh
    // one begins near zero.
    if (!fromCurrent)
        env1.value = env2.value = kVoiceSnap;
    env1.threshold = env2.threshold = 1.0f;
    env1.target = env2.target = kVoiceAttackTarget;
    // Pointers, not copies: a changed attack time reaches sounding voices at their next tick. The
    // engine must therefore outlive the voice's use of them.
    env1.coefficient = &engine->env1Attack;
    env2.coefficient = &engine->env2Attack;
    env3 = engine->env3StartLevel;
    // With no start time the first stage is skipped, and the envelope begins in its hold stage.
    env3Stage = engine->env3StartTime <= 0.0f ? 1 : 0;
    env3Time = 0.0f;
    // Latched here, so a new destination applies from the next envelope start and doesn't move a
    // sounding note's modulation elsewhere.
    env3Dest = engine->env3Dest;
    std::fill(std::begin(env3Values), std::end(env3Values), 0.0f);
}

void AnaloguePolyVoice::startLfos()
{
    // Two slots, so the loop below relies on kLfoCount being no more than two.
    VoiceLfo* voiceLfos[2] = {&lfo1, &lfo2};
    const vqStreamInfo* info = engine->streamInfo;
    for (int i = 0; i < AnaloguePoly::kLfoCount; ++i) {
        const AnaloguePoly::Lfo& source = engine->lfos[i];
        VoiceLfo& l = *voiceLfos[i];
        l.sync = source.sync;
        l.shape = source.shape;
        float phase = source.phase;
        if (l.sync && info != nullptr) {
            // Places a synced LFO by its distance from the bar start. One beat into a four-beat
            // cycle gives 2 * 1 / 4 = 0.5, which becomes phase -0.5, a quarter of the way. A cycle
            // length of zero makes fmod return NaN, which falls back to the cycle's start.
            const double p = std::fmod(info->songPosition - info->barStart, static_cast<double>(source.beats));
            phase = std::isfinite(p) ? static_cast<float>(2.0 * p / source.beats) : 0.0f;
        }
        l.phase = phase - 1.0f;
        l.randomIndex = source.randomIndex;
        l.driftCountdown = source.driftCountdown;
        l.driftCurrent = source.driftCurrent;
        l.driftPrevious = source.driftPrevious;
        l.driftCounter = source.driftCounter;
        // One control sets direction and time: above the middle the LFO fades in, below it fades
        // out, and a small zone around 0.5 means no fade. At 1.0 the step is 0.00005 per tick,
        // about 20 seconds; at 0.25 it is -0.0002, about 5 seconds; at 0 the fade ends within one
        // tick.
        const float f = source.depthFade;
        if (f > 0.505f) {
            l.fading = true;
            l.fadeLevel = 0.0f;
            l.fadeTarget = 1.0f;
            l.fadeStep = std::min(1.0f, 0.001f / ((2.0f * f - 1.0f) * 20.0f));
        } else if (f < 0.495f) {
            l.fading = true;
            l.fadeLevel = 1.0f;
            l.fadeTarget = 0.0f;
            l.fadeStep = f > 0.0f ? std::max(-1.0f, -0.001f / (4.0f * f * f * 20.0f)) : -1.0f;
        } else {
            l.fading = false;
            l.fadeLevel = l.fadeTarget = 1.0f;
            l.fadeStep = 0.0f;
        }
    }
}

void AnaloguePolyVoice::setupDoubler(const Z5MidiEvent& message, bool clear)
{
    const float sr = engine->rate;
    const double exponent = static_cast<double>(key + message.word.transposition - 9) + message.fineTranspose;
    // The maximum lag is four periods of this frequency, folded by octaves into the allowed range
    // so that it keeps a power-of-two relation to the note. Untransposed key 69 at 44.1 kHz gives
    // 880 Hz and 200 samples, doubled twice to about 802.
    const float f = static_cast<float>(27.5 * std::pow(kVoiceSemitoneRatio, exponent));
    float l = std::isfinite(f) && f > 0.0f ? 4.0f * sr / f : kVoiceDoublerHigh * sr;
    for (int i = 0; i < kVoiceDoublerFolds && l < kVoiceDoublerLow * sr; ++i)
        l *= 2.0f;
    for (int i = 0; i < kVoiceDoublerFolds && l > kVoiceDoublerHigh * sr; ++i)
        l *= 0.5f;
    limit = std::clamp(l, 1.0f, kVoiceDoublerHigh * sr);
    // A crossfade between the two readers lasts a quarter of a second.
    fadeStep = 1.0f / (0.25f * sr);
    jump = limit * 0.5f;
    // A retrigger keeps the ring and the read positions, so the delayed sound runs on without a
    // gap.
    if (clear) {
        readRate = engine->doublerRatio;
        writeIndex = 0;
        read1 = read2 = fade = 0.0f;
        crossfading = false;
        // The ring has one extra sample in front of index 0, used for interpolation, and it must
        // be cleared as well.
        if (float* ring = engine->doublerRing(doublerSlot))
            std::fill(ring - 1, ring + engine->doublerLength, 0.0f);
    }
}

// Begins a note. Engine and header are bound first because the later steps read them. Each
// smoothed copy then starts at its current target, so the new note doesn't inherit a slide from
// the voice's last one.
void AnaloguePolyVoice::start(Z5Voice* voiceHeader, const Z5MidiEvent& message, AnaloguePoly* owner, int delay,
                              float glideSource, int slot)
{
    header = voiceHeader;
    engine = owner;
    header->hasEvents = false;
    retriggerQueued = false;
    retriggerDelay = 0;
    startDelay = std::max(delay, 0);
    pressure = 0.0f;
    setupNote(message);
    noteGain = message.gain;
    // Decided once per note: switching the doubler on or off leaves sounding voices as they are.
    doublerSlot = engine->doubling ? slot : -1;
    if (doublerSlot >= 0)
        setupDoubler(message, true);
    // A source at or below -1000 means there is nothing to glide from, and the note starts on its
    // own pitch.
    pitch = glideSource > -1000.0f ? glideSource : targetPitch;
    const AnaloguePoly& e = *engine;
    // The same sum as tick() uses for its target, less aftertouch, which is zero at this point.
    osc1Base = e.modWheelRoute.osc1Shape * e.modWheel + e.osc1Shape + (e.velocityRoutes[0].osc1Shape + e.velocityRoutes[1].osc1Shape) * velocity;
    osc2Base = e.modWheelRoute.osc2Shape * e.modWheel + e.osc2Shape + (e.velocityRoutes[0].osc2Shape + e.velocityRoutes[1].osc2Shape) * velocity;
    subBase = e.subShape;
    osc1EnvShape = e.osc1EnvShape;
    osc2EnvShape = e.osc2EnvShape;
    osc1Pitch = e.osc1Pitch;
    osc2Pitch = e.osc2Pitch;
    envAmount = e.envAmount;
    keytrack = e.keytrack;
    slope = e.slope;
    modDepth = e.modDepth;
    lfo2Depth = e.lfo2Depth;
    ampShape = e.ampShape;
    drive = e.driveAmount;
    driveBias = e.driveBias;
    quadOn = e.quad;
    width = e.width;
    cutoff = e.cutoff;
    modWheelCutoff = e.modWheelRoute.cutoff * kVoiceLn2000 * e.modWheel;
    aftertouchCutoff = 0.0f;
    eqDriveState = e.eqDrive;
    startEnvelopes(false);
    lfo1Depth = e.lfo1Depth;
    startLfos();
    ampLevel = velocityLevel();
    firstTick = true;
    firstSample = true;
}

// Gives a sounding voice a new note. With a delay the request is stored and render() carries it
// out in time; there is one slot, so a later delayed request replaces the earlier one.
void AnaloguePolyVoice::retrigger(const Z5MidiEvent& message, int delay, bool restart)
{
    if (delay >= 1) {
        retriggerMessage = message;
        retriggerDelay = delay;
        retriggerRestart = restart;
        return;
    }
    retriggerQueued = false;
    retriggerDelay = 0;
    setupNote(message);
    // Without a restart, or with glideAll set, the pitch stays where it is and tick() glides it to
    // the new target.
    if (restart && !engine->glideAll)
        pitch = targetPitch;
    if (doublerSlot >= 0)
        setupDoubler(message, false);
    ampLevel = velocityLevel();
    header->state = kHeld;
    // Without a restart the envelopes and LFOs run on, which gives a legato note.
    if (restart) {
        startEnvelopes(true);
        startLfos();
    }
}

// Sends both envelopes towards zero from wherever they are, even in mid-attack. The raised
// threshold marks the attack as over, so tick() can't switch them to decay.
void AnaloguePolyVoice::release()
{
    header->eventId = -1;
    env1.target = env2.target = 0.0f;
    env1.threshold = env2.threshold = kVoicePassedAttack;
    env1.coefficient = &engine->env1Release;
    env2.coefficient = &engine->env2Release;
    header->state = kReleased;
    env3Stage = 2;
    env3Time = 0.0f;
    // The release curve of envelope 3 is added to this level, so it continues without a step.
    env3ReleaseStart = env3;
}

// Fades the voice out with the declick time instead of cutting it. Just the amplitude envelope is
// redirected; envelope 1 keeps its course, so the timbre doesn't jump during the fade.
void AnaloguePolyVoice::kill()
{
    header->eventId = -1;
    header->state = 0;
    env2.target = 0.0f;
    env2.threshold = kVoicePassedAttack;
    env2.coefficient = &engine->declickDecay;
}

void AnaloguePolyVoice::resyncLfo(int lfo, double position, float beats)
{
    VoiceLfo& l = lfo == 0 ? lfo1 : lfo2;
    // The negated comparison also turns away NaN.
    if (!l.sync || !(beats > 0.0f))
        return;
    // Position 6 in a cycle of 4 leaves 2, which gives phase 0, the middle of the cycle.
    const double p = std::fmod(position, static_cast<double>(beats));
    if (std::isfinite(p))
        l.phase = static_cast<float>(2.0 * p / beats - 1.0);
}

// ---- Control tick ----

void AnaloguePolyVoice::tickLfo(VoiceLfo& l, float rawRate, bool second)
{
    // Envelope 3 can push the rate outside 0..1 before it gets here, and the table lookups and
    // periods below rely on that range.
    const float r = std::clamp(std::isfinite(rawRate) ? rawRate : 0.0f, 0.0f, 1.0f);
    if (l.shape == AnaloguePoly::kDrift) {
        const int period = std::max(1, engine->driftPeriodFor(r));
        if (l.driftCountdown <= 0) {
            l.driftCountdown = period;
            l.driftPrevious = l.driftCurrent;
            l.driftCurrent = AnaloguePoly::drift(l.driftCounter);
            l.driftCounter += 1.0f;
        }
        --l.driftCountdown;
        // Straight line between two drift values. The countdown has already been reduced, so the
        // fraction runs from 1 / period to 1 and the last tick lands exactly on driftCurrent. The
        // outer terms move 0.5 to 0 and double the swing.
        l.value = 2.0f * ((l.driftCurrent - l.driftPrevious) * static_cast<float>(period - l.driftCountdown) /
                              static_cast<float>(period) +
                          l.driftPrevious - 0.5f);
        return;
    }
    float increment = 0.0f;
    if (l.sync) {
        // Rounds the rate to a table step: 0.5 gives 9.5 + 0.5, which is step 10.
        const float beats = AnaloguePoly::beatLength(std::min(static_cast<int>(19.0f * r + 0.5f), AnaloguePoly::kBeatCount - 1));
        increment = engine->tempoFactor * kVoiceSyncLfoTick / beats;
    } else {
        // Two phase units a cycle, one tick every samplesPerTick samples.
        increment = (19.99f * r * r + 0.01f) * 2.0f * static_cast<float>(samplesPerTick) * engine->inverseRate;
    }
    const float p = std::isfinite(l.phase) ? std::clamp(l.phase, -1.0f, 1.0f) : 0.0f;
    switch (l.shape) {
    // A parabola in place of sin(): phase 0.5 gives 0.5 * 4 * 0.5 = 1, and both ends and the
    // middle give 0.
    case AnaloguePoly::kSine: l.value = (1.0f - std::fabs(p)) * 4.0f * p; break;
    case AnaloguePoly::kSquare: l.value = p >= 0.0f ? 1.0f : -1.0f; break;
    case AnaloguePoly::kSawUp: l.value = p; break;
    case AnaloguePoly::kSawDown: l.value = -p; break;
    case AnaloguePoly::kPump: {
        const float x = (p + 1.0f) * 0.5f * static_cast<float>(kVoicePumpPoints - 1);
        // Capped at the last but one point because the interpolation reads i + 1 as well.
        const int i = std::clamp(static_cast<int>(x), 0, kVoicePumpPoints - 2);
        const float f = std::fmod(x, 1.0f);
        const auto& t = voicePump().v;
        // The scale brings the table's peak of 0.129715 to 1, so the output tops out at 0.5 and
        // bottoms near -0.42.
        l.value = (t[static_cast<std::size_t>(i)] * (1.0f - f) + t[static_cast<std::size_t>(i) + 1] * f) * kVoicePumpScale - 0.5f;
        break;
    }
    // Holds one table entry for a whole cycle; the index moves on at the wrap below.
    default: l.value = engine->randomValue(l.randomIndex); break;
    }
    (void)second;
    l.phase = p + increment;
    if (l.phase > 1.0f) {
        // Subtracting a cycle keeps the overshoot, so the LFO's timing doesn't drift. Anything
        // still out of range is clamped at the next tick.
        l.phase -= 2.0f;
        l.randomIndex = (l.randomIndex + 1) % AnaloguePoly::kRandomTableSize;
    }
}

// Computes the control values for the coming stretch of samples. Order matters: envelope 3 feeds
// the LFO rates, and envelopes and LFOs fill the bus that pitch, shape, level and filter read
// afterwards.
void AnaloguePolyVoice::tick()
{
    const AnaloguePoly& e = *engine;
    // Serves two purposes: as a ramp rate it arrives within one tick, as a follower coefficient it
    // has a time constant of samplesPerTick ticks, about 44 ms at 44.1 kHz.
    const float k = smoothing;
    // 1. Equaliser clip gain and the LFO fades.
    eqClipGain = eqDriveState;
    for (VoiceLfo* l : {&lfo1, &lfo2}) {
        if (l->fading) {
            l->fadeLevel += l->fadeStep;
            // Ends the fade when less than one step is left, so it can't overshoot and swing back.
            if (std::fabs(l->fadeLevel - l->fadeTarget) < std::fabs(l->fadeStep)) {
                l->fadeLevel = l->fadeTarget;
                l->fading = false;
            }
        } else {
            l->fadeLevel = l->fadeTarget;
        }
    }
    // 2. Envelopes 1 and 2.
    for (Envelope* env : {&env1, &env2}) {
        // With no coefficient set the envelope jumps straight to its target.
        const float c = env->coefficient != nullptr ? *env->coefficient : 1.0f;
        env->value += (env->target - env->value) * c;
        // End of the attack: the overshoot is cut to exactly 1, and the envelope turns to its
        // sustain level at the decay rate. Raising the threshold makes this happen once per
        // attack.
        if (env->value > env->threshold) {
            env->value = env->threshold;
            env->threshold = kVoicePassedAttack;
            env->target = env == &env1 ? e.env1Sustain : e.env2Sustain;
            env->coefficient = env == &env1 ? &e.env1Decay : &e.env2Decay;
        }
    }
    // 3. Envelope 3, one step a millisecond.
    if (env3Stage == 0) {
        env3Time += 1.0f / std::max(e.env3StartTime, 1.0f);
        // A steep hyperbola followed by a straight line to zero. The two meet at half time: 1 / (1
        // + 5) and 0.5 / 3 are both one sixth of the start level.
        env3 = env3Time < 0.5f ? e.env3StartLevel / (1.0f + 10.0f * env3Time) : e.env3StartLevel * (1.0f - env3Time) / 3.0f;
        if (env3Time >= 1.0f) {
            env3Stage = 1;
            env3Time = 0.0f;
        }
    } else if (env3Stage == 1) {
        // A hold time this long counts as no movement at all.
        if (e.env3HoldTime >= 30000.0f) {
            env3 = 0.0f;
        } else {
            const float g = std::exp(env3Time) - 1.0f;
            env3 = e.env3HoldFalling ? -0.075f * g : 0.075f * g;
            // Stopping the time at about 20 keeps exp() finite however long the note is held.
            if (std::fabs(env3Time) < 20.0f)
                env3Time += 1.0f / e.env3HoldTime;
        }
    } else if (e.env3ReleaseTime < 10000.0f) {
        // With a release time of 10000 or more this branch is skipped, and envelope 3 stays at its
        // last level.
        const float g = std::exp(env3Time) - 1.0f;
        env3 = env3ReleaseStart + (e.env3ReleaseFalling ? -0.075f * g : 0.075f * g);
        if (std::fabs(env3Time) < 20.0f)
            env3Time += 1.0f / e.env3ReleaseTime;
    }
    // 4. Envelope 3's destination.
    std::fill(std::begin(env3Values), std::end(env3Values), 0.0f);
    // The entries are read further down: 0 for both oscillators' pitch, 1 for osc 2's pitch, 2 and
    // 3 for the LFO rates, 4 for quad detune, 5 and 6 for the shapes, 7 to 9 for the osc 1, osc 2
    // and ring levels.
    switch (env3Dest) {
    case 1: env3Values[0] = 4.0f * env3; break;
    case 2: env3Values[1] = 4.0f * env3; break;
    case 3: env3Values[2] = env3; break;
    case 4: env3Values[3] = env3; break;
    case 5: env3Values[4] = 2.0f * env3; break;
    case 6: env3Values[5] = 2.0f * env3; break;
    case 7: env3Values[6] = 2.0f * env3; break;
    case 8:
    case 9:
    case 10: env3Values[env3Dest - 1] = std::max(env3, -1.0f); break;
    default: break;
    }
    // 5, 6. The LFOs.
    tickLfo(lfo1, e.lfos[0].rawRate + env3Values[2], false);
    tickLfo(lfo2, e.lfos[1].rawRate + env3Values[3], true);
    // 7. The modulation bus.
    voiceFollow(lfo1Depth, e.lfo1Depth, k);
    std::fill(std::begin(bus), std::end(bus), 0.0f);
    // Slot 1 moves both pitches, 2 and 3 the shapes, 4 and 5 the single pitches, 6 the cutoff, 7
    // the quad detune, 8 and 9 the equaliser, 10 the ring level and 11 the amplitude. Pan, code
    // 12, is handled apart. A new slot needs a reader below.
    const int c = std::clamp(e.lfo1DestCode, 0, kBusSize - 1);
    const float s = e.lfo1Scale;
    float panTarget = 0.5f;
    // Assigned before the sources are added, so the LFO swings around a level lowered by its own
    // depth instead of pushing the note above its gain.
    bus[11] = c == 11 ? (1.0f - lfo1Depth) * noteGain : noteGain;
    if (c == 12)
        panTarget = std::clamp(lfo1Depth * s * lfo1.value * 0.7f + 0.5f, 0.0f, 1.0f);
    bus[c] += lfo1.value * s * lfoGain * lfo1.fadeLevel;
    const int modDest = std::clamp(e.modDest, 0, kBusSize - 1);
    // Sources 1 and 2 are slow enough for the bus. From 3 on, renderSample() modulates sample by
    // sample.
    if (e.modSource == 1)
        bus[modDest] += env1.value * modDepth;
    else if (e.modSource == 2)
        bus[modDest] += env2.value * modDepth;
    bus[std::clamp(e.lfo2Dest, 0, kBusSize - 1)] += lfo2.value * lfo2Depth * lfo2.fadeLevel;
    // 8. Equaliser controls.
    eqFrequencyOffset = bus[8];
    const float g = std::clamp(e.values[AnaloguePoly::kVoiceEQGain] + bus[9], 0.0f, 1.0f);
    // 0.5 is flat and 0.75 is +24 dB. Within 0.02 of the middle, about 2 dB, the gain is held at
    // exactly 1.
    eqGainTarget = std::fabs(g - 0.5f) < 0.02f ? 1.0f : DspMath::decibelsToGain(96.0f * g - 48.0f);
    if (firstTick)
        eqGain = eqGainTarget;
    // 9. Depth copies.
    voiceFollow(modDepth, e.modDepth, k);
    voiceFollow(lfo2Depth, e.lfo2Depth, k);
    fmDepth = modDepth / 8.0f;
    // 10. Glide and bend.
    if (header->state > kReleased)
        pitch += (targetPitch - pitch) * e.glideCoeff;
    // The bend moves at twice the usual follower speed, and goes on for released voices, whose
    // glide has stopped.
    bendState += (e.bend - bendState) * 2.0f * k;
    voiceFollow(osc1Pitch, e.osc1Pitch, k);
    voiceFollow(osc2Pitch, e.osc2Pitch, k);
    // 11, 12. Increments, every second tick.
    if (--pitchCountdown <= 0) {
        pitchCountdown = 2;
        const float p1 = env3Values[0] + osc1Pitch + bendState + bus[1] + bus[4] + pitch;
        if (!quadOn) {
            // The exponent is capped at 0 before exp(), so a large modulation sum can't overflow;
            // the increment limit comes on top.
            inc1[0] = std::min(kVoiceMaxIncrement, std::exp(std::min(p1, 0.0f)));
            for (int i = 1; i < QuadShapeOscillator::kCores; ++i)
                inc1[i] = inc1[0];
        } else {
            const float q = e.quadDetune + env3Values[4] + bus[7];
            // Squared, so both directions of detune widen the spread and the middle is finely
            // adjustable: 0 gives 0.5, 0.5 gives 2.5, and 1 reaches the maximum of 8.5.
            const float d = std::clamp(8.0f * q * q + 0.5f, 0.5f, 8.5f);
            for (int i = 0; i < QuadShapeOscillator::kCores; ++i)
                inc1[i] = std::min(kVoiceMaxIncrement, std::exp(std::min(p1 + d * kVoiceQuadOffsets[i], 0.0f)));
        }
        const float previous = inc2;
        // In LFO mode osc 2 leaves out the keyboard pitch, so it runs at the same speed for each
        // key apart from the modulation.
        const float p2 = osc2Pitch + bendState + bus[1] + bus[5] + env3Values[0] + env3Values[1] + (e.osc2Lfo ? 0.0f : pitch);
        inc2 = std::min(kVoiceMaxIncrement, std::exp(std::min(p2, 0.0f)));
        osc2.noiseRate = e.osc2Lfo ? 4.0f * previous : 20000.0f * e.inverseRate;
    }
    // 13. Shapes.
    const float u = velocity;
    const float target1 = std::clamp((e.velocityRoutes[0].osc1Shape + e.velocityRoutes[1].osc1Shape) * u +
                                         e.aftertouchRoute.osc1Shape * pressure + e.modWheelRoute.osc1Shape * e.modWheel + e.osc1Shape,
                                     kVoiceShapeLow, kVoiceShapeHigh);
    voiceFollow(osc1Base, target1, k);
    // Kept unclamped for renderSample(), which adds audio-rate modulation and clamps the total.
    // Clamping here first would distort modulation around the limits.
    osc1ShapeRaw = osc1EnvShape * env1.value + osc1Base + bus[2] + env3Values[5];
    const float shape1 = std::clamp(osc1ShapeRaw, kVoiceShapeLow, kVoiceShapeHigh);
    osc1.shape.set(shape1);
    quad.shape.set(shape1);
    voiceFollow(subBase, e.subShape, k);
    sub.shape.set(std::clamp(subBase, kVoiceShapeLow, kVoiceShapeHigh));
    const float target2 = std::clamp((e.velocityRoutes[0].osc2Shape + e.velocityRoutes[1].osc2Shape) * u +
                                         e.aftertouchRoute.osc2Shape * pressure + e.modWheelRoute.osc2Shape * e.modWheel + e.osc2Shape,
                                     kVoiceShapeLow, kVoiceShapeHigh);
    voiceFollow(osc2Base, target2, k);
    osc2.setShape(std::clamp(osc2EnvShape * env1.value + osc2Base + bus[3] + env3Values[6], kVoiceShapeLow, kVoiceShapeHigh));
    voiceFollow(osc1EnvShape, e.osc1EnvShape, k);
    voiceFollow(osc2EnvShape, e.osc2EnvShape, k);
    // 14. Mixer levels.
    const auto mixLevel = [](float v) { return std::clamp(v + 1e-8f, 0.0f, 2.0f); };
    // The levels glide at a fifth of the normal ramp speed, since sudden gain changes are heard as
    // clicks.
    voiceRampTo(level1, mixLevel(voiceLevelLaw(e.osc1Level, env3Values[7])), levelSmoothing, firstTick, kVoiceLevelSnap);
    voiceRampTo(level2, mixLevel(voiceLevelLaw(e.osc2Level, env3Values[8])), levelSmoothing, firstTick, kVoiceLevelSnap);
    voiceRampTo(levelRing, mixLevel(voiceLevelLaw(e.ringLevel, env3Values[9]) + 2.0f * bus[10]), levelSmoothing, firstTick,
                kVoiceLevelSnap);
    voiceRampTo(levelSub, e.subLevel, levelSmoothing, firstTick, kVoiceLevelSnap);
    // 15. Drive, width, filter settings.
    voiceFollow(drive, e.driveAmount, k);
    voiceSnap(drive, e.driveAmount);
    voiceFollow(driveBias, e.driveBias, k);
    voiceSnap(driveBias, e.driveBias);
    voiceFollow(width, e.width, k);
    voiceFollow(cutoff, e.cutoff, k);
    voiceFollow(envAmount, e.envAmount, k);
    voiceFollow(keytrack, e.keytrack, k);
    voiceFollow(modWheelCutoff, e.modWheel * kVoiceLn2000 * e.modWheelRoute.cutoff, k);
    voiceFollow(aftertouchCutoff, pressure * kVoiceLn2000 * e.aftertouchRoute.cutoff, k);
    // 16. Filter coefficients.
    const float exponent = velocityDb * (e.velocityRoutes[0].cutoff + e.velocityRoutes[1].cutoff) + env1.value * envAmount +
                           pitch * keytrack + cutoff + bus[6] + modWheelCutoff + aftertouchCutoff;
    const float w = AnaloguePoly::tableExp(exponent);
    damping = e.damping;
    inputGain = (e.gainTerm - damping) * 0.5f;
    resonatorCeiling = 1.95f - 0.95f * damping;
    // Close to 2 sin(w / 2), the tuning of this kind of filter, without the sine. At w = 1.5 the
    // cubic gives 1.5 - 0.1485 = 1.3515, which is why the constant joins without a step.
    const float gTarget = std::min(w <= 1.5f ? w - 0.044f * w * w * w : 1.3515f, resonatorCeiling);
    // The ceiling drops as damping rises. The running value has to be lowered at once, because the
    // ramp would stay above the new ceiling until it arrived.
    resonator.current = std::min(resonator.current, resonatorCeiling);
    const float x = w * e.poleScale;
    // Maps frequency to a one-pole coefficient. The curves meet at x = 0.4, where both give about
    // 0.862, and the line reaches the cap of 1 near x = 1.03.
    const float cTarget = std::min(1.0f, x <= 0.4f ? x * ((x * x - x) * 17.2f + DspMath::kTwoPi) : (x - 0.4f) * 0.22f + 0.862f);
    voiceRampTo(resonator, gTarget, k, firstTick, 0.0f);
    voiceRampTo(pole, cTarget, k, firstTick, 0.0f);
    voiceFollow(slope, e.slope, k);
    // Kept just under 4 so that slopeWhole + 1 is a valid tap. A slope of 2.25 gives tap 2 and a
    // fraction of 0.25.
    const float clampedSlope = std::clamp(slope, 0.0f, 3.999999f);
    slopeWhole = std::min(static_cast<int>(clampedSlope), 3);
    slopeFraction = clampedSlope - static_cast<float>(slopeWhole);
    // 17. Amplifier, pan and amp shape.
    voiceFollow(ampLevel, velocityLevel(), k);
    // Deep modulation can push the gain below zero, where it would invert the signal, so it stops
    // at silence.
    const float ampTarget = ampLevel * std::max(bus[11], 0.0f) * env2.value;
    amp.target = ampTarget;
    if (ampTarget >= kVoiceSnap) {
        amp.step = (ampTarget - amp.current) * k;
        if (std::fabs(amp.step) < 1e-8f) {
            amp.current = ampTarget;
            amp.step = 0.0f;
        }
    } else {
        // Below the snap level the gain is set to exact zero, which ends the tail cleanly.
        amp.current = amp.step = 0.0f;
    }
    voiceRampTo(pan, panTarget, k, firstTick, 1e-8f);
    voiceFollow(ampShape, e.ampShape, 0.3f * k);
    voiceSnap(ampShape, e.ampShape);
    // With 2.0833, which is 25 / 12, the cubic z - a * z^3 has zero slope at the clipper's limit
    // of 0.4, so the clip has no corner. Above half the control, the cubic part shrinks away.
    shapeA = ampShape <= 0.5f ? 2.0833333f : (2.0f - 2.0f * ampShape) * 2.0833333f;
    // Cancels the shaper's offset at rest: silence gives z = -0.1, and 0.1 - 0.001a + 0.001a - 0.1
    // = 0.
    shapeBias = 0.1f - 0.001f * shapeA;
    shapeAmount = ampShape;
    // 18. Osc 2's start phase.
    if (firstTick) {
        osc2.setPhase(e.osc2StartPhase);
        firstTick = false;
    }
}

// ---- Audio ----

void AnaloguePolyVoice::renderSample(float* left, float* right)
{
    // Produces one sample and adds it to both outputs, so voices can share a buffer. Step sizes
    // come from the last tick().
    const AnaloguePoly& e = *engine;
    const float sr = e.rate;
    const float noise = randomUnipolar() - 0.5f;
    // 2. Equaliser frequency, gain and drive.
    const float u = std::clamp(eqFrequencyOffset + e.values[AnaloguePoly::kVoiceEQFreq], 0.0f, 1.0f);
    // The control moves in equal ratios: 0.5 gives 25 * sqrt(400) = 500 Hz.
    const float hz = kVoiceEqLowHz * std::exp(u * kVoiceEqSpan);
    const float follow = kVoiceEqSmoothingHz * e.inverseRate;
    onePoleStep(eqFrequency, follow, hz);
    const float kt = e.values[AnaloguePoly::kVoiceEQKeytrack];
    // Full key tracking scales the frequency by osc 2's increment, with 0.002 as the neutral
    // point. The upper bound stays under half the sample rate, where the filter design would break
    // down.
    const float f = std::clamp(eqFrequency * ((1.0f - kt) + (inc2 / 0.002f) * kt), kVoiceEqLowHz,
                               std::min(kVoiceEqHighHz, 0.45f * sr));
    eqGain += (eqGainTarget - eqGain) * follow;
    onePoleStep(eqDriveState, kVoiceEqDriveFollow, e.eqDrive);
    const bool audioRate = std::fabs(e.values[AnaloguePoly::kMod1Depth] - 0.5f) > 0.005f && e.modSource >= 3;
    const bool pitchTarget = audioRate && (e.modDest == 1 || e.modDest == 4 || e.modDest == 5);
    if (pitchTarget) {
        onePoleStep(eqFrequencyUsed, kVoiceEqFollow, f);
        voiceSnap(eqFrequencyUsed, f);
    } else {
        eqFrequencyUsed = f;
    }
    // 3. Equaliser coefficients, ramped over eight samples.
    if (firstSample || eqStepsDone >= kVoiceEqRampSteps) {
        const float w0 = DspMath::kTwoPi * eqFrequencyUsed * e.inverseRate;
        // The design takes the square root of the linear gain, as its peak is the square of this
        // value: a gain of 4 needs 2.
        const float a = std::sqrt(std::max(eqGain, 1e-6f));
        BiquadDesign::peaking(std::cos(w0), BiquadDesign::alphaOf(std::sin(w0), kVoiceEqQ), a)
            .dividedByA0()
            .copyTo(eqTarget);
        for (int i = 0; i < 5; ++i) {
            if (firstSample)
                eqCurrent[i] = eqTarget[i];
            eqStep[i] = (eqTarget[i] - eqCurrent[i]) / static_cast<float>(kVoiceEqRampSteps);
        }
        eqStepsDone = 0;
        firstSample = false;
    }
    for (int i = 0; i < 5; ++i)
        eqCurrent[i] += eqStep[i];
    ++eqStepsDone;
    resonator.advance();
    pole.advance();
    float g = resonator.current;
    float c = pole.current;
    // 4. Audio-rate modulation.
    float d1[QuadShapeOscillator::kCores];
    // Local copies, because modulation multiplies them; changing inc1 itself would pile up from
    // sample to sample.
    for (int i = 0; i < QuadShapeOscillator::kCores; ++i)
        d1[i] = inc1[i];
    float d2 = inc2;
    if (audioRate) {
        const float s = e.modSource == 3 ? osc1Previous : osc2Previous;
        // Adds two neighbouring samples to damp the highest frequencies of the modulator. It has
        // to use past samples, since this one's oscillators haven't run yet.
        const float x = (fmPrevious + s) * fmDepth;
        fmPrevious = s;
        const float m = AnaloguePoly::tableExp(x);
        switch (e.modDest) {
        case 1:
        case 4:
            for (float& d : d1)
                d = std::min(kVoiceMaxIncrement, d * m);
            if (e.modDest == 1)
                d2 = std::min(kVoiceMaxIncrement, d2 * m);
            break;
        case 5: d2 = std::min(kVoiceMaxIncrement, d2 * m); break;
        case 2: {
            const float shape = std::clamp(x + osc1ShapeRaw, kVoiceShapeLow, kVoiceShapeHigh);
            osc1.shape.set(shape);
            quad.shape.set(shape);
            break;
        }
        case 6:
            // The product can pass the limits that tick() applied, so they are applied again.
            g = std::min(g * m, resonatorCeiling);
            c = std::min(c * m, 1.0f);
            break;
        default: break;
        }
    }
    // 5. Oscillators.
    float wrap = -1.0f;
    // The core reports its wrap through the pointer; -1 stands for none, and that is also what osc
    // 2 gets while sync is off.
    const float o1 = quadOn ? quad.next(d1, &wrap) : osc1.next(d1[0], &wrap);
    float ignored = 0.0f;
    // Half the increment puts the sub an octave below osc 1, including its audio-rate modulation.
    const float os = sub.next(d1[0] * 0.5f, &ignored);
    const float o2 = osc2.next(e.sync, d2, noise, e.sync ? wrap : -1.0f, d1[0]);
    osc1Previous = o1;
    // 6. Mixer levels.
    level1.advance();
    level2.advance();
    levelSub.advance();
    levelRing.advance();
    // 7. Osc 2 equaliser and its DC.
    const float t = o2 - eqCurrent[3] * eqS1 - eqCurrent[4] * eqS2;
    const float eq = eqCurrent[0] * t + eqCurrent[1] * eqS1 + eqCurrent[2] * eqS2;
    eqS2 = eqS1;
    eqS1 = t;
    const float dcRate = kVoiceDcHz * e.inverseRate;
    // Subtracting a slow average removes DC, which would otherwise push the clipper off centre.
    const float k = eq - eqDc;
    eqDc += dcRate * k;
    // 8. Drive clip with two-point averaging.
    const float driven = (voiceKnee(eqClipGain * (eqClipPrevious + k) * 0.5f) + voiceKnee(eqClipGain * k)) * 0.5f / 1.5f;
    eqClipPrevious = k;
    osc2Previous = driven;
    // 9. Mix and ring.
    const float m = levelSub.current * os + (level2.current + levelRing.current * o1) * driven + level1.current * o1;
    // 10. Mixer drive.
    mixSmooth += (m + 1e-8f - mixSmooth) * kVoiceMixSmoothingHz * e.inverseRate;
    // The squared term treats the two half-waves differently and so adds even harmonics. At zero
    // drive the clipper receives silence.
    const float dt = ((mixSmooth * mixSmooth + driveBias * mixSmooth) * 10.0f + mixSmooth) * drive;
    const float q = mixClipper.process(dt, kVoiceMixerLimit);
    const float in = (m + q - driveBias * mixSmooth) * kVoiceFilterInput;
    // 11. Variable-slope low-pass.
    onePoleStep(p1, c, in);
    onePoleStep(p2, c, p1);
    onePoleStep(p3, c, p2);
    onePoleStep(p4, c, p3);
    const float poles[5] = {in, p1, p2, p3, p4};
    // Blends two neighbouring taps. Slope 2.25 takes 75 % of the second pole and 25 % of the
    // third; slope 0 passes the input unfiltered.
    const float o = poles[slopeWhole] + (poles[slopeWhole + 1] - poles[slopeWhole]) * slopeFraction;
    const float x = o + noise * kVoiceNoiseFloor;
    // 12. Saturating resonator, two passes.
    const float r = damping;
    const float ux = inputGain * x;
    // Two passes per sample at the same input halve the step the loop has to cover. Saturating the
    // band signal holds it to about 0.67, so strong resonance can't grow without end.
    const float t1 = voiceSaturate(((ux - r * band) - low) * g + band);
    const float l1 = g * t1 + low;
    const float t2 = voiceSaturate(((ux - r * t1) - l1) * g + t1);
    band = t2;
    low = g * t2 + l1;
    // 13. Amplifier.
    amp.advance();
    const float fa = (x + band) * kVoiceAmpGain * amp.current;
    // 14. Shaping and DC.
    shapeLow += (fa + 1e-8f - shapeLow) * kVoiceShapeSmoothingHz * e.inverseRate;
    // The small offset makes the clipping lopsided; shapeBias removes its resting level again.
    const float z = shapeClipper.process(5.0f * shapeLow - 0.1f, kVoiceShaperLimit);
    // Adds the difference between shaped and unshaped signal, so an amount of 0 leaves the
    // amplifier's output as it was.
    const float out = fa + ((shapeBias - shapeA * z * z * z + z) - shapeLow) * shapeAmount - outputDc;
    outputDc += dcRate * out;
    // 15. Pan and doubler.
    pan.current = std::clamp(pan.current + pan.step, 0.0f, 1.0f);
    const float p = pan.current;
    float d = (1.0f - p) * out;
    float* ring = doublerSlot >= 0 ? engine->doublerRing(doublerSlot) : nullptr;
    if (ring != nullptr) {
        const int length = engine->doublerLength;
        const float span = static_cast<float>(length);
        ring[writeIndex] = out;
        // Copies the last sample in front of the ring, where read() looks for its left neighbour
        // at index 0. It follows the write because that may have been to the last slot.
        ring[-1] = ring[length - 1];
        writeIndex = (writeIndex + 1) % length;
        const auto advance = [&](float& position) {
            position += readRate;
            if (position >= span)
                position -= span;
            // Catches NaN and positions that one wrap didn't bring back, before they become an
            // index.
            if (!(position >= 0.0f && position < span))
                position = 0.0f;
        };
        const auto read = [&](float position) {
            const int i = std::clamp(static_cast<int>(position), 0, length - 1);
            const float frac = position - static_cast<float>(i);
            return ring[i - 1] * (1.0f - frac) + ring[i] * frac;
        };
        // Both positions lie in [0, span): one wrap at most.
        float dist = static_cast<float>(writeIndex) - read1;
        // How far the reader trails the writer, measured around the ring.
        if (dist < 0.0f)
            dist += span;
        // A read rate other than 1 detunes the copy but also shifts its lag. Once the lag reaches
        // the limit, a second reader starts half the limit closer to the writer and fades in while
        // both keep moving.
        if (!crossfading && dist < limit) {
            advance(read1);
            d = (1.0f - p) * read(read1);
        } else {
            if (!crossfading) {
                crossfading = true;
                read2 = read1 + jump;
                if (read2 >= span)
                    read2 -= span;
                fade = 0.0f;
            }
            advance(read1);
            advance(read2);
            d = (1.0f - p) * (fade * read(read2) + (1.0f - fade) * read(read1));
            fade += fadeStep;
            if (fade >= 1.0f) {
                // The second reader takes over as the main one, and the next crossfade starts from
                // there.
                read1 = read2;
                crossfading = false;
            }
        }
    }
    // 16. Stereo output.
    const float mid = (d + out * p) * 0.5f;
    // With width 1 the left output gets out * p and the right one gets d; with width 0 both get
    // the same mid signal.
    const float side = (out * p - d) * 0.5f * width;
    *left += mid + side;
    *right += mid - side;
    header->lastLeft = mid + side;
    header->lastRight = mid - side;
}

// Passes a delay of zero, so the request is carried out now and can't queue itself again.
void AnaloguePolyVoice::runRetrigger()
{
    const Z5MidiEvent message = retriggerMessage;
    retriggerDelay = 0;
    retrigger(message, 0, retriggerRestart);
}

// Adds n samples to the buffers and returns false when the voice has died away.
bool AnaloguePolyVoice::render(float* left, float* right, std::int64_t n)
{
    std::int64_t from = 0;
    // A delay of 100 with blocks of 64 skips the first block and starts at sample 36 of the
    // second.
    if (startDelay >= n) {
        startDelay -= static_cast<std::int32_t>(n);
        return true;
    }
    if (startDelay > 0) {
        from = startDelay;
        header->lastLeft = header->lastRight = 0.0f;
        startDelay = 0;
    }
    const AnaloguePoly& e = *engine;
    voiceSnap(osc1Pitch, e.osc1Pitch);
    voiceSnap(osc2Pitch, e.osc2Pitch);
    voiceSnap(pitch, targetPitch);
    if (std::fabs(bendState) < kVoiceSnap)
        bendState = 0.0f;
    if (header->state > kReleased) {
        // A changed sustain level reaches held notes here. An attack is left alone: with its
        // target below the threshold, it would not reach its end.
        if (!env1.attacking())
            env1.target = e.env1Sustain;
        if (!env2.attacking())
            env2.target = e.env2Sustain;
    }
    lfoGain = std::min(1.0f, pressure * e.aftertouchRoute.lfo1Depth + e.modWheel * e.modWheelRoute.lfo1Depth + lfo1Depth);
    for (std::int64_t i = from; i < n; ++i) {
        // Ticks depend on the voice's own count and not on the block, so block size doesn't alter
        // their spacing.
        if (--tickCountdown <= 0) {
            tick();
            tickCountdown = samplesPerTick;
        }
        renderSample(left + i, right + i);
        // Runs after the current sample. As setupNote() resets the tick count, the new note is
        // heard from the next one.
        if (retriggerDelay > 0 && --retriggerDelay == 0)
            runRetrigger();
    }
    // A voice in its attack counts as full level, although it may still be quiet.
    header->stealLevel = env2.attacking() ? 1.0f : env2.value;
    header->level = env2.value + static_cast<float>(header->state) + static_cast<float>(header->id);
    if (inc1[0] + inc2 < kVoiceSnap) {
        // Static because the envelope keeps a pointer to it after this call returns.
        static const float kFixed = kVoiceFixedRelease;
        env2.coefficient = &kFixed;
        header->stealLevel = 0.0f;
        header->level = static_cast<float>(header->state) + static_cast<float>(header->id);
    }
    // The DC average is included so that the voice isn't cut off while an audible offset is still
    // draining. A held note with zero sustain ends here too.
    if (env2.value + std::fabs(outputDc) < kSilence) {
        // Leaves the final pitch with the engine as a glide source.
        engine->glideSource = pitch;
        return false;
    }
    return true;
}

} // namespace Ysk::Z5M
