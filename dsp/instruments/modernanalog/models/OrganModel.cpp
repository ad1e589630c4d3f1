/*
 * Sums eight sine partials into one organ voice. update turns six controls into targets for the
 * levels, the partial window and the percussion, and render moves towards them once every
 * kControlPeriod samples, then adds the sines on every sample. init leaves the window edges and
 * drawbar levels alone, so a new note needs init, then update with immediate set, before the first
 * render.
 */
#include "dsp/instruments/modernanalog/models/OrganModel.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kOrganRatios[OrganModel::kPartials] = { 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f };
// Drawbar of partials 1..7: 1 the fifths, 0 the octaves, 2 the fifth harmonic.
constexpr int kOrganDrawbar[OrganModel::kPartials] = { -1, 1, 0, 1, 0, 2, 1, 0 };
constexpr float kOrganPercRate = 20.085537f; // e³
constexpr float kOrganEdgeSpan = 15.0f;
constexpr float kOrganEdgeOpen = 7.5f;
constexpr float kOrganPercComp = 0.4f;
constexpr float kOrganPercLevel = 1.5f;
constexpr float kOrganHighestIncrement = 0.5f;

float organClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

float OrganModel::ratioOf(int k) { return kOrganRatios[std::clamp(k, 0, kPartials - 1)]; }
int OrganModel::drawbarOf(int k) { return kOrganDrawbar[std::clamp(k, 0, kPartials - 1)]; }

void OrganModel::init(float sampleRate)
{
    rate = sampleRate;
    // With the countdown at 1 the first render call runs a control tick, so increments and
    // amplitudes are set before any sine is summed.
    countdown = 1;
    firstTick = 1;
    smoothCoef = Z5Effect::onePoleCoefficient(kSmoothingHz / (rate / kControlPeriod));
    // Applied once per control tick, this makes the percussion fall to 1/e in about 50 ms at any
    // sample rate.
    percDecay = std::exp(-kOrganPercRate / (rate / kControlPeriod));
    percEnv = 1.0f;
    for (int k = 0; k < kPartials; ++k) {
        phases[k] = 0.0f;
        amplitudes[k] = 0.0f;
        increments[k] = 0.0f;
    }
}

void OrganModel::update(bool immediate, const float* c)
{
    fundamental = c[0] * c[0];
    drawbars[0] = c[1];
    drawbars[1] = c[2];
    drawbars[2] = c[3];
    // Below 0.5 the control closes the window from the top, above 0.5 from the bottom. At 0.2
    // lowEdge is 3, which keeps partials 0 to 3; at 0.8 highEdge is 3, which keeps 4 to 7 and the
    // fundamental.
    lowEdgeTarget = c[4] < 0.5f ? kOrganEdgeSpan * c[4] : kOrganEdgeOpen;
    highEdgeTarget = c[4] > 0.5f ? kOrganEdgeSpan * (1.0f - c[4]) : kOrganEdgeOpen;
    // Percussion is absent at 0.5 and full at both ends: on ratio 2 towards 0, on ratio 3 towards
    // 1.
    percAmount = c[5] < 0.5f ? 1.0f - 2.0f * c[5] : 2.0f * c[5] - 1.0f;
    percOnThird = c[5] >= 0.5f ? 1 : 0;
    levelComp = 1.0f - kOrganPercComp * percAmount;
    if (immediate) {
        for (float& p : phases)
            p = 0.0f;
        lowEdge = lowEdgeTarget;
        highEdge = highEdgeTarget;
        firstTick = 1;
        percEnv = 1.0f;
    }
}

float OrganModel::render(float frequency)
{
    if (--countdown <= 0) {
        countdown = kControlPeriod;
        lowEdge += (lowEdgeTarget - lowEdge) * smoothCoef;
        highEdge += (highEdgeTarget - highEdge) * smoothCoef;
        const float f0 = std::clamp(frequency / rate, 0.0f, kOrganHighestIncrement);
        const int percPartial = percOnThird ? 3 : 2;
        for (int k = 0; k < kPartials; ++k) {
            // A partial above half the sample rate is held there, not dropped. The cap also lets a
            // single subtraction wrap the phase.
            increments[k] = std::min(f0 * kOrganRatios[k], kOrganHighestIncrement);
            float target;
            // Partial 0 has drawbar index -1, so it must not reach the table lookup below.
            if (k == 0) {
                target = fundamental * levelComp;
            } else {
                // An edge between two partials fades the outer one: lowEdge 4.5 gives partial 5 a
                // weight of 0.5, squared to 0.25.
                const float w1 = organClamp01(lowEdge - static_cast<float>(k) + 1.0f);
                const float w2 = organClamp01(highEdge - static_cast<float>(7 - k) + 1.0f);
                const float a = w1 * w1 * w2 * w2 * drawbars[kOrganDrawbar[k]];
                target = k == percPartial ? a * (1.0f - percAmount) + kOrganPercLevel * percAmount * percEnv
                                          : a * levelComp;
            }
            if (firstTick)
                amplitudes[k] = target;
            else
                amplitudes[k] += (target - amplitudes[k]) * smoothCoef;
        }
        // Decaying after the loop lets the first tick use the full envelope of 1.
        percEnv *= percDecay;
    }
    const ModernAnalogTables& t = ModernAnalogTables::get();
    float sum = 0.0f;
    for (int k = 0; k < kPartials; ++k) {
        phases[k] += increments[k];
        if (phases[k] > 1.0f)
            phases[k] -= 1.0f;
        sum += amplitudes[k] * ModernAnalogTables::sineInterpolated(t, phases[k]);
    }
    firstTick = 0;
    return kOutputGain * sum;
}

} // namespace Ysk::Z5M
