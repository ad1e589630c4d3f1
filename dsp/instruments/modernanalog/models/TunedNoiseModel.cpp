/*
 * Mixes white noise, rare impulses and short random bursts, and sends the mix down two paths: a
 * one-pole low-pass and a resonator tuned to the note. update turns the control array into gains,
 * thresholds and the low-pass setting, while render draws the random numbers and refreshes the
 * tuning coefficients once every kControlPeriod calls. init clears filters and counters but leaves
 * the gains that update sets, so update has to run after it and before render.
 */
#include "dsp/instruments/modernanalog/models/TunedNoiseModel.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqContinuousTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kTunedReferenceRate = 48000.0f;
constexpr float kTunedBurstLength = 6.0f * 0.33f;
constexpr float kTunedFeedbackFull = 1.5f;
constexpr float kTunedFeedbackKnee = 0.9f;
constexpr float kTunedFeedbackFall = 5.0f;
constexpr float kTunedCrackleLength = 0.14f;
constexpr float kTunedBurstDepth = 60.0f;
constexpr float kTunedResBurstShare = 0.11f;
constexpr float kTunedResCrackle = 1.6f;
constexpr float kTunedCrackleRange = 0.04f;
constexpr float kTunedCrackleCurve = 0.52f;
constexpr float kTunedCrackleFloor = 0.075f;
constexpr float kTunedCrackleGain = 40.0f;
constexpr float kTunedResonanceBase = 0.8f;
constexpr float kTunedResonanceKnee = 0.8f;
constexpr float kTunedLowpassKnee = 0.25f;
constexpr float kTunedResonatorMix = 1.1f;
constexpr float kTunedResonatorGain = 2.5f;
constexpr float kTunedIntervalBase = 1.69f;
constexpr float kTunedIntervalSpan = 4.69f;
constexpr float kTunedResonanceCentre = 0.366f;
constexpr float kTunedFeedbackNorm = 1.0494f;

const vqParameterTypeExp* tunedNoiseHzType()
{
    static const vqParameterTypeExp type("Hz", nullptr, TunedNoiseModel::kMinHz, TunedNoiseModel::kMaxHz);
    return &type;
}

// Builds the static type during static initialisation, so the first cutoffHz call made by update
// does not have to construct it.
[[maybe_unused]] const bool kTunedNoiseTypeBuilt = (tunedNoiseHzType(), true);

// One channel: four one-pole stages with their zeros at the Nyquist frequency, fed back.
float tunedResonate(TunedNoiseModel::Resonator& s, float in, float g, float k)
{
    // The feedback takes s4 from the previous sample, so no equation has to be solved. Each stage
    // needs both the new and the old output of the stage before it, hence the states are written
    // back only after all four are computed. With a steady input s4 and s2 settle on the same
    // value and the returned difference goes to zero.
    const float e = in - k * s.s4;
    const float s1 = s.s1 + g * (e + s.previous - 2.0f * s.s1);
    const float s2 = s.s2 + g * (s1 + s.s1 - 2.0f * s.s2);
    const float s3 = s.s3 + g * (s2 + s.s2 - 2.0f * s.s3);
    const float s4 = s.s4 + g * (s3 + s.s3 - 2.0f * s.s4);
    s.previous = e;
    s.s1 = s1;
    s.s2 = s2;
    s.s3 = s3;
    s.s4 = s4;
    return s4 - s2;
}

} // namespace

float TunedNoiseModel::cutoffHz(float v) { return tunedNoiseHzType()->toPlain(v); }

void TunedNoiseModel::init(float sampleRate)
{
    rate = sampleRate;
    countdown = 1;
    burstLengthScale = (rate / kTunedReferenceRate) * kTunedBurstLength;
    resonator[0] = Resonator{};
    resonator[1] = Resonator{};
    lowpass.clear();
    burstCountdown = 0;
    intervalCountdown = 0;
    burstAmp = 0.0f;
    feedbackK = 0.0f;
    stageCoef = 0.0f;
}

void TunedNoiseModel::update(bool immediate, const float* c)
{
    // Scales the resonator's excitation, not its feedback: 1.5 up to c[0] = 0.9, then down to 1.0
    // at c[0] = 1, where resonanceScale peaks.
    const float k = c[0] <= kTunedFeedbackKnee ? kTunedFeedbackFull
                                               : kTunedFeedbackFull - kTunedFeedbackFall * (c[0] - kTunedFeedbackKnee);
    const float length = kTunedCrackleLength * c[2] * (1.5f - c[4]);
    const float b = 1.25f - 0.5f * c[5];
    noiseGain = 0.3f * c[1];
    resNoiseGain = 0.5f * k * c[1];
    burstGain = kTunedBurstDepth * c[3] * b;
    resBurstGain = kTunedResBurstShare * k * kTunedBurstDepth * c[3] * b;
    resCrackleGain = length > 0.0f ? kTunedResCrackle * k : 0.0f;
    // Runs from 0.003 at c[4] = 0 to about 0.024 at 1, so the division below never meets zero.
    // That division keeps the crackle's peak at 40 × length however rare the impulses are.
    crackleThreshold = kTunedCrackleRange * (kTunedCrackleCurve * c[4] * c[4] + kTunedCrackleFloor);
    crackleScale = kTunedCrackleGain * length / crackleThreshold;
    if (c[0] < kTunedResonanceKnee) {
        resonanceScale = kTunedResonanceBase;
    } else {
        const float r = 1.0f - 5.0f * (c[0] - kTunedResonanceKnee);
        resonanceScale = kTunedResonanceBase + 0.2f * (1.0f - r * r * r);
    }
    const float x = c[0] < kTunedLowpassKnee ? 1.0f : 1.0f - (c[0] - kTunedLowpassKnee) / (1.0f - kTunedLowpassKnee);
    lowpass.setOnePoleLowpass(immediate, cutoffHz(x), rate);
    // Reaches 1 at c[0] of about 0.91; from there dryGain is zero and only the resonator is heard.
    const float m = std::min(1.0f, kTunedResonatorMix * c[0]);
    dryGain = (1.0f - m) * (1.0f - m);
    resonatorGain = kTunedResonatorGain * m;
    const float shaped = 1.0f - c[5];
    // The longest wait between bursts, in samples: exp(-0.186), about 0.83 s, at c[5] = 0 and
    // exp(-3), about 0.05 s, at c[5] = 1.
    burstIntervalScale = rate * std::exp(kTunedIntervalBase - kTunedIntervalSpan * (0.4f + 0.6f * (1.0f - shaped * shaped)));
    if (immediate) {
        burstCountdown = 0;
        intervalCountdown = 0;
        burstAmp = 0.0f;
    }
}

float TunedNoiseModel::render(float frequency, float& left, float& right)
{
    if (--countdown <= 0) {
        countdown = kControlPeriod;
        const float v = std::clamp(2.0f * frequency / rate, 0.0f, kHighestTuning);
        stageCoef = std::sin(v * DspMath::kHalfPi);
        const float v2 = std::min(v, 0.5f);
        const float q = (v2 - kTunedResonanceCentre) * (v2 - kTunedResonanceCentre);
        // Near v = 0 this gives about 3.98 with resonanceScale at 1 and about 3.19 at 0.8.
        feedbackK = resonanceScale * kTunedFeedbackNorm * (1.0f - v2) * ((20.0f * q + 7.0f) * q + 2.5f);
    }
    const float nL = randomBipolar();
    const float nR = randomBipolar();
    const float r = randomBipolar();
    const float r2 = 2.0f * r;
    // One draw r decides the crackle, the next interval, the burst's length and its height, so
    // these are correlated; a crackle always has a tiny u.
    const float u = (2.0f + r2) * 0.25f;
    const float uL = (1.0f + nL) * 0.5f;
    const float crackle = u < crackleThreshold ? crackleScale * u : 0.0f;
    float beta = 0.0f;
    if (intervalCountdown-- <= 0) {
        const float u2 = u * u;
        // The fourth power favours short waits: u = 0.5 gives a sixteenth of the longest. A result
        // of 0 starts another burst on the next sample, replacing the one still running.
        intervalCountdown = static_cast<std::int32_t>(burstIntervalScale * u2 * u2);
        burstCountdown = static_cast<std::int32_t>(burstLengthScale * u2 * u2);
        burstAmp = u2 * u;
        beta = burstAmp;
    } else if (burstCountdown > 0) {
        --burstCountdown;
        beta = burstAmp;
    }
    float lpL = 0.0f;
    float lpR = 0.0f;
    lowpass.processOnePoleStereoSmoothed(lpL, lpR, noiseGain * nL + uL * crackle + burstGain * beta,
                                         noiseGain * nR + (1.0f - uL) * crackle + r2 * burstGain * beta);
    const float xr = resCrackleGain * crackle;
    const float br = resBurstGain * beta;
    const float rL = resNoiseGain * nL + uL * xr + br;
    const float rR = resNoiseGain * nR + (1.0f - uL) * xr + r2 * br;
    const float outL = tunedResonate(resonator[0], rL, stageCoef, feedbackK);
    const float outR = tunedResonate(resonator[1], rR, stageCoef, feedbackK);
    left = dryGain * lpL + resonatorGain * outL;
    right = dryGain * lpR + resonatorGain * outR;
    // The return value is the left channel alone with kOutputGain applied; left and right are
    // handed back without that gain.
    return kOutputGain * left;
}

} // namespace Ysk::Z5M
