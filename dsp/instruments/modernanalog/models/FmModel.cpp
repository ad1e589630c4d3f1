/*
 * Runs three phase accumulators in unsigned 32-bit arithmetic, where one cycle is 2³² and overflow
 * is the wrap. update() stores the targets and render() smooths levels, feedback and ratios every
 * sample, so init() must be followed by an immediate update() for a note to start at its settings.
 * The carrier's output returns through feedbackState, so the modulators hear it from earlier calls
 * only.
 */
#include "dsp/instruments/modernanalog/models/FmModel.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/modernanalog/models/OscillatorModelTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kFmFeedbackHz = 500.0f;
constexpr float kFmSmoothingHz = 10.0f;
constexpr float kFmKeyScaleFrom = 500.0f;
constexpr float kFmKeyScalePerSemitone = 0.025f;
constexpr float kFmLnSemitoneDown = -0.057762265f; // ln(2^(−1/12))
constexpr float kFmModulator3Octaves = 4.0f;
constexpr float kFmFeedbackDepth = 0.25f;
constexpr float kFmLevelDepth = 2.0f;
constexpr double kFmPhaseCycle = 4294967296.0;
constexpr double kFmOffsetBias = 4.0;
constexpr double kFmOffsetScale = 536870912.0; // 2²⁹

const vqParameterTypeExp* fmHzType()
{
    static const vqParameterTypeExp type("Hz", nullptr, FmModel::kMinHz, FmModel::kMaxHz);
    return &type;
}

// Forces the static mapping object to be built during static initialisation, before update() needs
// it.
[[maybe_unused]] const bool kFmTypeBuilt = (fmHzType(), true);

// Cycles must lie in 0 up to, but not including, 1, as the conversion of a larger or negative
// value is undefined. The callers clamp first. A step of 0.5 becomes 2147483648.
std::uint32_t fmStep(float cycles) { return static_cast<std::uint32_t>(static_cast<double>(cycles) * kFmPhaseCycle); }

} // namespace

float FmModel::fixedHz(float v) { return fmHzType()->toPlain(v); }

std::uint32_t FmModel::offsetPhase(float v)
{
    // Written as a negated range test so that NaN also gives 0.
    if (!(v > -4.0f && v < 4.0f))
        return 0;
    // The bias of 4 makes the value positive before the conversion and vanishes later as four
    // whole cycles. For −0.25, 3.75 · 2²⁹ · 8 is 3.75 cycles; the low 32 bits keep 0.75 of a
    // cycle, which equals −0.25.
    const auto steps = static_cast<std::int64_t>((static_cast<double>(v) + kFmOffsetBias) * kFmOffsetScale);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(steps) * 8u);
}

void FmModel::init(float sampleRate, float startPhase)
{
    rate = sampleRate;
    carrier = 0;
    // The upper limit stays just below a full cycle so that fmStep() fits 32 bits. Both modulators
    // begin here, whereas the carrier begins at zero.
    const float start = std::clamp(startPhase, 0.0f, 0.999999f);
    phase2 = fmStep(start);
    phase3 = phase2;
    feedbackState = 0.0f;
    feedbackCoef = Z5Effect::onePoleCoefficient(kFmFeedbackHz / rate);
    smoothCoef = Z5Effect::onePoleCoefficient(kFmSmoothingHz / rate);
}

void FmModel::update(bool immediate, const float* c, float startFreq)
{
    // Key scaling is fixed by the start frequency and held for the note; later updates and glides
    // do not change it.
    if (immediate) {
        if (startFreq <= kFmKeyScaleFrom) {
            keyScale = 1.0f;
        } else {
            // The logarithm quotient is minus the semitones above 500 Hz. At 1000 Hz, k is 1 − 12
            // · 0.025 = 0.7 and the scale is 0.49; from 40 semitones up it is 0.
            const float k = std::clamp(
                1.0f + kFmKeyScalePerSemitone * std::log(startFreq / kFmKeyScaleFrom) / kFmLnSemitoneDown, 0.0f, 1.0f);
            keyScale = k * k;
        }
        // A NaN start frequency passes through the clamp, and would otherwise spoil both levels.
        if (!std::isfinite(keyScale))
            keyScale = 1.0f;
    }
    ratio2Target = std::exp2(OscillatorModelTables::ratioKnobSemitones(c[0]) / 12.0f);
    ratio3Target = kFmModulator3Octaves * std::exp2(OscillatorModelTables::ratioKnobSemitones(c[2]) / 12.0f);
    fixed2 = fixedHz(c[0]);
    fixed3 = kFmModulator3Octaves * fixedHz(c[2]);
    // Levels are phase offsets in cycles: a control of 0.5 gives half a cycle before key scaling.
    level2Target = kFmLevelDepth * c[1] * c[1] * keyScale;
    level3Target = kFmLevelDepth * c[3] * c[3] * keyScale;
    feedbackTarget = c[4];
    track = c[5];
    if (immediate) {
        level2 = level2Target;
        level3 = level3Target;
        feedback = feedbackTarget;
        ratio2 = ratio2Target;
        ratio3 = ratio3Target;
    }
}

float FmModel::render(float frequency)
{
    level2 += (level2Target - level2) * smoothCoef;
    level3 += (level3Target - level3) * smoothCoef;
    feedback += (feedbackTarget - feedback) * smoothCoef;
    ratio2 += (ratio2Target - ratio2) * smoothCoef;
    ratio3 += (ratio3Target - ratio3) * smoothCoef;
    // Tracking blends the fixed and the note-related frequency linearly in Hz. The fixed values
    // and track are not smoothed, unlike the ratios.
    const float f2 = (1.0f - track) * fixed2 + track * ratio2 * frequency;
    const float f3 = (1.0f - track) * fixed3 + track * ratio3 * frequency;
    const float u2 = std::clamp(f2 / rate, 0.0f, kHighestIncrement);
    const float u3 = std::clamp(f3 / rate, 0.0f, kHighestIncrement);
    const float u1 = std::clamp(frequency / rate, 0.0f, kHighestIncrement);
    // The squared amount limits the feedback to a quarter cycle for controls up to 1 and a state
    // within −1 … 1.
    const float fb = feedback > 0.0f ? kFmFeedbackDepth * feedback * feedback * feedbackState : 0.0f;
    phase2 += fmStep(u2);
    phase3 += fmStep(u3);
    const std::uint32_t fbStep = offsetPhase(fb);
    // Feedback shifts only the phase being read; adding it to phase2 or phase3 would accumulate
    // and change the pitch.
    const float m2 = OscillatorModelTables::sineAtPhase(phase2 + fbStep);
    const float m3 = OscillatorModelTables::sineAtPhase(phase3 + fbStep);
    carrier += fmStep(u1);
    const float out = OscillatorModelTables::sineAtPhase(carrier + offsetPhase(level2 * m2 + level3 * m3));
    onePoleStep(feedbackState, feedbackCoef, out);
    return kOutputGain * out;
}

} // namespace Ysk::Z5M
