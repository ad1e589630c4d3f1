// The FM bass's voice: one note, or one unison layer of a note.

#include "dsp/base/math/FastMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/fmbass/FMBass.h"
#include "dsp/instruments/drum/DrumPitchSweep.h"
#include "dsp/instruments/drum/DrumWaveTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace FMBassVoiceHelpers {

constexpr float kLn2 = 0.6931472f;

} // namespace FMBassVoiceHelpers

namespace {
constexpr double kFMBassKickLn2 = 0.69314718055994531;
constexpr float kFMBassPitchEnvSpan = 2.7725887f; // ln 16: ±4 octaves
constexpr float kFMBassKeytrackBase = 65.41f;
constexpr float kFMBassMaxHarmonicHz = 16000.0f;
constexpr float kFMBassMaxShapeHz = 20000.0f;
constexpr float kFMBassShapeOctaves = 9.0f;
constexpr float kFMBassShapeExponentScale = 10.0f;
constexpr float kFMBassTableGain = 0.99f;
constexpr float kFMBassDistExponentScale = 100.0f;
constexpr float kFMBassMixGain = 0.3f;
constexpr float kFMBassHighpassHz = 20.0f;
constexpr float kFMBassAmExponentHz = 20.0f;
constexpr float kFMBassKickExtraBelow = 0.1f;
constexpr float kFMBassKickExtraScale = 10.0f;
constexpr float kFMBassEndLevel = 1.0e-6f;
constexpr float kFMBassVelocityCurve = 0.0048664f;
// Cutoff law: e^(kFMBassCutoffBase + kFMBassCutoffSpan x) Hz, 20 Hz to 40 kHz.
constexpr float kFMBassCutoffBase = 2.9957323f;
constexpr float kFMBassCutoffSpan = 7.6009f;
constexpr float kFMBassMaxCutoff = 0.49f;
constexpr float kFMBassCutoffGlide = 0.990099f * 1000.0f;
constexpr float kFMBassCutoffGlideFloor = 0.01f;
constexpr float kFMBassSnapBelow = 1.0e-6f;
constexpr float kFMBassSlopeScale = 0.075f;
constexpr float kFMBassSlopeMaxPosition = 20.0f;
constexpr float kFMBassNoSlopeFrom = 30000.0f;
constexpr float kFMBassNoReleaseSlopeFrom = 10000.0f;
constexpr float kFMBassNoiseHz[4] = { 10900.0f, 2570.0f, 414.0f, 20000.0f };
constexpr int kFMBassLayers = 7;
// Layers 1 and 2, 3 and 4, 5 and 6 are mirror pairs: detune here and spread below flip sign, so a
// full pair stays centred. Entry 0 is the plain note.
constexpr float kFMBassDetune[kFMBassLayers] = { 0.0f, 0.5f, -0.5f, -0.37f, 0.37f, 0.24f, -0.24f };
constexpr float kFMBassSpread[kFMBassLayers] = { 0.0f, -0.5f, 0.5f, -0.25f, 0.25f, -0.4f, 0.4f };

// Leaves a negative phase as it is, so callers must pass increments of 0 or more. A large step is
// fine: 2.3 gives 0.3.
float fmBassWrap(float p) { return p >= 1.0f ? p - std::floor(p) : p; }

// x^p for x in 0..1 through the fast base-2 laws.
float fmBassPower(float x, float p)
{
    if (x <= 0.0f)
        return 0.0f;
    return FastMath::exp2(p * FastMath::log2(x));
}

// The distortion shaper: s ≤ 0 → −(1 − (1 + s)^e), s > 0 → 1 − (1 − s)^e.
float fmBassShape(float s, float e)
{
    if (e <= 1.0f)
        return s;
    // Both halves mirror each other and push towards the ends: with e = 2, 0.5 becomes 1 - 0.25 =
    // 0.75 and -0.5 becomes -0.75.
    return s <= 0.0f ? -(1.0f - fmBassPower(1.0f + s, e)) : 1.0f - fmBassPower(1.0f - s, e);
}

// The harmonics' frequency curve, built when the library loads, never by a voice's first render.
const vqParameterTypeExp kHarmonicHzType("Hz", nullptr, 10.0f, 16000.0f);

float fmBassHarmonicHz(float v) { return kHarmonicHzType.toPlain(std::clamp(v, 0.0f, 1.0f)); }

} // namespace

// Prepares a sweep that starts at to and reaches from after lengthSamples, in equal octaves per
// sample. With from 55, to 220 and 1000 samples, octaves is 2 and step 0.002: 220 Hz at n = 0, 110
// at 500, 55 at 1000.
void FMBass::KickInSweep::setUp(float from, float to, float lengthSamples, float inverseRate)
{
    // Equal ends would make step 0, and both phase formulas divide by it; kSameRatio moves the
    // target off from.
    const double target = to == from ? static_cast<double>(from) * kSameRatio : static_cast<double>(to);
    cyclesPerSample = static_cast<double>(from) * inverseRate;
    ratio = target / from;
    octaves = std::log2(ratio);
    step = octaves / std::max(1.0, static_cast<double>(lengthSamples));
    // total is the cycle count of the whole sweep. Starting at one minus its fraction makes the
    // phase end on a whole cycle: total 7.3 starts at 0.7 and ends at 8.
    const double total = cyclesPerSample * (ratio - 1.0) / (step * kFMBassKickLn2);
    startPhase = 1.0 - (total - std::floor(total));
}

double FMBass::KickInSweep::unwrappedPhaseAt(double n) const
{
    // The integral of the sweep's frequency from 0 to n, so no rounding adds up from sample to
    // sample.
    return startPhase + cyclesPerSample * (ratio - std::exp2(octaves - step * n)) / (step * kFMBassKickLn2);
}

float FMBass::KickInSweep::phaseAt(float n) const
{
    const double p = unwrappedPhaseAt(n);
    return static_cast<float>(p - std::floor(p));
}

// Stores pointers to the coefficients, not copies, so later changes to the engine's values reach a
// note already sounding. The fields pointed to must outlive the envelope's use.
void FMBass::Voice::Envelope::attack(const float* attackCoefficient, const float* decayCoefficient,
                                     const float* sustainLevel)
{
    value = kStart;
    target = kAttackTarget;
    switchLevel = 1.0f;
    coefficient = attackCoefficient;
    decay = decayCoefficient;
    sustain = sustainLevel;
}

void FMBass::Voice::Envelope::release(const float* releaseCoefficient)
{
    // value stays as it is, so the fall to 0 starts from the level reached, even in mid-attack.
    target = 0.0f;
    switchLevel = kNeverSwitch;
    coefficient = releaseCoefficient;
}

float FMBass::Voice::tableSine(float phase) const
{
    return DrumWaveTables::lookup(DrumWaveTables::sine(), phase + 0.5f);
}

void FMBass::Voice::placeUnisonLayer(const Z5MidiEvent& m)
{
    const Values& e = engine->values;
    // With unison on, m.zero 0 takes layer 1, and 5 or more share layer 6; without it the note
    // takes entry 0.
    unisonIndex = e.unisonOn ? std::min(static_cast<int>(m.zero) + 1, kFMBassLayers - 1) : 0;
    detune = kFMBassDetune[unisonIndex];
    const float p = e.unisonSpread * kFMBassSpread[unisonIndex] + 0.5f;
    // A balance law: the near side stays at 1 and the far side falls linearly. With unisonSpread
    // 1, layer 5 has p = 0.1, so left is 1 and right 0.2 before unisonGain.
    leftGain = p > 0.5f ? 1.0f - (2.0f * p - 1.0f) : 1.0f;
    rightGain = p < 0.5f ? 2.0f * p : 1.0f;
    if (unisonIndex > 0) {
        leftGain *= e.unisonGain;
        rightGain *= e.unisonGain;
    }
}

void FMBass::Voice::updateFrequency()
{
    frequency = std::exp(currentPitch + engine->rates.logBase) * engine->rates.sampleRate;
}

void FMBass::Voice::startNote(const Z5MidiEvent& m)
{
    FMBass& en = *engine;
    const Values& e = en.values;
    const Rates& r = en.rates;
    const int h = en.getHeldNotes().size();
    const bool glides = e.glideMode == kGlideOn
                        || (e.glideMode == kGlideLegato && h >= 2 && (en.legato || e.unisonOn));

    // The first sample rendered then runs controlTick, which gives the filters their first
    // coefficients for this note.
    controlCountdown = 1;
    controlPeriod = r.controlPeriod;
    kickPending = true;
    kickDone = false;
    kickFadeIn = false;
    kickEnabled = e.kickInOn;
    kickSample = 0;

    placeUnisonLayer(m);
    amWave = e.amWave;
    fundamentalPhase = subPhase = octavePhase = 0.0f;
    amOscillator.init(r.sampleRate, 0.0f);

    const float velocity = static_cast<float>(std::clamp<int>(m.data2, 1, 127));
    velocityLinear = (velocity - 1.0f) / 126.0f;
    // Runs from near 0 to 1: at 127 the product with kFMBassVelocityCurve is 0.618, and 1.618
    // times 0.618 is 1; at 64 the result is about 0.41.
    velocityCurve = (kFMBassVelocityCurve * velocity + 1.0f) * kFMBassVelocityCurve * velocity;
    amplitudeFactor = 1.0f - e.veloAmp + velocityCurve * e.veloAmp;
    fmFactor = 1.0f - e.veloFm + velocityCurve * e.veloFm;
    harmonicsDue = true;
    for (int i = 0; i < 4; ++i)
        noiseCoefficients[i] = std::min(1.0f, onePole(kFMBassNoiseHz[i] * r.inverseRate));
    noise[0] = Noise {};
    noise[1] = Noise {};
    for (LadderFilterCore& f : filter)
        f.setMode(static_cast<std::uint32_t>(e.filterMode));
    resonanceCoefficient = std::min(1.0f, onePole(r.inverseRate));
    resonance = e.resonance;
    cutoff = e.cutoff;

    targetPitch = (static_cast<float>(m.data1 + m.word.transposition - kReferenceKey) + e.transpose) * kSemitoneLog;
    // The old pitch has to be read before the next line replaces it, or a glide would start on its
    // own target.
    currentPitch = glides ? en.lastNotePitch : targetPitch;
    en.lastNotePitch = targetPitch;
    updateFrequency();

    shapeLowpass = 0.0f;
    highpass.setOnePoleHighpass(true, kFMBassHighpassHz, r.sampleRate);

    envelopes[kFmEnv].attack(&e.fmAttack, &e.fmDecay, &e.fmSustain);
    envelopes[kAmpEnv].attack(&e.ampAttack, &e.ampDecay, &e.ampSustain);
    envelopes[kDistEnv].attack(&e.distAttack, &e.distDecay, &e.distSustain);
    envelopes[kFilterEnv].attack(&e.filterAttack, &e.filterDecay, &e.filterSustain);
    envelopes[kNoiseEnv].attack(&e.noiseAttack, &e.noiseDecay, &e.zero);
    Envelope& shape = envelopes[kShapeEnv];
    shape.value = 1.0f;
    shape.target = 0.0f;
    shape.switchLevel = Envelope::kNeverSwitch;
    shape.coefficient = &e.amShapeDecay;
    shape.decay = &e.amShapeDecay;
    shape.sustain = &e.zero;

    const float l = e.pitchInitLevel;
    // Squares the level but keeps its sign. A level of 0.5 gives 0.25, which times
    // kFMBassPitchEnvSpan is one octave.
    pitchEnv = l * std::fabs(l);
    pitchStart = pitchEnv;
    pitchState = 0;
    pitchPosition = 0.0f;

    const vqStreamInfo& s = en.getStreamSnapshot();
    const std::int32_t mode = en.lfoSettings.getMode();
    // kFirstNote restarts the LFO for every voice, kBeatSync and kNote when at most one note is
    // held; otherwise the voice picks up globalLfo where it stands.
    const bool fresh = mode == LfoModulator::kFirstNote
                       || ((mode == LfoModulator::kBeatSync || mode == LfoModulator::kNote) && h <= 1);
    if (fresh)
        lfo.start(&en.lfoSettings, false, false, r.tickRate, r.tempo, s.songPosition);
    else
        lfo.copyFrom(en.globalLfo);
    random.start(&en.randomSettings, h > 1, r.tickRate, r.tempo);
    lfoValue = 0.0f;
    randomValue = 0.0f;

    fundVol = e.fundVol;
    subVol = e.subVol;
    octVol = e.octVol;
    masterGain = e.masterVol * en.expression;
    kickLevel = (e.veloKick * velocityCurve * velocityCurve + 1.0f - e.veloKick) * e.kickInLevel;
    kickBoost = 2.0f * kickLevel;
    kickExtra = kickLevel < kFMBassKickExtraBelow ? (kFMBassKickExtraBelow - kickLevel) * kFMBassKickExtraScale : 0.0f;
    // Shape 0 gives exponent 1, which bends nothing; 0.1 gives 0.5 and 1 gives 1/11.
    amExponentTarget = 1.0f / (kFMBassShapeExponentScale * e.amShape + 1.0f);
    amExponent = amExponentTarget;
    amExponentCoefficient = std::min(1.0f, onePole(kFMBassAmExponentHz * r.inverseRate));
    lastLeft = lastRight = 0.0f;
}

// Moves a sounding voice to a new key while envelopes, phases and velocity factors carry on. With
// glide off the pitch jumps; otherwise render slides it there at e.glide.
void FMBass::Voice::legato(const Z5MidiEvent& m)
{
    const Values& e = engine->values;
    placeUnisonLayer(m);
    targetPitch = (static_cast<float>(m.data1 + m.word.transposition - kReferenceKey) + e.transpose) * kSemitoneLog;
    engine->lastNotePitch = targetPitch;
    if (e.glideMode == kGlideOff)
        currentPitch = targetPitch;
    updateFrequency();
}

void FMBass::Voice::release(const Z5MidiEvent&)
{
    const Values& e = engine->values;
    const float* slowest = &engine->rates.slowestRelease;
    envelopes[kFmEnv].release(&e.fmRelease);
    envelopes[kAmpEnv].release(&e.ampRelease);
    envelopes[kFilterEnv].release(&e.filterRelease);
    envelopes[kShapeEnv].release(slowest);
    envelopes[kDistEnv].release(slowest);
    envelopes[kNoiseEnv].release(slowest);
    // Starts the release movement from the pitch offset reached so far; a position of 0 makes its
    // first term 0, so the pitch does not jump.
    pitchState = 2;
    pitchStart = pitchEnv;
    pitchPosition = 0.0f;
}

// Ending the amplitude is enough, since render reports the voice finished by this envelope alone.
void FMBass::Voice::fastRelease() { envelopes[kAmpEnv].release(&engine->rates.fastRelease); }

// Samples the modulation for one cycle and restarts both harmonic oscillators at phase 0, which
// locks them to the AM cycle. Index 0 gives the start frequencies and index 1 the targets, so
// render slides from harm1 to harm2.
void FMBass::Voice::computeHarmonics()
{
    const Values& e = engine->values;
    const float envelope = envelopes[kFmEnv].value * e.fmEnvDepth;
    const float lfoMod = lfoValue * e.lfoFmDepth;
    const float randomMod = randomValue * e.randFmDepth;
    float base[2];
    float modulated[2];
    for (int k = 0; k < 2; ++k) {
        float b = k == 0 ? e.harm1 : e.harm2;
        // Velocity scales the setting and so moves both paths; envelope, LFO and random are added
        // to the modulated path alone, ahead of the exponential curve.
        if (e.veloFmDest == k)
            b *= fmFactor;
        float m = b;
        if (e.fmEnvDest == k)
            m += envelope;
        if (e.lfoFmDest == k)
            m += lfoMod;
        if (e.randFmDest == k)
            m += randomMod;
        base[k] = fmBassHarmonicHz(b);
        modulated[k] = fmBassHarmonicHz(m);
    }
    harmPhase[0] = harmPhase[1] = 0.0f;
    harmBase = base[0];
    harmModulated = modulated[0];
    harmBaseTarget = base[1];
    harmModulatedTarget = modulated[1];
    harmonicsDue = false;
}

void FMBass::Voice::controlTick(std::int64_t sampleInBlock)
{
    FMBass& en = *engine;
    const Values& e = en.values;
    const float position = static_cast<float>(en.getStreamSnapshot().songPosition)
                           + static_cast<float>(sampleInBlock) * en.rates.beatsPerSample;
    random.tick(position, en.rates.tempo);
    randomValue = random.output();
    lfo.tick(position, en.rates.tempo);
    lfoValue = lfo.output() * (e.lfoModWheel ? en.modWheel : 1.0f);

    if (pitchState == 0) {
        // State 0 is a straight line to 0 over pitchInitTime ticks: from 0.25 in 4 ticks it passes
        // 0.1875, 0.125 and 0.0625.
        pitchPosition += 1.0f / e.pitchInitTime;
        pitchEnv = (1.0f - std::min(1.0f, pitchPosition)) * pitchStart;
        if (pitchPosition >= 1.0f) {
            pitchState = 1;
            pitchPosition = 0.0f;
        }
    } else {
        const bool slope = pitchState == 1;
        const float rate = slope ? e.pitchSlopeRate : e.pitchReleaseRate;
        const bool down = slope ? e.pitchSlopeDown : e.pitchReleaseDown;
        // A slope rate this high turns the slope off. A release rate from 10000 up matches no
        // branch, so pitchEnv keeps the level it was released at.
        if (slope && rate >= kFMBassNoSlopeFrom) {
            pitchEnv = 0.0f;
        } else if (slope || rate < kFMBassNoReleaseSlopeFrom) {
            // Grows exponentially from 0. After rate ticks the position is 1 and the term 0.129,
            // about half an octave once scaled by kFMBassPitchEnvSpan.
            float term = kFMBassSlopeScale * (std::exp(pitchPosition) - 1.0f);
            if (down)
                term = -term;
            pitchEnv = (slope ? 0.0f : pitchStart) + term;
            if (std::fabs(pitchPosition) < kFMBassSlopeMaxPosition)
                pitchPosition += 1.0f / rate;
        }
    }

    const float x = std::max(0.0f, cutoff + (velocityLinear - 1.0f) * e.veloFilter);
    // Each modulation adds to the exponent, so it shifts the cutoff by a ratio. With the other
    // terms at 0, x = 0.5 gives e^6.796, about 894 Hz; inverseRate turns that into cycles per
    // sample.
    float fc = std::exp(kFMBassCutoffBase + kFMBassCutoffSpan * x + currentPitch * e.filterKeytrack
                        + envelopes[kFilterEnv].value * e.filterEnv + lfoValue * e.lfoFiltDepth
                        + randomValue * e.randFiltDepth)
               * en.rates.inverseRate;
    // Written as a negated test so that a result that is not a number is capped too.
    if (!(fc < kFMBassMaxCutoff))
        fc = kFMBassMaxCutoff;
    for (LadderFilterCore& f : filter)
        f.setCoefficients(fc, resonance);
}

float FMBass::Voice::noiseSample(Noise& n)
{
    const float w = randomBipolar();
    switch (engine->values.noiseColour) {
    case kPink:
        n.b0 = 0.99765f * n.b0 + 0.099046f * w;
        n.b1 = 0.57f * n.b1 + 1.0526913f * w;
        n.b2 = 0.963f * n.b2 + 0.2965164f * w;
        return (n.b0 + n.b1 + n.b2 + 0.1848f * w) * 0.312f;
    case kBlue:
        // Noise minus its lowpass leaves the highs; stacking three corners, 10900, 2570 and 414
        // Hz, makes the level rise gradually over the spectrum.
        onePoleStep(n.l1, noiseCoefficients[0], w);
        onePoleStep(n.l2, noiseCoefficients[1], w);
        onePoleStep(n.l3, noiseCoefficients[2], w);
        return 2.0808096f * (w - n.l1) + 0.34130466f * (w - n.l2) + 0.16313572f * (w - n.l3) + 0.13530478f * w;
    case kViolet:
        onePoleStep(n.l1, noiseCoefficients[3], w);
        return 5.8f * (w - n.l1);
    default:
        return w;
    }
}

// Adds the voice to left and right, and returns false once the amplitude envelope has faded, which
// marks the voice as finished. Either the kick sweep or the oscillators feed each sample; noise,
// filter and gain follow for both.
bool FMBass::Voice::render(float* left, float* right, std::int64_t numFrames)
{
    FMBass& en = *engine;
    const Values& e = en.values;
    const Rates& r = en.rates;
    const float sr = r.sampleRate;
    const float inv = r.inverseRate;
    const float masterTarget = e.masterVol * en.expression;
    const float cutoffDistance = cutoff - e.cutoff;
    // Far moves run faster: a distance of 1 gives 1.01 times 990.1, or 1000, over the sample rate,
    // and a distance near 0 about 9.9. The rate is fixed for the block.
    const float cutoffRate = (cutoffDistance * cutoffDistance * cutoffDistance * cutoffDistance + kFMBassCutoffGlideFloor)
                             * kFMBassCutoffGlide * inv;
    const float detunePitch = detune * e.unisonDetune * kSemitoneLog;
    const float bendPitch = en.bendOffset * kSemitoneLog;
    const float keytrackBase = 1.0f / kFMBassKeytrackBase;
    Envelope& ampEnv = envelopes[kAmpEnv];
    float outL = 0.0f;
    float outR = 0.0f;

    auto ramp = [&](float& value, float target) {
        const float step = (target - value) * r.smoothingStep;
        if (std::fabs(step) < kFMBassSnapBelow)
            value = target;
        else
            value += step;
    };

    for (std::int64_t i = 0; i < numFrames; ++i) {
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            controlTick(i);
        }
        ramp(fundVol, e.fundVol);
        ramp(subVol, e.subVol);
        ramp(octVol, e.octVol);
        ramp(masterGain, masterTarget);
        onePoleStep(resonance, resonanceCoefficient, e.resonance);
        for (Envelope& env : envelopes)
            env.step();

        currentPitch += (targetPitch + detunePitch - currentPitch) * e.glide;
        // Everything is summed as a logarithm and turned to Hz by one exp. The ln 2 makes a
        // vibrato depth of 1 swing one octave per unit of LFO.
        float f = std::exp(currentPitch + pitchEnv * kFMBassPitchEnvSpan + bendPitch
                           + lfoValue * e.lfoVibDepth * FMBassVoiceHelpers::kLn2 + r.logBase)
                  * sr;
        // The limit also catches a value that is not a number. It keeps the fundamental's step at
        // 0.5 or less, which the wrap test below relies on.
        if (!(f < 0.5f * sr))
            f = 0.5f * sr;
        frequency = f;

        // AM shape.
        const float x = std::min(1.0f, envelopes[kShapeEnv].value * e.amShapeDepth + e.amShape);
        const float shapeHz = std::min(kFMBassMaxShapeHz, f * FastMath::exp2(kFMBassShapeOctaves * x));
        const float shapeCoefficient = std::min(1.0f, onePole(shapeHz * inv));
        amExponentTarget = 1.0f / (kFMBassShapeExponentScale * x + 1.0f);
        amExponent += (amExponentTarget - amExponent) * amExponentCoefficient;

        float voiceMix;
        if (kickEnabled && !kickDone) {
            // The sweep waits for the first sample, as it needs the pitch and the envelope that
            // render has just worked out.
            if (kickPending) {
                kickPending = false;
                float u = e.harm1;
                if (e.veloFmDest == kHarmonic1)
                    u *= fmFactor;
                if (e.fmEnvDest == kHarmonic1)
                    u += envelopes[kFmEnv].value * e.fmEnvDepth;
                const float f0 = fmBassHarmonicHz(u);
                // Keytracking blends between a fixed frequency and one that follows the note: at
                // 130.82 Hz, twice the base, an amount of 0.5 multiplies by 1.5.
                const float fT = std::min(kFMBassMaxHarmonicHz,
                                          (1.0f + (f * keytrackBase - 1.0f) * e.kickInKeytrack) * e.kickInFreq);
                kick.setUp(f0, fT, e.kickInLength, inv);
            }
            const float n = static_cast<float>(kickSample);
            const float phase = kick.phaseAt(n);
            const float t = (n + 1.0f) / e.kickInLength;
            // Runs in a straight line from about twice kickLevel to 1, so a level of 0.5 holds it
            // at 1. kickExtra mixes in the square, which meets the line at 1.
            float a = (1.0f - t) * kickBoost + t;
            a = (kickExtra * a + 1.0f - kickExtra) * a;
            float s = tableSine(phase) * kFMBassTableGain;
            if (e.distKickIn) {
                const float d = std::min(1.0f, envelopes[kDistEnv].value * e.distortion);
                s = fmBassShape(s, 1.0f + kFMBassDistExponentScale * d * d);
            }
            voiceMix = s * a;
            // The oscillator phases have stood at 0 during the sweep, which itself ends close to a
            // whole cycle, so the sines take over there while the AM fades in.
            if (++kickSample >= static_cast<int>(e.kickInLength)) {
                kickDone = true;
                kickFadeIn = true;
            }
        } else {
            const float fundamental = tableSine(fundamentalPhase);
            const float sub = tableSine(subPhase);
            const float octave = tableSine(octavePhase);
            const float previousFundamental = fundamentalPhase;
            fundamentalPhase = fmBassWrap(fundamentalPhase + f * inv);
            subPhase = fmBassWrap(subPhase + 0.5f * f * inv);
            octavePhase = fmBassWrap(octavePhase + 2.0f * f * inv);
            // The step is at most 0.5, so a phase that has wrapped is smaller than before, and one
            // that has not is no smaller.
            const bool fundamentalWrapped = fundamentalPhase < previousFundamental;

            amOscillator.setFrequency(f);
            float am;
            bool newCycle;
            if (amWave == kAmSine) {
                am = fundamental;
                // The exponent bends the first quarter of the cycle. Below 1 it lifts values
                // towards 1, 0.25 with an exponent of 0.5 becoming 0.5, so the harmonic swells
                // sooner.
                if (previousFundamental < 0.25f)
                    am = fmBassPower(am, amExponent);
                newCycle = fundamentalWrapped;
            } else if (amWave == kAmTriangle) {
                const float q = amOscillator.phase * (1.0f / BandLimitedOscillator::kTwoPi);
                const float before = amOscillator.phase;
                const float tri = amOscillator.triangleSync();
                am = 1.0f - (tri + 1.0f) * 0.5f;
                if (q < 0.5f)
                    am = fmBassPower(am, amExponent);
                newCycle = amOscillator.phase < before;
            } else {
                const float before = amOscillator.phase;
                const float s = amOscillator.sawSync();
                const float a = (1.0f - s) * 0.5f;
                onePoleStep(shapeLowpass, shapeCoefficient, a);
                // Equals a * (shapeLowpass + 1 - a): when a jumps to 1 the result follows the
                // lowpass, which rounds the edge, and once the lowpass has caught up it is a
                // itself.
                am = shapeLowpass * a + (1.0f - a) * a;
                newCycle = amOscillator.phase < before;
            }
            // New modulation is taken up at the cycle's start, where the harmonics restart; this
            // also ends the fade after the kick.
            if (newCycle) {
                harmonicsDue = true;
                kickFadeIn = false;
            }
            if (kickFadeIn)
                am *= std::min(1.0f, 2.0f * fundamentalPhase);

            if (harmonicsDue)
                computeHarmonics();
            harmBase += (harmBaseTarget - harmBase) * e.harmSlope;
            harmModulated += (harmModulatedTarget - harmModulated) * e.harmSlope;
            const float keytrack = 1.0f + (f * keytrackBase - 1.0f) * e.harmKeytrack;
            const float fb = std::min(kFMBassMaxHarmonicHz, harmBase * keytrack);
            const float fm = std::min(kFMBassMaxHarmonicHz, harmModulated * keytrack);
            const float d = std::min(1.0f, envelopes[kDistEnv].value * e.distortion);
            const float exponent = 1.0f + kFMBassDistExponentScale * d * d;
            const float sb = fmBassShape(tableSine(harmPhase[0]) * kFMBassTableGain, exponent);
            const float sm = fmBassShape(tableSine(harmPhase[1]) * kFMBassTableGain, exponent);
            // Keeping the step at 0 or more matters because fmBassWrap does not lift negative
            // phases.
            harmPhase[0] = fmBassWrap(harmPhase[0] + std::max(0.0f, fb) * inv);
            harmPhase[1] = fmBassWrap(harmPhase[1] + std::max(0.0f, fm) * inv);
            const float lo = std::min(fb, fm);
            const float hi = std::max(fb, fm);
            // The closer the two frequencies, the more of the plain oscillator is heard: 100 and
            // 400 Hz give 0.25 of sb and 0.75 of sm, equal ones sb alone. The test avoids dividing
            // by zero.
            const float ratio = hi > 0.0f ? lo / hi : 1.0f;
            const float harmonic = sb * ratio + sm * (1.0f - ratio);
            voiceMix = fundamental * fundVol + sub * subVol + octave * octVol + am * harmonic;
        }

        float mixL = voiceMix;
        float mixR = voiceMix;
        if (e.noiseLevel > 0.0f) {
            const float level = envelopes[kNoiseEnv].value * e.noiseLevel;
            const float nl = noiseSample(noise[0]);
            const float nr = e.noiseStereo ? noiseSample(noise[1]) : nl;
            mixL += level * nl;
            mixR += level * nr;
        }
        // The cutoff glides every sample, but the filters take it up at the next controlTick.
        onePoleStep(cutoff, cutoffRate, e.cutoff);

        const float gain = amplitudeFactor * masterGain * ampEnv.value;
        const float yl = filter[0].tick(kFMBassMixGain * mixL) * leftGain * gain;
        const float yr = filter[1].tick(kFMBassMixGain * mixR) * rightGain * gain;
        highpass.processOnePoleStereo(outL, outR, yl, yr);
        left[i] += outL;
        right[i] += outR;
    }
    lastLeft = outL;
    lastRight = outR;
    return ampEnv.value > kFMBassEndLevel;
}

} // namespace Ysk::Z5M
