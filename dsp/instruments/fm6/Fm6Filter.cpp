/*
 * Runs a voice's ladder filter one sample at a time. start clears the state and derives the fixed
 * one-pole pairs, setMode picks the mixing weights, and setControls turns cutoff, resonance and
 * drive into the coefficients process reads. process feeds the high-passed fourth stage of the
 * previous sample back into the input, so its order of reads and writes matters. start leaves g
 * alone, so snap after setControls is what avoids a glide from an old cutoff.
 */
#include "dsp/instruments/fm6/Fm6Filter.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace Ysk::Z5M::FM6 {

namespace Fm6FilterHelpers {

// Weights for the saturated input and the four stage outputs, in that order. Row 0 takes the
// fourth stage alone; row 8, 1 −4 6 −4 1, is the expansion of (1 − stage)⁴, a four-pole high-pass.
constexpr float kModeGains[Fm6Filter::kModes][5] = {
    {0, 0, 0, 0, 1},     {0, 0, 0, 1, 0},      {0, 0, 1, 0, 0},     {0, 1, 0, 0, 0},    {0, 1, -1, 0, 0},
    {0, 0, 2, -4, 2},    {0, 1, -2, 1, 0},     {0, 1, -3, 3, -1},   {1, -4, 6, -4, 1},  {1, -3, 3, -1, 0},
    {1, -2, 1, 0, 0},    {1, -1, 0, 0, 0},     {1, -2, 2, 0, 0},    {1, -3, 5, -4, 2},  {0, 1, -2, 2, 0},
    {0, 0, 1, -2, 2},    {1, -3, 4, -2, 0},    {0, 2, -6, 8, -4},   {0, 0, 1.5f, -1.5f, 0},
    {0, 0, 0, 2, -2},    {1, -3, 6, -4, 0},    {0, 1, -3, 6, -4},   {1, -4, 9, -10, 4},
};

constexpr float kMinW = 0.0002f;
constexpr float kMaxW = 0.999f;
constexpr float kLowestOmega = 0.00031415926f;
constexpr float kTopOmega = 1.5692255f;
constexpr float kGlide = 0.05f;
constexpr float kMinG = 4e-6f;
constexpr float kMaxG = 0.99f;
constexpr float kCutoffScale = 1.95f;
constexpr float kOutputGain = 4.15f;
constexpr float kTiny = 1e-18f;

float pairC(float omega) { return (0.83067f * omega - 1.8323f) * omega + 1.0f; }

} // namespace Fm6FilterHelpers

// a = (1 + c) / 2 gives the pair unity gain at half the sample rate, and lowpassPair's (1 − c) / 2
// does so at 0 Hz. 8000 Hz at 44100 gives c ≈ 0.226 and a low-pass a ≈ 0.387.
Fm6Filter::Pair Fm6Filter::highpassPair(float frequency, float sampleRate, bool lowestPair)
{
    using namespace Fm6FilterHelpers;
    float w = 2.0f * frequency / sampleRate;
    float omega = 0.0f;
    if (lowestPair) {
        omega = w < kMinW ? kLowestOmega : w * DspMath::kHalfPi;
    } else {
        w = std::max(w, kMinW);
        omega = w <= kMaxW ? w * DspMath::kHalfPi : kTopOmega;
    }
    const float c = pairC(omega);
    return {(c + 1.0f) * 0.5f, c};
}

Fm6Filter::Pair Fm6Filter::lowpassPair(float frequency, float sampleRate)
{
    using namespace Fm6FilterHelpers;
    const float w = std::max(2.0f * frequency / sampleRate, kMinW);
    const float omega = w <= kMaxW ? w * DspMath::kHalfPi : kTopOmega;
    const float c = pairC(omega);
    return {(1.0f - c) * 0.5f, c};
}

void Fm6Filter::start(float sampleRate)
{
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    std::fill(std::begin(z), std::end(z), 0.0f);
    h10 = y4Previous = lowpass = mixPrevious = satPrevious = dc = 0.0f;
    low = highpassPair(kHighpassLow, rate, true);
    dcBlock = highpassPair(kHighpassDc, rate, false);
    drive = lowpassPair(kLowpassDrive, rate);
}

void Fm6Filter::setMode(int mode)
{
    if (mode < 0 || mode >= kModes)
        return;
    std::copy(std::begin(Fm6FilterHelpers::kModeGains[mode]), std::end(Fm6FilterHelpers::kModeGains[mode]), gains);
}

void Fm6Filter::setControls(float cutoff, float sampleRate, float resonance, float driveAmount)
{
    using namespace Fm6FilterHelpers;
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    gTarget = std::clamp(Fm6FilterHelpers::kCutoffScale * cutoff / rate, kMinG, kMaxG);
    // Only NaN differs from itself. Left in gTarget it would enter g through the glide and stay
    // there.
    if (!(gTarget == gTarget))
        gTarget = kMinG;
    const float q = 0.8f * resonance;
    // Resonance 1 gives q = 0.8, r = 0.96 and a feedback of 1.056; the input gain rises with r
    // too, by a factor of 1.96 here.
    const float r = (2.0f - q) * q;
    feedback = 1.1f * r;
    inputGain = 0.0625f * (driveAmount + 1.0f) * (1.0f + r);
    saturationGain = 100.0f * driveAmount * driveAmount;
    outputWeight = 4.0f - 3.5f * driveAmount;
}

float Fm6Filter::process(float x)
{
    // Closes 5 % of the gap per sample, so about 4 % of a cutoff step is left after 64 samples.
    g += (gTarget - g) * Fm6FilterHelpers::kGlide;
    const float d = 1.0f - g;
    const float d2 = d * d;
    const float k = ((1.0f - d2 * d2) * (1.8f - 1.2f * g) + 4.5f * d2 * d2 * d) * -0.85f * feedback;
    // k is negative, so the feedback opposes the input. The clamp holds u to −0.5 … 0.7, which
    // bounds the loop at high resonance.
    const float u = std::clamp(k * h10 + inputGain * x + 1e-10f + 0.5f, 0.0f, 1.2f) - 0.5f;
    const float s0 = u + u * u * (0.3f - u);
    const float omega = (-1.16f * g * g + 3.1416f) * g;
    const float h = omega * 0.5f;
    const float a = 1.0f - omega;
    float input = s0;
    float stages[4];
    for (int i = 0; i < 4; ++i) {
        // y needs the old z, so it comes before the update. With h = omega / 2 and a = 1 − omega a
        // stage settles exactly on a constant input.
        const float y = z[i] + h * input;
        z[i] = a * y + h * input;
        stages[i] = y;
        input = y;
    }
    const float mix = gains[0] * s0 + gains[1] * stages[0] + gains[2] * stages[1] + gains[3] * stages[2]
        + gains[4] * stages[3];
    h10 = low.a * (stages[3] - y4Previous) + low.c * h10;
    y4Previous = stages[3];
    lowpass = drive.a * (mix + mixPrevious) + drive.c * lowpass;
    mixPrevious = mix;
    // At drive 0 the gain is 0, t rests at −0.05 and the 0.018 below cancels nearly all of its
    // cubic; the DC blocker removes what constant remains.
    const float t = std::clamp(saturationGain * lowpass - 0.05f, -1.0f, 1.0f);
    const float sat = (-0.12f * t * t + 0.36f) * t + 0.018f;
    dc = dcBlock.a * (sat - satPrevious) + dcBlock.c * dc;
    satPrevious = sat;
    return Fm6FilterHelpers::kOutputGain * (outputWeight * mix + dc);
}

void Fm6Filter::flush()
{
    using namespace Fm6FilterHelpers;
    // Adding 1e-18 rounds far smaller states away, and subtracting it leaves 0, while ordinary
    // values come back unchanged. It relies on the compiler keeping both operations.
    for (float& state : z)
        state = (state + kTiny) - kTiny;
    h10 = (h10 + kTiny) - kTiny;
    lowpass = (lowpass + kTiny) - kTiny;
    dc = (dc + kTiny) - kTiny;
}

} // namespace Ysk::Z5M::FM6
