/*
 * Turns two phases into one sample per render() call through a pair of rational functions, then
 * subtracts a slow average. update() turns the controls into targets, and render() walks the
 * smoothed values toward them on every fourth call. init() sets only the rate, the coefficients
 * and the countdown, so a note also needs an immediate update() to place the phases, the smoothed
 * values and dcState before the first render().
 */
#include "dsp/instruments/modernanalog/models/ElectricModel.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/modernanalog/models/OscillatorModelTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kElectricWidthDepth = 0.1f;
constexpr float kElectricWidthFloor = 0.002f;
constexpr float kElectricOffsetDepth = 0.07f;
constexpr float kElectricOffsetShare = 0.7f;
constexpr float kElectricK1Floor = 0.01f;
constexpr float kElectricK1Scale = 0.2f;
constexpr float kElectricRatioSemitones = 48.0f;
// The increments stay below one cycle per sample whatever the frequency.
constexpr float kElectricHighestIncrement = 1.0f;

// Folds a phase that left −1 … 1 back into it.
float electricWrap(float p)
{
    // Phases span 2 per cycle. For 5.5, one subtraction leaves 3.5 and the floor term takes off 4
    // more, giving −0.5. The single subtraction covers the ordinary step without a floor call.
    if (p > 1.0f) {
        p -= 2.0f;
        if (p > 1.0f)
            p -= 2.0f * std::floor((p + 1.0f) * 0.5f);
    } else if (p < -1.0f) {
        p += 2.0f * std::ceil((-1.0f - p) * 0.5f);
    }
    // A non-finite phase would otherwise stay in the oscillator for good, so it restarts at 0.
    return std::isfinite(p) ? p : 0.0f;
}

void electricStep(float& value, float target, float coef) { value += (target - value) * coef; }

} // namespace

float ElectricModel::shape(float x)
{
    // The polynomial equals x(1 − x²)(1 − 0.5x²): it is zero at −1, 0 and 1 with the same slope at
    // both ends, so the phase wrap makes no corner.
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.5f + 0.5f * x2));
}

void ElectricModel::init(float sampleRate)
{
    rate = sampleRate;
    controlCoef = Z5Effect::onePoleCoefficient(kControlHz / rate);
    dcCoef = Z5Effect::onePoleCoefficient(kDcHz / rate);
    countdown = 1;
}

void ElectricModel::update(bool immediate, const float* c, float startFreq)
{
    const float w = kElectricWidthDepth * c[2] * c[2] * c[2] + kElectricWidthFloor;
    const float o = kElectricOffsetDepth * c[3] * c[3];
    ampTarget = 2.0f * c[0];
    widthTarget = w;
    width4Target = 0.25f * w;
    offsetTarget = o;
    offset7Target = kElectricOffsetShare * o;
    // k1, k2 and ratio take effect at once; only the six values with targets are smoothed.
    k1 = (1.0f - c[1]) * (w + kElectricK1Floor) * kElectricK1Scale;
    k2 = w * c[1];
    ratio = OscillatorModelTables::semitones(kElectricRatioSemitones * c[4]);
    const float reach = ratio * startFreq;
    // The fade falls linearly between the two limits: a reach of 13000 Hz gives 7000 / 14000 =
    // 0.5.
    const float fade = reach <= kFadeFromHz ? 1.0f : std::max((kFadeToHz - reach) / (kFadeToHz - kFadeFromHz), 0.0f);
    modDepthTarget = c[5] * c[5] * fade;
    if (immediate) {
        amp = ampTarget;
        width = widthTarget;
        width4 = width4Target;
        offset = offsetTarget;
        offset7 = offset7Target;
        modDepth = modDepthTarget;
        phase1 = 1.0f;
        phase2 = 0.0f;
        // This is what r becomes in render() when y is 0, so the DC blocker starts from the
        // resting level instead of charging up from zero.
        dcState = -(w * c[1]) / (w + o * o);
    }
}

float ElectricModel::render(float frequency)
{
    const float u1 = std::clamp(2.0f * frequency / rate, -kElectricHighestIncrement, kElectricHighestIncrement);
    const float u2 = std::clamp(u1 * ratio, -kElectricHighestIncrement, kElectricHighestIncrement);
    if (--countdown <= 0) {
        countdown = kControlPeriod;
        electricStep(amp, ampTarget, controlCoef);
        electricStep(width, widthTarget, controlCoef);
        electricStep(width4, width4Target, controlCoef);
        electricStep(offset, offsetTarget, controlCoef);
        electricStep(offset7, offset7Target, controlCoef);
        electricStep(modDepth, modDepthTarget, controlCoef);
    }
    phase1 = electricWrap(phase1 + u1);
    phase2 = electricWrap(phase2 + u2);
    const float m = modDepth * shape(phase2);
    const float x = amp * (shape(phase1) + m);
    // Half a unit of phase is a quarter cycle, so y runs a quarter cycle ahead of x while both
    // share the modulation m.
    const float y = amp * (shape(electricWrap(phase1 + 0.5f)) + m);
    // width4 and width have positive floors, which keep both divisions finite when the squared
    // term reaches zero. Once settled, k2 · b peaks at c[1], because k2 holds the same width as a
    // factor.
    const float a = y / (width4 + (x + offset7) * (x + offset7));
    const float b = 1.0f / (width + (y + offset) * (y + offset));
    const float r = k1 * a - k2 * b;
    const float out = r - dcState;
    onePoleStep(dcState, dcCoef, r);
    return out;
}

} // namespace Ysk::Z5M
