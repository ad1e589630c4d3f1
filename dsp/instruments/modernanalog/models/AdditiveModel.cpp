/*
 * Sums eight sine partials into a left, a right and a returned mono sample. Six control values set
 * the first partial, spacing, harmonic morph, level tilt, detune and glide. update turns them into
 * coefficients; render applies these to the increments and amplitudes once per control period,
 * while the phases advance every sample. init must come first, because update needs the rate it
 * stores.
 */
#include "dsp/instruments/modernanalog/models/AdditiveModel.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

// Detune direction and depth of each partial.
constexpr float kAdditiveDetune[AdditiveModel::kPartials] = { 0.0f, -1.0f, 1.0f, -0.73f, 0.873f, -0.41f, 0.37f, -0.11f };
constexpr float kAdditiveFirstPartials = 16.0f;
constexpr float kAdditiveSpread = 8.0f;
constexpr float kAdditiveTiltDepth = 50.0f;
constexpr float kAdditiveDetuneDepth = 0.1f;
constexpr float kAdditiveNoGlideBelow = 0.01f;
constexpr float kAdditiveSideGain = 0.7f;
constexpr float kAdditiveMonoGain = 0.35f;

const vqParameterTypeExp* additiveHzType()
{
    static const vqParameterTypeExp type("Hz", nullptr, AdditiveModel::kMinGlideHz, AdditiveModel::kMaxGlideHz);
    return &type;
}

// Forces the function's static type to be built during static initialisation, so that a later
// glideHz call need not construct it.
[[maybe_unused]] const bool kAdditiveTypeBuilt = (additiveHzType(), true);

} // namespace

float AdditiveModel::glideHz(float v) { return additiveHzType()->toPlain(v); }

void AdditiveModel::init(float sampleRate)
{
    rate = sampleRate;
    period = kControlPeriod;
    countdown = 1;
    jump = 1;
}

void AdditiveModel::update(bool immediate, const float* c)
{
    // Truncates to a whole index: c[0] = 0.5 gives 8, so at spacing 1 the undetuned partials sit
    // at 9 to 16 times the frequency.
    first = static_cast<std::int32_t>(kAdditiveFirstPartials * c[0]);
    const float wide = 2.0f * c[1] - 1.0f;
    // Both branches meet at 1 for c[1] = 0.5; 0.75 gives 8 × 0.25 + 1 = 3, and 0 puts every
    // partial on the base frequency.
    spacing = c[1] > 0.5f ? kAdditiveSpread * wide * wide + 1.0f : 2.0f * c[1];
    spacingWhole = std::trunc(spacing + 0.5f);
    morph = c[2];
    const float tilted = 2.0f * c[3] - 1.0f;
    tilt = c[3] > 0.5f ? kAdditiveTiltDepth * tilted * tilted * tilted + 1.0f : 2.0f * c[3];
    detune = kAdditiveDetuneDepth * c[4] * c[4];
    // The rate is divided by the control period because the increments glide once per tick, not
    // per sample.
    glideCoef = c[5] < kAdditiveNoGlideBelow
                    ? 1.0f
                    : Z5Effect::onePoleCoefficient(glideHz(1.0f - c[5]) / (rate / static_cast<float>(kControlPeriod)));
    if (immediate) {
        for (float& p : phases)
            p = 0.0f;
        jump = 1;
    }
}

float AdditiveModel::render(float frequency, float& left, float& right)
{
    if (--countdown <= 0) {
        countdown = period;
        const float f0 = frequency / rate;
        for (int k = 0; k < kPartials; ++k) {
            const float n = static_cast<float>(first + k);
            const float target = (1.0f + kAdditiveDetune[k] * detune) * f0
                                 * ((1.0f - morph) * (n * spacing + 1.0f) + morph * (spacingWhole * n + 1.0f));
            if (jump)
                increments[k] = target;
            else
                increments[k] += (target - increments[k]) * glideCoef;
            // Tests the glided increment, not its target, so a partial is muted only while it is
            // actually too high. Tilt 1 gives levels 1, 1/2, 1/3.
            amplitudes[k] = increments[k] <= kHighestIncrement ? 1.0f / (static_cast<float>(k) * tilt + 1.0f) : 0.0f;
        }
    }
    const ModernAnalogTables& t = ModernAnalogTables::get();
    float p[kPartials];
    float sum = 0.0f;
    for (int k = 0; k < kPartials; ++k) {
        phases[k] += increments[k];
        if (phases[k] > 1.0f)
            phases[k] -= std::floor(phases[k]);
        p[k] = amplitudes[k] * ModernAnalogTables::sineInterpolated(t, phases[k]);
        sum += p[k];
    }
    // Partial 0, which has no detune, feeds both sides; the others go to one side each.
    left = kAdditiveSideGain * (p[0] + p[2] + p[3] + p[6] + p[7]);
    right = kAdditiveSideGain * (p[0] + p[1] + p[4] + p[5]);
    jump = 0;
    return kAdditiveMonoGain * sum;
}

} // namespace Ysk::Z5M
