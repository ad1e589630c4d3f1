/*
 * Produces a reverb tail one frame at a time from four allpass lines that feed each other through
 * lineOutput, the outputs of the previous frame. The stereo form runs all four lines, the pair
 * form the middle two and the mono form one. Each feedback signal passes through tone, which sets
 * how quickly the lows, the highs and the rest decay. Setters take effect at once, except that
 * room size can glide. The three forms share line and filter state, so after a switch of form, a
 * line that was idle resumes with its old content until clear is called.
 */
#include "dsp/effects/reverbs/engines/DJReverbTank.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/effects/reverbs/RoomReverbLaws.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace DJReverbTankHelpers {

constexpr int kStages = GlidingAllpassChain::kStages;
// Shorten the early stages against the table below: at 48 kHz and full room size the first line's
// 487 becomes 243.5, while its last stage keeps 3407. The closing 1.0 makes that stage match the
// line's base length.
constexpr float kStageFactors[kStages] = { 0.5f, 0.6f, 0.7f, 0.8f, 1.0f, 1.0f };
constexpr float kCoefficientFactors[kStages] = { 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f };
// Stage delays at 48 kHz, [line][stage].
constexpr float kStageBases[DJReverbTank::kLines][kStages] = {
    { 487.0f, 719.0f, 1069.0f, 1567.0f, 2309.0f, 3407.0f },
    { 509.0f, 761.0f, 1123.0f, 1657.0f, 2447.0f, 3607.0f },
    { 659.0f, 971.0f, 1433.0f, 2113.0f, 3119.0f, 4603.0f },
    { 739.0f, 1093.0f, 1613.0f, 2381.0f, 3511.0f, 5179.0f },
};
constexpr float kRoomScale = 0.99f;
constexpr float kRoomFloor = 0.01f;
constexpr float kDefaultFeedbackDry = 0.35f;
constexpr float kDefaultAmbience = 0.5f; // taps and ends both at 0.70625
constexpr float kDefaultLowCrossover = 0.01f;
constexpr float kDefaultHighCrossover = 0.9f;
constexpr float kMinCrossover = 0.0004f;
constexpr float kTopCrossover = 0.999f;
constexpr float kTopTheta = 1.5692255f;

} // namespace DJReverbTankHelpers

DJReverbTank::DJReverbTank()
{
    setSampleRate(44100.0f);
}

void DJReverbTank::setSampleRate(float rate)
{
    using namespace DJReverbTankHelpers;
    sampleRate = std::isnan(rate) ? kMinRate : std::max(kMinRate, rate);
    // Sized for room size 1, whose longest tap is one sample plus the line's base: at 48 kHz the
    // first line gets 3409 samples for a tap of 3408.
    for (int k = 0; k < kLines; ++k)
        lines[k].setLength(static_cast<std::int32_t>(kLineBases[k] * sampleRate / kReferenceRate) + 2);
    std::fill(std::begin(lineOutput), std::end(lineOutput), 0.0f);
    roomSize = 1.0f;
    decay = lowTilt = highTilt = 0.5f;
    setDensity(1.0f);
    updateFeedback();
    feedbackDry = kDefaultFeedbackDry;
    setAmbience(kDefaultAmbience);
    setCrossover(lowpass, kDefaultLowCrossover, false);
    setCrossover(highpass, kDefaultHighCrossover, true);
    updateTapLengths(true);
    flushCountdown = 1;
}

// lineOutput has to be emptied along with the rings, or the old tail would re-enter through the
// feedback mix on the next frame. Density, decay and the other settings stay.
void DJReverbTank::clear()
{
    for (GlidingAllpassChain& l : lines)
        l.clearRings();
    for (OnePoles* filter : { &lowpass, &highpass })
        for (int c = 0; c < kLines; ++c)
            filter->x1[c] = filter->y1[c] = 0.0f;
    std::fill(std::begin(lineOutput), std::end(lineOutput), 0.0f);
    updateTapLengths(true);
}

// Coefficients change at once, without a glide, and fall from the first stage to the last: density
// 0.5 gives 0.35 down to 0.1.
void DJReverbTank::setDensity(float d)
{
    using namespace DJReverbTankHelpers;
    density = d;
    for (GlidingAllpassChain& l : lines)
        for (int i = 0; i < kStages; ++i)
            l.coefficient[i] = d * kCoefficientFactors[i];
}

void DJReverbTank::setRoomSize(bool immediate, float size)
{
    roomSize = size;
    updateTapLengths(immediate);
}

void DJReverbTank::updateTapLengths(bool immediate)
{
    using namespace DJReverbTankHelpers;
    // The floor keeps room size 0 at one percent of the full delays, and the added 1.0 below holds
    // every tap at one sample or more. At 48 kHz, room size 0.5 gives the first tap 1 + 487 * 0.5
    // * 0.505, about 124 samples.
    const float s = (kRoomScale * roomSize + kRoomFloor) * sampleRate / kReferenceRate;
    for (int k = 0; k < kLines; ++k) {
        float targets[kStages];
        for (int i = 0; i < kStages; ++i)
            targets[i] = 1.0f + kStageBases[k][i] * kStageFactors[i] * s;
        if (immediate)
            lines[k].snapDelays(targets);
        else
            lines[k].glideTo(targets, kGlideSamples);
    }
}

void DJReverbTank::setAmbience(float x)
{
    tapGain = RoomReverbLaws::mix(x);
    endGain = RoomReverbLaws::mix(1.0f - x);
}

void DJReverbTank::setDecayTime(float v)
{
    decay = v;
    updateFeedback();
}

void DJReverbTank::setLowDecayTime(float v)
{
    lowTilt = v;
    updateFeedback();
}

void DJReverbTank::setHighDecayTime(float v)
{
    highTilt = v;
    updateFeedback();
}

// A tilt of 0.5 leaves its band at the dry gain, 0 cancels it and 1 lifts it to kFeedbackScale.
// With decay 0.5 and low tilt 1, 0.35 + 0.7 * 0.5 = 0.7.
void DJReverbTank::updateFeedback()
{
    feedbackDry = kFeedbackScale * decay;
    feedbackLow = kFeedbackScale * (2.0f * lowTilt - 1.0f) * (lowTilt > 0.5f ? 1.0f - decay : decay);
    feedbackHigh = kFeedbackScale * (2.0f * highTilt - 1.0f) * (highTilt > 0.5f ? 1.0f - decay : decay);
}

void DJReverbTank::setLowCrossover(float v)
{
    setCrossover(lowpass, v, false);
}

void DJReverbTank::setHighCrossover(float v)
{
    setCrossover(highpass, v, true);
}

// Bilinear one-pole coefficients, with the tangent written as sine over cosine so that nothing
// grows without bound near Nyquist. The two forms of b give unity gain at zero frequency for the
// lowpass and at Nyquist for the highpass. At v = 0.5, a is 0 and b is 0.5.
void DJReverbTank::setCrossover(OnePoles& filter, float v, bool highpass)
{
    using namespace DJReverbTankHelpers;
    const float held = std::isnan(v) ? kMinCrossover : std::max(v, kMinCrossover);
    // The angle stays above 0 and below a quarter turn, so c + s is positive and a stays inside -1
    // to 1, which keeps the recursion stable.
    const float theta = held > kTopCrossover ? kTopTheta : std::min(held, 1.0f) * DspMath::kHalfPi;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    filter.a = (c - s) / (c + s);
    filter.b = highpass ? (1.0f + filter.a) * 0.5f : (1.0f - filter.a) * 0.5f;
}

// Filter states decaying towards zero would end as denormal numbers, which are slow on many
// processors. Checking every 32 frames keeps the cost low.
void DJReverbTank::flushCheck()
{
    if (--flushCountdown > 0)
        return;
    flushCountdown = kFlushPeriod;
    for (int c = 0; c < kLines; ++c) {
        if (std::fabs(lowpass.y1[c]) < kFlushBelow)
            lowpass.y1[c] = 0.0f;
        if (std::fabs(highpass.y1[c]) < kFlushBelow)
            highpass.y1[c] = 0.0f;
    }
}

void DJReverbTank::processStereo(float& left, float& right)
{
    const float o1 = lineOutput[0], o2 = lineOutput[1], o3 = lineOutput[2], o4 = lineOutput[3];
    // Sum and difference pairs double the energy, which the 0.7 in the feedback gains brings to
    // 0.98 at full decay. tone advances its channel's filters, so it may run only once per line
    // and frame.
    const float r1 = lines[0].process(tone(0, o1 - o2) + left);
    const float r2 = lines[1].process(tone(1, o3 - o4) + right);
    const float r3 = lines[2].process(tone(2, -o3 - o4) + left);
    const float r4 = lines[3].process(tone(3, o1 + o2) + right);
    left = endGain * (o1 + o4) + tapGain * (lines[0].stage3Output + lines[3].stage3Output);
    right = endGain * (o2 + o3) + tapGain * (lines[1].stage3Output + lines[2].stage3Output);
    lineOutput[0] = r1;
    lineOutput[1] = r2;
    lineOutput[2] = r3;
    lineOutput[3] = r4;
    flushCheck();
}

void DJReverbTank::processPair(float& left, float& right, float w)
{
    const float o2 = lineOutput[1], o3 = lineOutput[2];
    // With one line feeding each input at w = 0 or 1, the larger factor replaces the gain of the
    // stereo mix: 1.41 * 0.7 = 0.987 at full decay, still below 1.
    const float p = kPairFeedback * (w * o2 + (1.0f - w) * o3);
    const float q = -kPairFeedback * o2;
    const float r2 = lines[1].process(tone(1, p) + left);
    const float r3 = lines[2].process(tone(2, q) + right);
    const float t2 = lines[1].stage3Output;
    const float t3 = lines[2].stage3Output;
    // At w = 1 both sides become 1.6 * 2 = 3.2 times the second line's taps, the same level as
    // processMono. At w = 0 each side takes its own line's early tap and the other line's end.
    const float a = 2.0f * w * (tapGain * t2 + endGain * o2) + (1.0f - w) * (tapGain * t2 + endGain * o3);
    left = kPairOutput * a;
    right = kPairOutput * (w * a + (1.0f - w) * (tapGain * t3 + endGain * o2));
    lineOutput[1] = r2;
    lineOutput[2] = r3;
    flushCheck();
}

void DJReverbTank::processMono(float& left, float& right)
{
    const float o2 = lineOutput[1];
    const float r2 = lines[1].process(0.5f * (left + right) + tone(1, kPairFeedback * o2));
    const float out = kMonoOutput * (endGain * o2 + tapGain * lines[1].stage3Output);
    left = right = out;
    lineOutput[1] = r2;
    flushCheck();
}

} // namespace Ysk::Z5M
