/*
 * Maps knob values to kick coefficients and renders the two kick voices sample by sample. A
 * block's set() stores the mapped values as parameters change. start() copies the block into the
 * voice, so later knob moves do not reach a sounding note, and it must run before tick(). Each
 * tick() settles the current frequency, which drives the main oscillator and the level shaper; a
 * K9 attack holds that frequency and leaves the sweep waiting. glideTo() may move the K9's pitch
 * between ticks.
 */
#include "dsp/instruments/drum/DrumKickSections.h"

#include "dsp/instruments/drum/DrumSynthParameters.h"
#include "dsp/instruments/drum/DrumWaveTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kDrumDecayBase = 5.5f;
constexpr float kDrumSmoothBase = 8.16f;
constexpr float kDrumSmoothSpan = 9.21f;
constexpr float kDrumSpeedCurve = 0.42f;
constexpr float kDrumSpeedExponentScale = 0.7f;
constexpr float kDrumMsToSeconds = 0.001f;
constexpr float kDrumOnThreshold = 0.5f;
constexpr float kDrumRumbleRange = 1.8f;
constexpr float kDrumDriveRange = 0.9f;
constexpr float kDrumRumbleFadeRange = 100.0f;
constexpr float kDrumStartFadeRange = 50.0f;
constexpr float kDrumClickPhase = 0.25f;
constexpr float kDrumKickStartPhase = 0.5f;

float drumSquare(float v) { return v * v; }

} // namespace

float DrumCurves::decay(float x, float k, float sampleRate)
{
    return std::exp(-k * std::exp(kDrumDecayBase - kDrumDecayBase * x) / sampleRate);
}

// The share of the remaining distance covered per sample, smaller as y rises. At 44100 Hz, y = 0
// gives about 0.076.
float DrumCurves::smoothing(float y, float sampleRate)
{
    return 1.0f - std::exp(-std::exp(kDrumSmoothBase - kDrumSmoothSpan * y) / sampleRate);
}

// The knob is bent through 1 − (1 − 0.42v)², so v = 1 reaches 0.66, then stretched by 1.7 when the
// exponent is 2. A higher knob slows the sweep; v = 0 is the fastest whatever the exponent.
float DrumCurves::pitchSpeed(float v, float exponent, float sampleRate)
{
    const float s = kDrumSpeedExponentScale * (exponent - 1.0f) + 1.0f;
    const float u = 1.0f - kDrumSpeedCurve * v;
    return smoothing(s * (1.0f - u * u), sampleRate);
}

// ---- Kick ----

void DrumKickBlock::set(int index, float v, float plain, float sr, float pitchSpeedValue)
{
    switch (index) {
    case DrumRow::kKLevel: level = drumSquare(v); break;
    case DrumRow::kKHold: holdTime = plain * kDrumMsToSeconds; break;
    case DrumRow::kKDecay: decay = DrumCurves::decay(0.8f * v + 0.1f, 0.3f, sr); break;
    case DrumRow::kKClick: click = v; break;
    case DrumRow::kKFreq: baseFrequency = plain; break;
    case DrumRow::kKStartFreq: startFrequency = plain; break;
    case DrumRow::kKPitchSpeed: speed = DrumCurves::pitchSpeed(v, exponent, sr); break;
    // The speed is built from knob and exponent together, so a new exponent needs it rebuilt from
    // the speed knob's value; otherwise it would stay on the old curve.
    case DrumRow::kKPitchSpeedTweak:
        exponent = drumSquare(v) + 1.0f;
        speed = DrumCurves::pitchSpeed(pitchSpeedValue, exponent, sr);
        break;
    case DrumRow::kKAttack: attackLevel = drumSquare(v); break;
    case DrumRow::kKPunch: punchLevel = drumSquare(v); break;
    case DrumRow::kKRumble: rumble = kDrumRumbleRange * v; break;
    case DrumRow::kKDist: drive = kDrumDriveRange * v; break;
    case DrumRow::kKDistType: alternativeDistortion = v > kDrumOnThreshold ? 1 : 0; break;
    case DrumRow::kKHarm: harmonic2 = drumSquare(v); break;
    case DrumRow::kKHarmTrack: harmonicTrack = v > kDrumOnThreshold ? 1 : 0; break;
    case DrumRow::kKHarmDecay: harmonicDecay = DrumCurves::decay(0.7f * v + 0.2f, 0.3f, sr); break;
    case DrumRow::kKHarm05: harmonic3 = drumSquare(v); break;
    case DrumRow::kKRumbleFadeIn: rumbleFadeInMs = kDrumRumbleFadeRange * v; break;
    case DrumRow::kKStartDec: startFadeMs = kDrumStartFadeRange * v; break;
    default: break; // stored only
    }
}

void DrumKickState::start(const DrumKickBlock& b, float period, float pitchFactor, const std::int16_t* noiseData,
                          std::int32_t noiseFrames, bool noiseStereo)
{
    block = b;
    samplePeriod = period;
    const float sr = 1.0f / period;
    // The oscillators share one start phase, from half a cycle at click 0 to three quarters at
    // click 1. Leaving the sine's zero crossing makes the first sample jump, which is the click.
    for (float& p : phase)
        p = kDrumKickStartPhase + kDrumClickPhase * b.click;
    noise.start(noiseData, noiseFrames, noiseStereo);
    target = pitchFactor * b.baseFrequency;
    // A start below the pitched base starts at the base: the kick then does not sweep.
    sweep.start(std::max(b.startFrequency, target), target, b.speed, b.exponent);
    shaper.start(b.attackLevel, b.punchLevel);
    rumbleEnvelope = 1.0f;
    rumbleMultiplier = std::exp(-0.3f * kRumbleRate / sr);
    // A zero fade time would divide by zero, so the fade starts complete; tick() takes a step of 0
    // as nothing left to do.
    if (b.rumbleFadeInMs > 0.0f) {
        fadeIn = 0.0f;
        fadeInStep = 1.0f / (b.rumbleFadeInMs * kDrumMsToSeconds * sr);
    } else {
        fadeIn = 1.0f;
        fadeInStep = 0.0f;
    }
    harmonic2 = b.harmonic2;
    harmonic3 = b.harmonic3;
    drive = b.drive;
    driveMultiplier = std::exp(-0.3f * kDriveRate / sr);
    increment2 = 2.0f * target * period;
    increment3 = 3.0f * target * period;
    const float fadeSamples = b.startFadeMs * kDrumMsToSeconds * sr;
    startFade = 1.0f;
    startFadeStep = fadeSamples < 1.0f ? 1.0f : 1.0f / fadeSamples;
}

float DrumKickState::tick()
{
    const float f = sweep.tick();
    noise.setFrequency(f);
    const float n = noise.readMono();
    float r = block.rumble;
    // The rumble shrinks with the frequency below the knee: 50 Hz keeps 0.65 of it. The factor is
    // 1 at 100 Hz, so there is no jump.
    if (f < kRumbleKnee)
        r *= 0.3f + 0.7f * f / kRumbleKnee;
    r = std::max(r, 0.0f);
    // Both decays wait until the sweep is near its end, below 67.5 Hz for a 45 Hz base, so a long
    // sweep keeps its full drive.
    if (f < kHoldRatio * target) {
        rumbleEnvelope *= rumbleMultiplier;
        drive *= driveMultiplier;
    }
    if (fadeInStep > 0.0f) {
        fadeIn += fadeInStep;
        if (fadeIn >= 1.0f) {
            fadeIn = 1.0f;
            fadeInStep = 0.0f;
        }
    }
    const float i2 = block.harmonicTrack ? 2.0f * f * samplePeriod : increment2;
    const float i3 = block.harmonicTrack ? 3.0f * f * samplePeriod : increment3;
    const float* sine = DrumWaveTables::sine();
    const float fundamental = DrumWaveTables::lookup(sine, phase[0]);
    const float h = DrumWaveTables::lookup(sine, phase[1]) * harmonic2 + DrumWaveTables::lookup(sine, phase[2]) * harmonic3;
    // Advancing after the lookups lets the first sample sound at the start phase. The noise scales
    // the step itself, so the rumble is a frequency modulation; wrapPhase also folds a step that
    // turns negative.
    phase[0] = DrumCurves::wrapPhase(phase[0] + (1.0f + n * r * rumbleEnvelope * fadeIn) * f * samplePeriod);
    phase[1] = DrumCurves::wrapPhase(phase[1] + i2);
    phase[2] = DrumCurves::wrapPhase(phase[2] + i3);
    harmonic2 *= block.harmonicDecay;
    harmonic3 *= block.harmonicDecay;
    const float y = DrumDistortion::kick(fundamental, drive, block.alternativeDistortion != 0);
    float g = shaper.gain(f);
    startFade = std::max(startFade - startFadeStep, 0.0f);
    // A crossfade from a gain of 1 to the shaper's gain: it delays attack and punch and does not
    // fade the sound in. The harmonics skip the distortion but share this gain.
    g = g * (1.0f - startFade) + startFade;
    return g * block.level * (y + h);
}

// ---- K9 ----

void DrumK9Block::set(int index, float v, float plain, float sr, float pitchSpeedValue)
{
    switch (index) {
    case DrumRow::kMK9Level: level = drumSquare(v); break;
    case DrumRow::kMK9BodyLevel: bodyLevel = drumSquare(v); break;
    case DrumRow::kMK9Hold:
        holdTime = plain * kDrumMsToSeconds;
        holdUntilRelease = v > DrumK9State::kHoldUntilReleaseAbove ? 1 : 0;
        break;
    case DrumRow::kMK9Decay: decay = DrumCurves::decay(0.8f * v + 0.1f, 0.3f, sr); break;
    case DrumRow::kMK9Freq: baseFrequency = plain; break;
    case DrumRow::kMK9PostSatSoft: postKnee = v; break;
    case DrumRow::kMK9StartFreq: startFrequency = plain; break;
    case DrumRow::kMK9PitchSpeed: speed = DrumCurves::pitchSpeed(v, exponent, sr); break;
    case DrumRow::kMK9PitchSpeedTweak:
        exponent = drumSquare(v) + 1.0f;
        speed = DrumCurves::pitchSpeed(pitchSpeedValue, exponent, sr);
        break;
    case DrumRow::kMK9HiLev: attackLevel = drumSquare(v); break;
    case DrumRow::kMK9MidLev: punchLevel = drumSquare(v); break;
    case DrumRow::kMK9Sat:
        // The two pieces meet at 3.5 when v = 0.5; the lower starts from 1 and the upper climbs to
        // 103.5.
        saturation = v >= 0.5f ? 100.0f * drumSquare(2.0f * v - 1.0f) + 3.5f : 10.0f * drumSquare(v) + 1.0f;
        break;
    case DrumRow::kMK9SatShape: saturationKnee = v; break;
    case DrumRow::kMK9NoiseLev: noiseLevel = 4.0f * drumSquare(v); break;
    case DrumRow::kMK9NoiseLP: noiseCutoff = v; break;
    case DrumRow::kMK9NoiseReso: noiseResonance = v; break;
    case DrumRow::kMK9PostSat:
        postGain = 100.0f * drumSquare(v) + 1.0f;
        // Offsets the loudness that the added gain brings: v = 0.5 pairs a gain of 26 with 0.7, v
        // = 1 pairs 101 with 0.6.
        makeUp = 1.0f - 0.4f * (1.0f - drumSquare(1.0f - v));
        break;
    case DrumRow::kMK9NoiseDec: noiseDecay = std::exp(-0.3f * std::exp(10.0f - 4.0f * v) / sr); break;
    case DrumRow::kMK9NoiseAtt: attackTime = plain * 1.0e-6f; break;
    case DrumRow::kMK9PulseLev: pulseLevel = 8.0f * drumSquare(v); break;
    case DrumRow::kMK9PulseDec: pulseDecay = std::exp(-0.3f * std::exp(12.0f - 9.6f * v) / sr); break;
    case DrumRow::kMK9AttackFromStartFreq: attackFromStart = drumSquare(v); break;
    case DrumRow::kMK9StartPhase: startPhase = v; break;
    // Up to 1 this crossfades from sine to triangle. The upper half goes on to 4, where the mix is
    // four triangles minus three sines.
    case DrumRow::kMK9Alpha: alpha = v > 0.5f ? (v - 0.5f) * 6.0f + 1.0f : 2.0f * v; break;
    case DrumRow::kMK9AlphaDec: alphaDecay = v <= 0.99f ? std::exp(-0.3f * std::exp(7.0f - 7.0f * v) / sr) : 1.0f; break;
    case DrumRow::kMK9NineMode:
        // One knob picks the variant by range: 0.33 sets is808 alone, 0.67 sets mode90 and is909,
        // 1 sets mode90 alone and 0 sets none.
        mode90 = v > 0.5f ? 1 : 0;
        is808 = v > 0.2f && v < 0.4f ? 1 : 0;
        is909 = v > 0.6f && v < 0.8f ? 1 : 0;
        break;
    case DrumRow::kMK9PostSatUnbalanced: imbalance = 1.0f - v; break;
    default: break;
    }
}

float DrumK9State::attackRamp(float r, bool is808, bool is909)
{
    const float u = 1.0f - r;
    if (is808)
        return 1.0f - u * u * u * u;
    if (is909)
        return 1.0f - r;
    return 0.5f * ((1.0f - u * u) + (1.0f - u * u * u));
}

void DrumK9State::start(const DrumK9Block& b, float period, float pitchFactor, const std::int16_t* noiseData,
                        std::int32_t noiseFrames, bool noiseStereo)
{
    block = b;
    samplePeriod = period;
    const float sr = 1.0f / period;
    glideCurrent = glideTarget = pitchFactor * b.baseFrequency;
    glideCoefficient = 1.0f;
    // The triangle starts a quarter cycle ahead of the table sine in both layouts, such as 0.75
    // against 0.5. Change the two lines together to keep them aligned in the mix.
    triangle.init(sr, b.mode90 ? 0.25f * b.startPhase + 0.75f : 0.125f * b.startPhase);
    tablePhase = b.mode90 ? 0.25f * b.startPhase + 0.5f : 0.125f * b.startPhase + 0.75f;
    saturatorA.setUp(b.saturation, b.saturation, b.saturationKnee);
    saturatorB.setUp(b.postGain, 1.0f + (b.postGain - 1.0f) * b.imbalance, b.postKnee);
    filter.setUp(DrumLadderFilter::kLowpass12, true, sr, b.noiseCutoff, b.noiseResonance, 0.0f, 0.0f, 1.0f);
    filter.envelopeRunning = 0;
    filter.updateCoefficients();
    noise.start(noiseData, std::min(noiseFrames, kK9NoiseFramesCap), noiseStereo, true,
                kNoiseReadRate * period);
    const float startHz = std::max(b.startFrequency, glideCurrent);
    time = 0.0f;
    const float w = b.attackFromStart;
    attackGain = 0.0f;
    finalGain = b.level * b.makeUp;
    highBoost = 1.0f;
    noiseEnvelope = 0.0f;
    alphaEnvelope = b.alpha;
    firstHalfDone = 0;
    // Changes only the voice's own copy. The weight blends the knob's time with a quarter period
    // of the start frequency, which is 1 ms at 250 Hz.
    block.attackTime = 0.25f / startHz * w + (1.0f - w) * b.attackTime;
    sweep.start(startHz, glideCurrent, b.speed, b.exponent);
    frequency = startHz;
    const float first = sweep.tick();
    if (b.mode90) {
        shaper.start(b.attackLevel, b.punchLevel);
        normaliser = 1.0f;
        pulseEnvelope = b.pulseLevel;
    } else {
        shaper.start(1.0f, b.punchLevel);
        // A separate shaper measures the gain at the sweep's first frequency, so the voice's own
        // is not run early. The attack ramp is scaled by this gain.
        DrumFrequencyShaper punch;
        punch.start(1.0f, b.punchLevel);
        attackGain = punch.gain(first);
        const float s = DrumWaveTables::lookup(DrumWaveTables::sine(), tablePhase);
        // Scales the sine's value at the start phase to 1, the level tick() blends away from. Near
        // a zero crossing the quotient would grow huge, so 1 stands in.
        normaliser = std::fabs(s) > kMinNormaliser ? 1.0f / s : 1.0f;
        pulseEnvelope = 0.0f;
    }
}

// Only moves the goal: tick() closes this share of the gap per sample, so a coefficient of 1
// arrives in one sample.
void DrumK9State::glideTo(float pitchFactor, float coefficient)
{
    glideTarget = pitchFactor * block.baseFrequency;
    glideCoefficient = coefficient;
}

float DrumK9State::tick()
{
    time += samplePeriod;
    const bool attacking = time < block.attackTime;
    float bodyWeight = 1.0f;
    float ramp = 0.0f;
    if (attacking) {
        const float r = time / block.attackTime;
        noiseEnvelope = r * r;
        bodyWeight = r * r * r;
        ramp = attackRamp(r, block.is808 != 0, block.is909 != 0) * attackGain;
    } else {
        noiseEnvelope *= block.noiseDecay;
        if (noiseEnvelope < kNoiseFloor)
            noiseEnvelope = 0.0f;
        pulseEnvelope *= block.pulseDecay;
    }
    glideCurrent += (glideTarget - glideCurrent) * glideCoefficient;
    if (attacking) {
        frequency = std::max(block.startFrequency, glideCurrent);
    } else {
        sweep.target = glideCurrent;
        // A glide upwards moves the body up with it.
        if (sweep.frequency < glideCurrent)
            sweep.frequency = glideCurrent;
        frequency = sweep.tick();
    }
    float out;
    // Outside mode90 the attack is the bare ramp. Oscillators, noise and filter stand still
    // meanwhile, so the body begins at the phase for which start() computed the normaliser.
    if (!block.mode90 && attacking) {
        out = ramp * block.bodyLevel;
    } else {
        triangle.setFrequency(frequency);
        const float t = saturatorA.process(triangle.triangleSync());
        const float s = DrumWaveTables::lookup(DrumWaveTables::sine(), tablePhase);
        tablePhase = DrumCurves::wrapPhase(tablePhase + frequency * samplePeriod);
        float body;
        if (!block.mode90 && !firstHalfDone && s >= 0.0f) {
            // w is 1 where s equals its value at the start phase and 0 at the zero crossing. At 1
            // the body is s times the normaliser, which is 1; at 0 it equals the other branch's
            // mix, so the handover does not jump.
            const float w = s * normaliser;
            body = (1.0f - w) * alphaEnvelope * (t - s) + s * (1.0f + w * (normaliser - 1.0f));
        } else {
            // Latches at the first negative sample, so the blend above does not return in later
            // cycles.
            if (s < 0.0f)
                firstHalfDone = 1;
            body = s + alphaEnvelope * (t - s);
        }
        alphaEnvelope *= block.alphaDecay;
        body *= shaper.gain(frequency);
        const float filtered = filter.process(noise.readMono() * kNoiseGain * block.noiseLevel + pulseEnvelope);
        out = body * bodyWeight * block.bodyLevel + noiseEnvelope * filtered;
    }
    // The boost comes after the saturator, so it is not clipped there. It starts at 1 +
    // attackLevel and falls at the pulse's rate.
    out = saturatorB.process(out) * finalGain * (1.0f + block.attackLevel * highBoost);
    highBoost *= block.pulseDecay;
    return out;
}

} // namespace Ysk::Z5M
