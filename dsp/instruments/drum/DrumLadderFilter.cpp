/*
 * Prepares the ladder for a note and turns its envelope into the two numbers the per-sample loop
 * runs on. setUp keeps the cutoff as a logarithm, so the envelope shifts it by plain addition, and
 * ends by calling updateCoefficients. Processing moves the envelope but leaves the coefficients
 * alone, so the owner must call updateCoefficients again for that movement to be heard.
 */
#include "dsp/instruments/drum/DrumLadderFilter.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {
// Feedback law: ((kDrumLadderQ4 d² + kDrumLadderQ2) d² + kDrumLadderQ0) with d = g − kDrumLadderCentre.
constexpr float kDrumLadderQ4 = 20.0f;
constexpr float kDrumLadderQ2 = 7.0f;
constexpr float kDrumLadderQ0 = 2.5f;
constexpr float kDrumLadderCentre = 0.366f;
constexpr float kDrumLadderWarp = 0.8f;
// Envelope speed: rate e^(kDrumEnvelopeBase − kDrumEnvelopeSpan e) per second.
constexpr float kDrumEnvelopeBase = 6.0f;
constexpr float kDrumEnvelopeSpan = 8.0f;
} // namespace

void DrumLadderFilter::setUp(std::int32_t outputTap, bool isMono, float sampleRate, float cutoff, float resonance,
                             float envelopeDecay, float depth, float wetMix)
{
    // processChannel indexes stage[] with 3 − tap for the lowpass taps, so an unknown tap would
    // read outside the array.
    tap = outputTap >= 0 && outputTap < kTapCount ? outputTap : kLowpass24;
    mono = isMono ? 1 : 0;
    rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    inverseRate = 1.0f / rate;
    logInverseRate = std::log(inverseRate);
    // At 44100 Hz, cutoff 0 gives g = e^3.1514 / 44100, about 0.00053; cutoff 1 gives about 1.58,
    // which updateCoefficients holds to 0.5.
    logOffset = kCutoffSpan * cutoff + kCutoffBase + logInverseRate;
    resonanceScale = kResonanceScale * resonance;
    envelopeCoefficient = 1.0f - std::exp(-std::exp(kDrumEnvelopeBase - kDrumEnvelopeSpan * envelopeDecay) * inverseRate);
    envelopeDepth = depth;
    mix = wetMix;
    envelope = 1.0f;
    envelopeRunning = 1;
    dither = kDither;
    channel[0] = Channel {};
    channel[1] = Channel {};
    updateCoefficients();
}

void DrumLadderFilter::updateCoefficients()
{
    const float x = envelopeDepth * envelope + logOffset;
    const float g = std::min(std::exp(x), kMaxG);
    a = kDrumLadderWarp * (1.0f - g) * g + g;
    const float d = g - kDrumLadderCentre;
    const float d2 = d * d;
    // At g = 0.5 and resonance 1, d is 0.134 and k comes to about 1.4.
    k = ((kDrumLadderQ4 * d2 + kDrumLadderQ2) * d2 + kDrumLadderQ0) * (1.0f - g) * resonanceScale;
}

} // namespace Ysk::Z5M
