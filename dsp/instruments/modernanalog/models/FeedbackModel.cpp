/*
 * Mixes three waveforms into a recirculating delay and returns the delay's DC-blocked output, so
 * the excitation is heard only after passing through the loop. init() clears the lines, update()
 * stores weights and coefficients and raises retune, and the next render() converts the frequency
 * into delays, since only it knows the frequency. Each line has two taps: tap 1 holds the newest
 * delay and tap 0 the one before it, and both lines share one fade between them.
 */
#include "dsp/instruments/modernanalog/models/FeedbackModel.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/modernanalog/models/BlepSaw.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kFeedbackMinInc = 1e-6f;
// At 0.25 the pulse width limits 2u and 1 − 2u meet at 0.5; a larger increment would cross them
// and break the clamp in feedbackPulse().
constexpr float kFeedbackMaxInc = 0.25f;
constexpr float kFeedbackColourSpan = 20000.0f;
constexpr float kFeedbackColourFloor = 100.0f;
constexpr float kFeedbackClip = 0.5f;

const vqParameterTypeExp* feedbackHzType()
{
    static const vqParameterTypeExp type("Hz", nullptr, FeedbackModel::kMinHz, FeedbackModel::kMaxHz);
    return &type;
}

// Initialising this flag constructs the function's static object, so delayHz() does not have to
// build it on its first call from the audio thread.
[[maybe_unused]] const bool kFeedbackTypeBuilt = (feedbackHzType(), true);

void feedbackResetTaps(FeedbackModel::Line& line)
{
    line.writeIndex = 0;
    for (int k = 0; k < 2; ++k) {
        line.tapIndex[k] = FeedbackModel::kStartTap;
        line.tapFraction[k] = 0.0f;
    }
}

// Tap 0 takes over the current delay, so the next fade starts from what tap 1 was reading.
void feedbackFirstTakesSecond(FeedbackModel::Line& line)
{
    line.tapIndex[0] = line.tapIndex[1];
    line.tapFraction[0] = line.tapFraction[1];
}

// Places tap 1 only. The write index falls, so older samples lie above it: with writeIndex 3950, a
// delay of 100.25 gives index 4050 % 4000 = 50 and fraction 0.25. A non-finite delay becomes the
// longest one.
void feedbackSetDelay(FeedbackModel::Line& line, float d)
{
    const float delay = std::isfinite(d) ? std::clamp(d, FeedbackModel::kShortest, FeedbackModel::kLongest)
                                         : FeedbackModel::kLongest;
    const int whole = static_cast<int>(delay);
    line.tapFraction[1] = delay - static_cast<float>(whole);
    line.tapIndex[1] = (line.writeIndex + whole) % FeedbackModel::kLineSize;
}

// Reads tap k and moves it one sample on.
float feedbackRead(FeedbackModel::Line& line, int k)
{
    const int i = line.tapIndex[k];
    // The fraction leans toward the older neighbour at i + 1. For i = 3999 that neighbour is the
    // guard, which spares a wrap test here.
    const float v = line.samples[i] + line.tapFraction[k] * (line.samples[i + 1] - line.samples[i]);
    // Taps fall in step with the write index, so their distance, and with it the delay, holds
    // between retunes. Every tap must therefore be read once per write.
    line.tapIndex[k] = i == 0 ? FeedbackModel::kLineSize - 1 : i - 1;
    return v;
}

// Writes at the write index and moves it one sample on; the guard copies sample 0.
void feedbackWrite(FeedbackModel::Line& line, float v)
{
    line.samples[line.writeIndex] = v;
    if (line.writeIndex == 0)
        line.samples[FeedbackModel::kLineSize] = v;
    line.writeIndex = line.writeIndex == 0 ? FeedbackModel::kLineSize - 1 : line.writeIndex - 1;
}

// Pulse of width w with both edges corrected; answers the previous sample as 2o − 1.
float feedbackPulse(FeedbackModel::Edge& e, float u, float width)
{
    // Keeping both edges at least two increments from the wrap leaves room for each edge's
    // two-sample correction.
    const float w = std::clamp(width, 2.0f * u, 1.0f - 2.0f * u);
    float o = e.pending;
    float next = 0.0f;
    e.phase += u;
    const bool above = e.phase >= w;
    if (above != (e.high != 0)) {
        const float t = (e.phase - w) / u;
        // A moved width can change the side without the phase having just passed the edge; t then
        // may lie outside the range and no correction is added. For an ordinary crossing from 0.45
        // to 0.55 with w = 0.5, t is 0.5, so the held sample gains 0.125 and the new one loses
        // 0.125.
        if (t >= -1.0f && t <= 1.0f) {
            o += t * t * 0.5f;
            next -= (1.0f - t) * (1.0f - t) * 0.5f;
        }
        e.high = above ? 1 : 0;
    }
    if (e.phase >= 1.0f) {
        e.phase -= 1.0f;
        const float t = std::min(e.phase / u, 1.0f);
        o -= t * t * 0.5f;
        next += (1.0f - t) * (1.0f - t) * 0.5f;
        e.high = 0;
    }
    e.pending = (e.phase < w ? 0.0f : 1.0f) + next;
    return 2.0f * o - 1.0f;
}

} // namespace

float FeedbackModel::delayHz(float v) { return feedbackHzType()->toPlain(v); }

// The lines' contents, taps and filter states all start afresh. The raised retune flag makes the
// first render() compute real delays in place of the starting tap.
void FeedbackModel::init(float sampleRate, float startPhase)
{
    rate = sampleRate;
    triangle.reset(startPhase);
    triangle.belowPeak = startPhase <= 0.5f;
    saw = Edge{ startPhase, 0.0f, 0 };
    pulse = Edge{ startPhase, 0.0f, static_cast<std::uint8_t>(startPhase <= 0.5f ? 1 : 0) };
    // Both lines start silent: a block reused from another voice (or a NaN left in the colour
    // line by an earlier note) would otherwise sound through the taps for good.
    std::fill(std::begin(loopLine.samples), std::end(loopLine.samples), 0.0f);
    std::fill(std::begin(colourLine.samples), std::end(colourLine.samples), 0.0f);
    feedbackResetTaps(loopLine);
    feedbackResetTaps(colourLine);
    loopDc = 0.0f;
    colourState = 0.0f;
    fade = 1.0f;
    fadeStep = 0.0f;
    firstUpdate = 1;
    retune = 1;
    smoothCoef = Z5Effect::onePoleCoefficient(kSmoothingHz / rate);
    loopDcCoef = Z5Effect::onePoleCoefficient(kDcHz / rate);
}

void FeedbackModel::update(bool immediate, const float* c)
{
    // The three weights sum to 1 across c[0] from 0 to 1: triangle at 0, saw at 0.5, pulse at 1.
    // At 0.25, triangle and saw each get 0.5.
    triWeight = c[0] < 0.5f ? 1.0f - 2.0f * c[0] : 0.0f;
    sawWeight = c[0] < 0.5f ? 2.0f * c[0] : 2.0f - 2.0f * c[0];
    pulseWeight = c[0] > 0.5f ? 2.0f * c[0] - 1.0f : 0.0f;
    delayKnob = c[2];
    feedbackTarget = c[3];
    pulseWidth = c[1];
    track = c[5];
    fixedDelay = rate / delayHz(c[2]);
    colourCoef = Z5Effect::onePoleCoefficient((kFeedbackColourSpan * c[4] * c[4] * c[4] + kFeedbackColourFloor) / rate);
    retune = 1;
    if (immediate) {
        feedbackAmount = c[3];
        // Only the first immediate update after init() touches the loop taps; later ones let the
        // loop ring on, while the second line's indices restart each time.
        if (firstUpdate)
            feedbackFirstTakesSecond(loopLine);
        feedbackResetTaps(colourLine);
        loopDc = 0.0f;
        firstUpdate = 0;
    }
}

float FeedbackModel::render(float frequency)
{
    const float u = frequency / rate;
    feedbackAmount += (feedbackTarget - feedbackAmount) * smoothCoef;
    // The delays are set only here, so a changed frequency alters the oscillators at once but the
    // loop only after the next update().
    if (retune) {
        feedbackFirstTakesSecond(loopLine);
        feedbackFirstTakesSecond(colourLine);
        const float up = std::max(u, kFeedbackMinInc);
        // With tracking, the second delay runs from half a period to a whole one: at u = 0.01 that
        // is 50 to 100 samples. Without it, the delay is fixedDelay.
        feedbackSetDelay(colourLine, track * (0.5f + 0.5f * delayKnob) / up + (1.0f - track) * fixedDelay);
        feedbackSetDelay(loopLine, 1.0f / up);
        fade = 0.0f;
        fadeStep = kFadeStep;
        retune = 0;
    }
    const float uc = std::clamp(u, kFeedbackMinInc, kFeedbackMaxInc);
    const float tri = triangle.render(uc, 0.5f);
    const float sawOut = BlepSaw::step(saw.phase, saw.pending, uc);
    const float pulseOut = feedbackPulse(pulse, uc, pulseWidth);
    const float osc = sawWeight * sawOut + pulseWeight * pulseOut + triWeight * tri;
    if (fade < 1.0f)
        fade = std::min(fade + fadeStep, 1.0f);
    // All four taps are read before either line is written, because the slot at the write index
    // still holds the oldest sample.
    const float l1 = feedbackRead(loopLine, 0);
    const float l2 = feedbackRead(loopLine, 1);
    const float k1 = feedbackRead(colourLine, 0);
    const float k2 = feedbackRead(colourLine, 1);
    const float loop = l2 * fade + l1 * (1.0f - fade);
    onePoleStep(loopDc, loopDcCoef, loop);
    const float out = loop - loopDc;
    const float colour = k2 * fade + k1 * (1.0f - fade);
    onePoleStep(colourState, colourCoef, colour);
    feedbackWrite(colourLine, out);
    // At zero feedback the loop returns half of its output; at full feedback it returns all of it
    // plus the coloured signal, and the clip below bounds the growth.
    const float x = 0.5f * osc + feedbackAmount * colourState + (0.5f + 0.5f * feedbackAmount) * out;
    // The difference of absolute values limits x to −0.5 … 0.5 without a branch: 2 gives (2.5 −
    // 1.5) / 2 = 0.5, while 0.2 passes unchanged.
    feedbackWrite(loopLine, (std::fabs(x + kFeedbackClip) - std::fabs(x - kFeedbackClip)) * 0.5f);
    return out;
}

} // namespace Ysk::Z5M
