// The OB synth's voice: start, retrigger and glide, the calibration offsets, drift, the control
// refresh every 64 samples and the per-sample modulation sums, oscillators, filter and pan.
#include "dsp/instruments/obsynth/OBSynth.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/obsynth/OBSynthTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ysk::Z5M {

namespace {

using Vudarar::Dsp::Float4;

// Indexed by the low three bits of note.zero in begin(). The unit is 48 semitones, like the other
// pitch sums, so at a detune of 1 the second entry shifts by 0.0141667 * 48 = 0.68 semitones,
// while the first stays on pitch.
constexpr float kOBUnisonOffsets[8] = {0.0f, 0.0141667f, -0.0125f, -0.0166667f, 0.0114583f, -0.00791667f,
                                       0.0147917f, -0.015625f};
// Looked up as division - 1 for tempo-synced envelopes. An entry is divided into the beat length,
// so division 1 (1/8) lasts eight beats, division 11 (1.0) one beat and division 17 (4.0) a
// quarter of a beat.
constexpr double kOBEnvStepsPerBeat[17] = {1.0 / 8, 1.0 / 7, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 3.0 / 8, 1.0 / 2, 2.0 / 3,
                                           3.0 / 4, 1.0,     4.0 / 3, 3.0 / 2, 2.0,     8.0 / 3, 3.0,     4.0};
constexpr float kOBStartDetune = 0.0005f;
constexpr float kOBStartPhase = 0.8f;
constexpr float kOBDriftRate = 2.91f;
constexpr float kOBDriftBase = 0.1f, kOBDriftSpread = 0.025f;
constexpr float kOBDriftB = 0.15f, kOBDriftC = 0.2f, kOBDriftD = 10.0f;
constexpr float kOBDriftX = 0.05757f, kOBDriftY = 0.06028f;
constexpr float kOBSmoothingHz = 1000.0f;
// The scale is 1 / 1.01, so a fourth power of 1 plus the floor gives a speed of 1, and a
// difference of 0 still leaves about 0.0099 so that the glide to the target goes on.
constexpr float kOBFilterSpeedFloor = 0.01f, kOBFilterSpeedScale = 0.990099f;
constexpr float kOBSnap = 0.000001f;
constexpr float kOBWheelKeep = 0.8f;
constexpr float kOBPulseScale = 0.95f, kOBPulseMax = 0.95f, kOBPulseCalibration = 1.05f;
// The key at which cutoff tracking adds nothing, about 39.49. Key 60 gives (60 - 39.49) / 107.59 =
// 0.19 of the cutoff range at full tracking, before bend and glide.
constexpr float kOBCutoffKeyOffset = 27.48682f + 12.0f;
constexpr float kOBCutoffKeySpan = 107.58942f;
constexpr float kOBMinCutoff = 40.0f, kOBMaxCutoff = 20000.0f;
constexpr float kOBNoiseResonance = 0.0001f;
constexpr float kOBInputGuard = 1e-24f;
constexpr float kOBMinEnvelopeSeconds = 0.001f;
constexpr float kOBMinPanRampSeconds = 0.001f;
constexpr float kOBPitchOctaves = 4.0f; // pitch sums are in units of 48 semitones
enum OBVoiceWork { kOBVoiceLfo = 0, kOBEnv1 = 3, kOBEnv2 = 4, kOBEnv3 = 5, kOBNoise = 6 };

// The per-voice offsets: fixed values in -0.936..0.974, a few of them pinned, the rest from a
// fixed sequence that spreads positive and negative values over every row.
struct OBCalibrationTable {
    OBCalibrationTable()
    {
        // The fixed seed makes the table the same on every run, so a given calibration index keeps
        // its character between sessions.
        std::uint32_t state = 0x5EEDu;
        for (auto& row : values)
            for (float& v : row) {
                // Relies on unsigned 32-bit wraparound. The shift below keeps the top 24 bits,
                // which a float holds exactly, so the fraction stays under 1 and v under 0.974.
                state = state * 1664525u + 1013904223u;
                v = -0.936f + 1.91f * static_cast<float>(state >> 8) / 16777216.0f;
            }
        // The pinned values replace the first four columns of the rows used for pitch (0), pan (1)
        // and cutoff (4). They must be written after the sequence has filled the table, or it
        // would overwrite them.
        const float row0[4] = {-0.111f, -0.31f, 0.714f, 0.114f};
        const float row1[4] = {-0.2f, 0.1f, -0.249f, -0.075f};
        const float row4[4] = {0.38f, 0.07f, -0.088f, -0.416f};
        for (int i = 0; i < 4; ++i) {
            values[0][i] = row0[i];
            values[1][i] = row1[i];
            values[4][i] = row4[i];
        }
    }
    float values[OBSynth::kCalibrationRows][OBSynth::kCalibrationColumns];
};

const OBCalibrationTable kOBCalibration;

inline float obClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float obBipolar(float v) { return 2.0f * v - 1.0f; }

} // namespace

// The row picks the quantity being offset and the column the voice. Both must lie inside the
// table's dimensions. Callers multiply the result by an amount such as pitchCal, so an amount of 0
// removes the offset.
float OBSynth::calibration(int row, int column) { return kOBCalibration.values[row][column]; }

namespace {

// The response of a velocity parameter: 1 at full velocity for a positive amount, at zero
// velocity for a negative one.
inline float obVelocityResponse(float velocity, float value)
{
    // A value of 0.5 gives d = 0 and a constant 1. With d = 0.5 and velocity 0.5 the result is 1 +
    // 0.5 * -0.5 = 0.75; with d = -1 it is 1 - velocity.
    const float d = obBipolar(value);
    return d >= 0.0f ? 1.0f + d * (velocity - 1.0f) : 1.0f + d * velocity;
}

} // namespace

// The part shared by startNote() and retrigger(). It has to run first in both, because glide, pan,
// velocity factors and frequency targets are derived from the key, velocity and f0 set here.
void OBSynth::Voice::begin(const Z5MidiEvent& note)
{
    OBSynth& o = *owner;
    key = note.data1 & 0x7F;
    velocity = static_cast<float>(note.data2 & 0x7F) / 127.0f;
    keyPosition = static_cast<float>(key) / 127.0f;
    pressure = 0.0f;
    // Marks this key as the newest. At the end of render() only voices with this key store the
    // position from which the next glide starts.
    o.lastNote = key;
    unisonOffset = kOBUnisonOffsets[note.zero & 7];
    // Key 69 gives 440 Hz, moved by a random amount scaled to 0.0005 semitones, so voices on the
    // same key do not have exactly the same frequency.
    f0 = 440.0f * std::exp2((static_cast<float>(key) - 69.0f + kOBStartDetune * randomBipolar()) / 12.0f);
}

void OBSynth::Voice::setLfoIncrement(float rateHz)
{
    const OBSynth& o = *owner;
    const float scale = calibration(6, calibrationIndex) * o.lfoCal + 1.0f;
    // Twice the cycles per rendered sample, capped at 1, which is half a cycle per sample. At
    // 96000 rendered samples per second, 4.8 Hz without calibration gives 0.0001.
    lfo.increment = 2.0f * std::min(rateHz * scale / (o.rate * static_cast<float>(o.oversampling)), 0.5f);
}

// Draws the next spread position and either jumps to it or ramps there from panCurrent. With a
// spread parameter of 0 the target is 0.5, the centre, whatever position is drawn.
void OBSynth::Voice::takeSpreadPosition(std::int64_t rampSamples)
{
    OBSynth& o = *owner;
    spreadPosition = o.nextPanSpreadPosition();
    panTarget = (o.p(kPanSpread) * spreadPosition + 1.0f) * 0.5f;
    if (rampSamples <= 0) {
        panCurrent = panTarget;
        panIncrement = 0.0f;
        panRemaining = 0;
    } else {
        panRemaining = rampSamples;
        panIncrement = (panTarget - panCurrent) / static_cast<float>(rampSamples);
    }
    // Kept in the synth rather than the voice, so that the next voice to start can begin its pan
    // ramp where this one is heading.
    o.lastSpreadTarget = panTarget;
}

void OBSynth::Voice::computeKeyPan()
{
    const OBSynth& o = *owner;
    keyPan = static_cast<float>(key - 64) * obBipolar(o.p(kKeyTrackVoicePan)) / 127.0f +
             calibration(1, calibrationIndex) * o.panCal;
}

void OBSynth::Voice::computeLevelFactors()
{
    const OBSynth& o = *owner;
    for (int j = 0; j < 4; ++j) {
        const float x = (2.0f * keyPosition - 1.0f) * obBipolar(o.p(kKeyTrackLevelFirst + j));
        // The curve is 1 at x = 0, 0.5 at x = -1 and 2 at x = 1. Cubed below, that makes the key
        // tracking range from 1/8 to 8 times the level, with no change in the middle.
        const float k = 1.0f + x * (x + 3.0f) / 4.0f;
        levelFactor[j] = k * k * k * obVelocityResponse(velocity, o.p(kVelocityLevelFirst + j));
    }
}

void OBSynth::Voice::computeFilterFactors()
{
    const OBSynth& o = *owner;
    resonanceKeyTrack = (2.0f * keyPosition - 1.0f) * obBipolar(o.p(kKeyTrackResonance));
    cutoffVelocity = obVelocityResponse(velocity, o.p(kVelocityCutoff));
    resonanceVelocity = obVelocityResponse(velocity, o.p(kVelocityResonance));
}

// Decides whether the note slides and sets the slide's start. The hint counts in mode 1 only. The
// fields are cleared before the early returns, so a voice without a glide has a ratio of 1 and an
// offset of 0.
void OBSynth::Voice::setUpGlide(bool hint)
{
    OBSynth& o = *owner;
    bool on = false;
    switch (o.glideMode) {
    case 1:
        on = hint;
        break;
    case 2:
        on = o.getSamplesSinceNoteOn() > o.glideThreshold;
        break;
    case 3:
        on = o.wasVoiceStolen();
        break;
    default:
        break;
    }
    glideRatio = 1.0f;
    glideOffset = 0.0f;
    glideRemaining = 0;
    glideLength = 0;
    glideRatioStep = 0.0f;
    glideStartOffset = 0.0f;
    // A stored frequency of 0 offers no pitch to slide from; it would make the ratio 0 and start
    // the note at 0 Hz.
    if (!on || o.lastGlideFrequency == 0.0f)
        return;
    // Either a constant distance, so that each slide takes the same time, or the number of whole
    // semitones to cover. A distance below one semitone truncates to 0 and the note starts without
    // a glide.
    const float distance = o.fixedTimeGlide ? kFixedGlideDistance
                                            : std::fabs(std::trunc(static_cast<float>(key) - o.lastGlidePitch));
    const double samples = (1.0 + calibration(5, calibrationIndex) * o.glideCal) * o.glideTime *
                           kGlideSecondsPerSemitone * distance * o.rate * o.oversampling;
    // Clamped before the cast because converting a double outside the integer's range is
    // undefined; 1e9 fits in 32 bits.
    const auto n = static_cast<std::int32_t>(std::clamp(samples, 0.0, 1.0e9));
    if (n <= 0)
        return;
    // Pitch and cutoff slide separately: the ratio scales the oscillators, the offset in semitones
    // moves the cutoff tracking. From 220 Hz to 440 Hz over 1000 samples the ratio starts at 0.5
    // with a step of 0.0005, and the offset starts at -12.
    glideRatio = o.lastGlideFrequency / f0;
    glideRatioStep = (1.0f - glideRatio) / static_cast<float>(n);
    glideStartOffset = o.lastGlidePitch - static_cast<float>(key);
    glideOffset = glideStartOffset;
    glideRemaining = n;
    glideLength = n;
}

// Builds the segment times for this note and hands them over. With start set the envelope is
// triggered; otherwise a running envelope only gets new parameters, which is how render() applies
// edits to sounding notes.
void OBSynth::Voice::setUpEnvelope(int e, bool start)
{
    const OBSynth& o = *owner;
    const EnvelopeSettings& s = o.envelope[e];
    const float c = o.envCal;
    const int col = calibrationIndex;
    SegmentEnvelope::Record r;
    r.mode = s.mode;
    r.division = static_cast<std::uint32_t>(s.division);
    // The key term runs from +1 at key 0 to -1 at key 127, and the velocity term is 0 at full
    // velocity. The sum can go negative, hence the floor of 1 ms.
    const float attack = std::max(kOBMinEnvelopeSeconds, s.attack + o.keyEnvTime[0][e] * (1.0f - 2.0f * keyPosition) +
                                                             o.velocityEnvTime[0][e] * (1.0f - velocity));
    const float decay = std::max(kOBMinEnvelopeSeconds, s.decay + o.keyEnvTime[1][e] * (1.0f - 2.0f * keyPosition) +
                                                            o.velocityEnvTime[1][e] * (1.0f - velocity));
    // The first envelope, which shapes the amplitude, never has a delay.
    r.delay = e >= 1 ? s.delay * (1.0f + calibration(6 + e, col) * c) : 0.0f;
    r.attack = attack * (1.0f + calibration(10 + e, col) * c);
    r.decay = decay * (1.0f + calibration(12 + e, col) * c);
    r.sustain = s.sustain * (1.0f + calibration(15 + e, col) * c);
    r.release = s.release * (1.0f + calibration(18 + e, col) * c);
    r.timeFactor = 1.0f;
    if (s.mode != SegmentEnvelope::kDadsr && s.division > 0) {
        // Scales the whole envelope to a note length while keeping the proportions of its
        // segments. At 120 beats per minute division 11 asks for 0.5 s; if delay, attack, decay
        // and release add up to 2 s, the factor is 0.25. Sustain is a level and stays out of the
        // sum.
        const double secondsPerBeat = o.snapshot.samplesPerBeat / o.rate;
        const double span = static_cast<double>(r.release) + r.decay + r.attack + r.delay;
        const double factor = secondsPerBeat / kOBEnvStepsPerBeat[std::min(s.division, 17) - 1] / span;
        // A tempo that yields zero, infinity or NaN leaves the factor at 1, so the times are used
        // as set.
        if (std::isfinite(factor) && factor > 0.0)
            r.timeFactor = static_cast<float>(factor);
    }
    SegmentEnvelope& env = envelopes[e];
    env.model = s.model;
    const float rendered = o.rate * static_cast<float>(o.oversampling);
    if (start)
        env.trigger(r, rendered);
    else
        env.setParameters(r, rendered);
}

void OBSynth::Voice::setUpLfo()
{
    OBSynth& o = *owner;
    lfo.setDirection(o.stepOf(kVoiceLfoDirection, o.p(kVoiceLfoDirection)));
    lfo.setShape(static_cast<std::uint32_t>(std::clamp(o.stepOf(kVoiceLfoShape, o.p(kVoiceLfoShape)), 0, 7)));
    lfo.oneShot = o.p(kVoiceLfoOneShot) >= 0.5f ? 1 : 0;
    lfo.depth = o.voiceLfoDepth();
    const double hz = o.rateFromParameters(kVoiceLfoSpeed, kModWheelVoiceLfoSpeed, kVoiceLfoSync);
    // A rate that is not finite or not positive becomes 0, so a bad tempo cannot put NaN into the
    // LFO's increment.
    setLfoIncrement(std::isfinite(hz) && hz > 0.0 ? static_cast<float>(hz) : 0.0f);
    for (int k = 0; k < VoiceLfo::kMaxSteps; ++k)
        lfo.steps[k] = static_cast<float>(o.stepOf(kVoiceLfoStepFirst + k, o.p(kVoiceLfoStepFirst + k))) / 48.0f + 0.5f;
    lfo.stepCount = static_cast<float>(o.stepOf(kVoiceLfoSteps, o.p(kVoiceLfoSteps)));
    lfo.restart(o.voiceLfoDelaySamples(), o.voiceLfoRampSamples());
}

// Derives level, filter and frequency targets from the synth's current settings and this note's
// factors, then either jumps to them or flags them for the smoothing in render(). The factors must
// therefore be computed first. jumpAll includes the frequencies.
void OBSynth::Voice::computeTargets(bool jumpAll, bool jumpFrequency)
{
    const OBSynth& o = *owner;
    for (int j = 0; j < 4; ++j)
        levelTarget[j] = o.mixer[j] * levelFactor[j];
    const float scale[4] = {cutoffVelocity, resonanceVelocity, 1.0f, 1.0f};
    const float add[4] = {0.0f, resonanceKeyTrack, 0.0f, 0.0f};
    for (int j = 0; j < 4; ++j) {
        const float base = o.filterBase[j];
        // Uses the target from the previous call, so it must come before the target is
        // overwritten. The larger the distance to the new base, the faster the approach: a
        // distance of 1 gives speed 1, while 0 gives about 0.01.
        const float d = filterTarget[j] - base;
        filterSpeed[j] = (d * d * d * d + kOBFilterSpeedFloor) * kOBFilterSpeedScale;
        filterTarget[j] = obClamp01(base * scale[j] + add[j]);
    }
    const float inverse = 1.0f / (o.rate * static_cast<float>(o.oversampling));
    // An oscillator that the bend mode leaves out uses the plain duration of a rendered sample
    // instead of pitchTimeStep. Multiplying hertz by that duration gives cycles per sample.
    const float s1 = o.bendMode != kBendOsc2 ? o.pitchTimeStep : inverse;
    const float s2 = o.bendMode != kBendOsc1 ? o.pitchTimeStep : inverse;
    const float follow = o.p(kOsc2KeyboardFollow);
    frequencyTarget[0] = o.oscRatio[0] * f0 * s1;
    // A follow of 0 holds the second oscillator at kOsc2FixedHz on every key and 1 makes it track
    // f0; values between mix the two frequencies linearly.
    frequencyTarget[1] = o.oscRatio[1] * o.detuneRatio * ((1.0f - follow) * kOsc2FixedHz + follow * f0) * s2 *
                         o.osc2LowFactor;
    if (jumpAll) {
        std::copy(std::begin(levelTarget), std::end(levelTarget), std::begin(levelNow));
        std::copy(std::begin(filterTarget), std::end(filterTarget), std::begin(filterNow));
        levelMoving = filterMoving = false;
    } else {
        // The flags are only ever raised here. render() lowers them once the values equal their
        // targets, so a refresh in the middle of a move does not stop it.
        levelMoving = levelMoving || !std::equal(std::begin(levelNow), std::end(levelNow), std::begin(levelTarget));
        filterMoving =
            filterMoving || !std::equal(std::begin(filterNow), std::end(filterNow), std::begin(filterTarget));
    }
    if (jumpAll || jumpFrequency) {
        frequencyNow[0] = frequencyTarget[0];
        frequencyNow[1] = frequencyTarget[1];
        frequencyMoving = false;
    } else {
        frequencyMoving = frequencyMoving || frequencyNow[0] != frequencyTarget[0] || frequencyNow[1] != frequencyTarget[1];
    }
}

// Starts the voice from a clean state: oscillators, filter, drift, envelopes and LFO are all
// reset. The key-dependent factors come before computeTargets(), which multiplies them in and
// jumps to the result so that no ramp from the previous note is heard.
void OBSynth::Voice::startNote(const Z5MidiEvent& note)
{
    OBSynth& o = *owner;
    begin(note);
    setUpGlide(o.getHeldNotes().size() > 1);
    const float r = kOBStartPhase * o.uniformRandom();
    // The lanes are oscillator 1, oscillator 2, sub oscillator and an unused fourth. They share
    // one random phase, and only the second is shifted by calibration.
    bank.reset(Float4{r, r + calibration(2, calibrationIndex) * o.phaseCal, r, 0.0f});
    std::fill(std::begin(previous), std::end(previous), 0.0f);
    filter.reset();
    computeKeyPan();
    // Places the voice at the previous target first, so the ramp set up by the next call has a
    // defined start.
    panCurrent = panTarget = o.lastSpreadTarget;
    takeSpreadPosition(o.panSpreadTime);
    driftX = driftY = driftZ = 1.0f;
    // The random part gives each note its own drift speed, so voices that all start from the same
    // state of 1, 1, 1 move apart.
    driftStep = (kOBDriftBase + kOBDriftSpread * o.uniformRandom()) * kOBDriftRate /
                (o.rate * static_cast<float>(o.oversampling));
    for (int j = 0; j < 2; ++j)
        velocityPitch[j] = obBipolar(o.p(kVelocityOsc1Pitch + j)) * (velocity - 1.0f);
    computeLevelFactors();
    computeFilterFactors();
    for (int e = 0; e < kEnvelopes; ++e) {
        setUpEnvelope(e, true);
        envelopeDirty[e] = false;
    }
    setUpLfo();
    // Makes the distance measured in computeTargets() zero, so the filter speeds do not depend on
    // the targets left by the voice's last note.
    filterTarget[0] = o.filterBase[0];
    filterTarget[1] = o.filterBase[1];
    filterTarget[2] = o.filterBase[2];
    filterTarget[3] = o.filterBase[3];
    computeTargets(true, true);
    wheel = o.scaledWheel;
    // Makes the first rendered sample run the control refresh.
    controlCountdown = 1;
    stealLevel = 1.0f;
}

// Moves a sounding voice to a new key. Envelopes, oscillator phases, filter state and LFO carry
// on. The frequency jumps because glideRatio alone describes the slide; smoothing the frequency as
// well would slide it twice.
void OBSynth::Voice::retrigger(const Z5MidiEvent& note)
{
    OBSynth& o = *owner;
    begin(note);
    setUpGlide(true);
    const auto minimum = static_cast<std::int64_t>(kOBMinPanRampSeconds * o.rate * static_cast<float>(o.oversampling));
    // The ramp is at least 1 ms and at least one sample long, so takeSpreadPosition() never takes
    // its jump branch and the pan of a sounding voice does not click.
    takeSpreadPosition(std::max(o.panSpreadTime, std::max<std::int64_t>(minimum, 1)));
    computeTargets(false, true);
}

void OBSynth::Voice::release(const Z5MidiEvent&)
{
    for (SegmentEnvelope& env : envelopes)
        env.release();
}

// Shortens only the amplitude envelope, since it alone decides when render() reports the voice as
// finished.
void OBSynth::Voice::fastRelease()
{
    const OBSynth& o = *owner;
    envelopes[0].releaseOver(
        std::max<std::int64_t>(1, static_cast<std::int64_t>(kFastReleaseSeconds * o.rate * static_cast<float>(o.oversampling))));
}

// Adds the voice to left and right, so the caller supplies buffers that already hold valid
// samples. Returns false once the amplitude envelope has finished. The work buffers belong to the
// synth and are overwritten by each voice, so its voices must render one after another.
bool OBSynth::Voice::render(float* left, float* right, std::int64_t numFrames)
{
    OBSynth& o = *owner;
    const std::int64_t n = std::min<std::int64_t>(numFrames, static_cast<std::int64_t>(o.workCapacity));
    float* env1 = o.work[kOBEnv1].data();
    float* env2 = o.work[kOBEnv2].data();
    float* env3 = o.work[kOBEnv3].data();
    float* noise = o.work[kOBNoise].data();
    // Only read here: the global LFO's samples must be in place before a voice renders. The
    // voice's own LFO is advanced sample by sample in the loop.
    const float* globalLfo = o.work[kOBVoiceLfo].data();
    envelopes[0].render(env1, n);
    envelopes[1].render(env2, n);
    envelopes[2].render(env3, n);
    const float rendered = o.rate * static_cast<float>(o.oversampling);
    // The share of the remaining distance covered per sample, a time constant of 1 ms. At 96000
    // rendered samples per second it is about 0.0104.
    const float kappa = kOBSmoothingHz / rendered;
    const float filterEnv = obVelocityResponse(velocity, o.p(kVelocityFltEnvAmount)) * obBipolar(o.p(kFltEnvAmount));
    const float env3Amount = obVelocityResponse(velocity, o.p(kVelocityEnv3Amount)) * obBipolar(o.p(kEnv3Amount));
    float pwBase[2], pwCalibration[2];
    for (int j = 0; j < 2; ++j) {
        pwBase[j] = o.shape[j] >= 0.5f ? kOBPulseScale * o.pulseWidth[j] : 0.5f;
        // The calibration offset fades out at a width of 0 and is small at 1: the product is 0,
        // 0.275 and 0.05 for widths of 0, 0.5 and 1.
        pwCalibration[j] = (kOBPulseCalibration - o.pulseWidth[j]) * o.pulseWidth[j] *
                           calibration(3, calibrationIndex) * o.pwCal;
    }
    const float (&d)[kSources][kDestinations] = o.depth;
    const float modeBase = pressure * d[kFromPressure][kToFilterMode] +
                           obVelocityResponse(velocity, o.p(kVelocityFilterMode)) * o.p(kFltMode);
    const float bandPassFactor =
        pressure * d[kFromPressure][kToBandPass] + obVelocityResponse(velocity, o.p(kVelocityBandPass));
    const float globalFactor = 1.0f + pressure * o.p(kAftertouchGlobalLfo);
    const float voiceFactor = 1.0f + pressure * o.p(kAftertouchVoiceLfo);
    fillRandomBipolar(noise, static_cast<long>(n));
    const float detuneWheel = obBipolar(o.p(kModWheelUnisonDetune)) * o.wheelDetune;
    const bool sync = o.p(kOscSync) > 0.5f;
    const float subShape = o.p(kSubShape);
    const float pitchCalibration = calibration(0, calibrationIndex) * o.pitchCal;
    const float cutoffCalibration = calibration(4, calibrationIndex) * o.cutoffCal;
    const float stability = o.pitchStability;
    const float keyCutoff = o.keyTrackCutoff;
    const float gain = o.outputVolume * kVoiceOutputScale;
    float guard = kOBInputGuard;
    // What the last sample computed its curves from; a cutoff of -1 is never asked for.
    float madeCutoff = -1.0f, madeResonance = 0.0f, madeModel = 0.0f, madeFc = 0.0f;
    OBVoiceFilter::Coefficients made;
    // NaN differs from every number, so the first sample always computes its ratio; later samples
    // call exp2 only when the pitch sum has changed.
    float madePitch[2] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    float madeRatio[2] = {1.0f, 1.0f};
    float outLeft = 0.0f, outRight = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        const float e = env3[i] * env3Amount;
        wheel = kOBWheelKeep * wheel + (1.0f - kOBWheelKeep) * o.scaledWheel;
        // The countdown lives in the voice, so the refresh keeps its spacing across calls of any
        // length. The envelopes for this call are already rendered, so a changed envelope setting
        // is heard from the next call on.
        if (--controlCountdown <= 0) {
            controlCountdown = kControlPeriod;
            computeTargets(false, false);
            for (int k = 0; k < kEnvelopes; ++k)
                if (envelopeDirty[k]) {
                    envelopeDirty[k] = false;
                    setUpEnvelope(k, false);
                }
        }
        const float m = wheel;
        // The depth blends between an untouched LFO and one multiplied by envelope 3: at depth 0.5
        // and e = 0.2 the factor is 1 - 0.4 = 0.6.
        const float g = globalLfo[i] * globalFactor * (1.0f + (e - 1.0f) * d[kFromEnv3][kToGlobalLfo]);
        const float l = lfo.next() * voiceFactor;
        if (glideRemaining > 0) {
            // Computed from the samples left rather than accumulated, so rounding errors do not
            // build up. With a step of 0.0005 and 1000 samples left the ratio is 0.5; with 500
            // left it is 0.75.
            glideRatio = 1.0f - glideRatioStep * static_cast<float>(glideRemaining);
            glideOffset = static_cast<float>(glideRemaining) * (glideStartOffset / static_cast<float>(glideLength));
            --glideRemaining;
        } else {
            glideRatio = 1.0f;
            glideOffset = 0.0f;
        }
        // One Euler step of the Rössler system, whose chaotic orbit wanders without repeating. All
        // three changes are taken from the old state before any of it is updated.
        const float dx = driftStep * (-driftY - driftZ);
        const float dy = driftStep * (driftX + kOBDriftB * driftY);
        const float dz = driftStep * (kOBDriftC + driftZ * (driftX - kOBDriftD));
        driftX += dx;
        driftY += dy;
        driftZ += dz;
        const float detune = std::clamp(o.unisonDetune + detuneWheel * m, 0.0f, 2.0f) * unisonOffset;
        // Both oscillators are computed in one call and modulate each other, so the cross
        // modulation has to use the previous sample's outputs.
        const float o1 = previous[0], o2 = previous[1];
        const float p1 = e * d[kFromEnv3][kToOsc1Pitch] + l * d[kFromVoiceLfo][kToOsc1Pitch] +
                         g * d[kFromGlobalLfo][kToOsc1Pitch] + o2 * d[kFromCross][kToOsc1Pitch] + detune +
                         pitchCalibration + velocityPitch[0];
        const float p2 = e * d[kFromEnv3][kToOsc2Pitch] + l * d[kFromVoiceLfo][kToOsc2Pitch] +
                         g * d[kFromGlobalLfo][kToOsc2Pitch] + detune + pitchCalibration + velocityPitch[1];
        if (p1 != madePitch[0]) {
            madePitch[0] = p1;
            // A pitch sum of 0.25 is 12 semitones and gives a ratio of 2.
            madeRatio[0] = std::exp2(kOBPitchOctaves * p1);
        }
        if (p2 != madePitch[1]) {
            madePitch[1] = p2;
            madeRatio[1] = std::exp2(kOBPitchOctaves * p2);
        }
        const float pitch1 = madeRatio[0];
        const float pitch2 = madeRatio[1];
        if (frequencyMoving || levelMoving || filterMoving) {
            bool still = false;
            for (int j = 0; j < 4; ++j) {
                if (j < 2 && frequencyMoving) {
                    frequencyNow[j] += (frequencyTarget[j] - frequencyNow[j]) * kappa;
                    // The frequency threshold is relative because these values are cycles per
                    // sample and very small: 440 Hz at 96000 is about 0.0046. The snap makes the
                    // value exactly equal to its target, which the comparisons that clear the
                    // flags depend on.
                    if (std::fabs(frequencyTarget[j] - frequencyNow[j]) <= kOBSnap * std::fabs(frequencyTarget[j]))
                        frequencyNow[j] = frequencyTarget[j];
                }
                if (levelMoving) {
                    levelNow[j] += (levelTarget[j] - levelNow[j]) * kappa;
                    if (std::fabs(levelTarget[j] - levelNow[j]) <= kOBSnap)
                        levelNow[j] = levelTarget[j];
                }
                if (filterMoving) {
                    filterNow[j] += (filterTarget[j] - filterNow[j]) * filterSpeed[j] * kappa;
                    if (std::fabs(filterTarget[j] - filterNow[j]) <= kOBSnap)
                        filterNow[j] = filterTarget[j];
                }
            }
            frequencyMoving = frequencyNow[0] != frequencyTarget[0] || frequencyNow[1] != frequencyTarget[1];
            for (int j = 0; j < 4; ++j)
                still = still || levelNow[j] != levelTarget[j];
            levelMoving = still;
            still = false;
            for (int j = 0; j < 4; ++j)
                still = still || filterNow[j] != filterTarget[j];
            filterMoving = still;
        }
        float level[4];
        for (int j = 0; j < 4; ++j)
            level[j] = std::max(0.0f, (1.0f + e * d[kFromEnv3][kToOsc1Level + j] + g * d[kFromGlobalLfo][kToOsc1Level + j] +
                                       l * d[kFromVoiceLfo][kToOsc1Level + j]) *
                                          levelNow[j]);
        const float s1 = obClamp01(e * d[kFromEnv3][kToOsc1Shape] + l * d[kFromVoiceLfo][kToOsc1Shape] +
                                   g * d[kFromGlobalLfo][kToOsc1Shape] + o2 * d[kFromCross][kToOsc1Shape] + o.shape[0]);
        const float s2 = obClamp01(e * d[kFromEnv3][kToOsc2Shape] + l * d[kFromVoiceLfo][kToOsc2Shape] +
                                   g * d[kFromGlobalLfo][kToOsc2Shape] + o.shape[1]);
        float w1 = pwBase[0], w2 = pwBase[1];
        // Width modulation applies only while the modulated shape is in the upper half. Otherwise
        // the width stays at its base value.
        if (s1 > 0.5f)
            w1 = std::clamp(e * d[kFromEnv3][kToOsc1PW] + m * d[kFromWheel][kToOsc1PW] + l * d[kFromVoiceLfo][kToOsc1PW] +
                                g * d[kFromGlobalLfo][kToOsc1PW] + o2 * d[kFromCross][kToOsc1PW] + pwCalibration[0] +
                                pwBase[0],
                            0.0f, kOBPulseMax);
        if (s2 > 0.5f)
            w2 = std::clamp(e * d[kFromEnv3][kToOsc2PW] + m * d[kFromWheel][kToOsc2PW] + l * d[kFromVoiceLfo][kToOsc2PW] +
                                g * d[kFromGlobalLfo][kToOsc2PW] + pwCalibration[1] + pwBase[1],
                            0.0f, kOBPulseMax);
        const float driftA = 1.0f + kOBDriftX * driftX * stability;
        const float inc1 = glideRatio * pitch1 * driftA * frequencyNow[0];
        const float inc2 = glideRatio * pitch2 * (1.0f + kOBDriftY * driftY * stability) * frequencyNow[1];
        lastInc1 = inc1;
        lastInc2 = inc2;
        // The sub oscillator runs at half the first oscillator's increment, an octave lower, and
        // follows its glide, drift and modulation.
        const Float4 osc = bank.next(Float4{inc1, inc2, 0.5f * inc1, 0.0f},
                                     Float4{o2 * d[kFromCross][kToOsc1Phase], o1 * d[kFromCross][kToOsc2Phase], o.subPhase, 0.0f},
                                     Float4{s1, s2, subShape, 0.0f}, Float4{w1, w2, 0.5f, 0.5f}, sync);
        const float n2 = osc[1];
        // At full depth this is ring modulation, the product of both oscillators; at depth 0 the
        // first passes unchanged. It uses the second oscillator's current sample, and the result
        // is what feeds back through previous.
        const float n1 = osc[0] * (1.0f + (n2 - 1.0f) * d[kFromCross][kToOsc1Level]);
        const float sub = osc[2];
        const float noiseSample = noise[i];
        previous[0] = n1;
        previous[1] = n2;
        previous[2] = sub;
        previous[3] = noiseSample;
        const float c = obClamp01(e * d[kFromEnv3][kToCutoff] + m * d[kFromWheel][kToCutoff] + l * d[kFromVoiceLfo][kToCutoff] +
                                  g * d[kFromGlobalLfo][kToCutoff] + n2 * d[kFromCross][kToCutoff] + env2[i] * filterEnv +
                                  filterNow[0] + pressure * d[kFromPressure][kToCutoff] +
                                  ((static_cast<float>(key) - kOBCutoffKeyOffset + o.bend + glideOffset) / kOBCutoffKeySpan) *
                                      keyCutoff +
                                  cutoffCalibration);
        const float res = obClamp01(e * d[kFromEnv3][kToResonance] + l * d[kFromVoiceLfo][kToResonance] +
                                    m * d[kFromWheel][kToResonance] + filterNow[1] + pressure * d[kFromPressure][kToResonance]);
        // The cutoff's curve and the coefficients only when their inputs moved.
        if (c != madeCutoff || res != madeResonance || filterNow[3] != madeModel) {
            madeCutoff = c;
            madeResonance = res;
            madeModel = filterNow[3];
            // Turns the 0..1 control value into hertz, limits it to 40..20000 and divides by the
            // rendered rate, since the filter works in cycles per sample.
            madeFc = std::clamp(OBSynthTypes::kCut.toPlain(c), kOBMinCutoff, kOBMaxCutoff) / rendered;
            made = OBVoiceFilter::coefficients(madeFc, res, filterNow[3]);
        }
        const float fc = madeFc;
        const float mode = obClamp01(m * d[kFromWheel][kToFilterMode] + l * d[kFromVoiceLfo][kToFilterMode] +
                                     g * d[kFromGlobalLfo][kToFilterMode] + n2 * d[kFromCross][kToFilterMode] +
                                     e * d[kFromEnv3][kToFilterMode] + modeBase);
        const float bandPass = obClamp01(m * d[kFromWheel][kToBandPass] + l * d[kFromVoiceLfo][kToBandPass] +
                                         g * d[kFromGlobalLfo][kToBandPass] + n2 * d[kFromCross][kToBandPass] +
                                         filterNow[2] * bandPassFactor);
        // Alternating the sign keeps the tiny offset free of a constant component while the
        // filter's state is kept from fading into denormal numbers.
        guard = -guard;
        // The extra noise grows with the square of the resonance and shrinks as the cutoff rises.
        // It reaches the filter even when all four mixer levels are 0.
        const float input = (n1 * level[0] + n2 * level[1] + sub * level[2] + noiseSample * level[3]) * kMixScale +
                            (0.5f - fc) * noiseSample * kOBNoiseResonance * res * res + guard;
        const float y = filter.process(input, made, mode, bandPass, filterNow[3]);
        const float out = y * gain * env1[i];
        if (panRemaining > 0) {
            panCurrent = panTarget - static_cast<float>(panRemaining) * panIncrement;
            --panRemaining;
        }
        const float pan = obClamp01(l * d[kFromVoiceLfo][kToVoicePan] + g * d[kFromGlobalLfo][kToVoicePan] + keyPan + panCurrent);
        // Polynomial pan law: pan 0 gives 1 and 0, pan 1 gives 0 and 1, and the centre gives
        // 0.6875 on both sides, about 3.25 dB down.
        outLeft = ((pan - 3.0f) * pan * pan * 0.5f + 1.0f) * out;
        outRight = ((3.0f - pan * pan) * pan * 0.5f) * out;
        left[i] += outLeft;
        right[i] += outRight;
    }
    lastLeft = outLeft;
    lastRight = outRight;
    const SegmentEnvelope& amp = envelopes[0];
    // In the sustain stage the set sustain level is used instead of the envelope's last value.
    // Adding 1 for a held key ranks it above a released voice of equal level.
    stealLevel = (amp.getStage() == SegmentEnvelope::kSustain ? o.envelope[0].sustain : amp.getLastLevel()) +
                 (held ? 1.0f : 0.0f);
    if (key == o.lastNote) {
        // Includes the progress of a running glide, so a note that interrupts it slides on from
        // the pitch reached so far.
        o.lastGlideFrequency = glideRatio * f0;
        o.lastGlidePitch = static_cast<float>(key) + glideOffset;
    }
    return !amp.isFinished();
}

} // namespace Ysk::Z5M
