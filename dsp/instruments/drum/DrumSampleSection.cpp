/*
 * Maps the sample section's parameter rows to ready values and plays one sample voice from them.
 * set runs when a row changes; start copies the block, so later edits do not reach a sounding
 * note, and prepares either the ladders or the Swing biquads; tick then reads a frame, sets its
 * stereo width, applies fade-in and level, filters it and scales it by the spike. Rows mapped with
 * the sample rate have to be mapped again when the rate changes.
 */
#include "dsp/instruments/drum/DrumSampleSection.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/FastMath.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/drum/DrumKickSections.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr int kDrumSampleLastChoice = 6;
constexpr int kDrumSampleLoopingChoices = 5;
constexpr int kDrumSampleTwelveDb = 2;
constexpr int kDrumSampleLinearSlope = 3;

} // namespace

void DrumSampleBlock::set(int row, float v, float plain, float sr)
{
    switch (row) {
    case 1: choice = std::min(static_cast<int>(plain), kDrumSampleLastChoice); break;
    case 2: rateFactor = v > 0.5f ? 1.0f + 2.0f * (v - 0.5f) : 1.0f + (v - 0.5f); break;
    case 3: level = 16.0f * v * v; break;
    case 4: fadeInMs = plain; break;
    case 5:
        // At v = 1 the spike starts at 32 and the compensation is 1/16, so the peak is twice the
        // plain level instead of 32 times.
        spike = 31.0f * v * v + 1.0f;
        compensation = 1.0f / (15.0f * v * v + 1.0f);
        break;
    case 6: spikeCoefficient = DrumCurves::smoothing(0.6f * v, sr); break;
    case 7: holdTime = plain * 0.001f; break;
    case 8:
        decay = DrumCurves::decay(v, 1.0f, sr);
        // Taken alone, this step brings a level of 1 to 0 in v + 0.01 seconds: 441 samples for v =
        // 0 at 44.1 kHz.
        linearStep = 1.0f / ((v + 0.01f) * sr);
        break;
    case 9: holdDecay = DrumCurves::decay(0.8f * v + 0.2f, 1.0f, sr); break;
    case 10: swingOffset = v; break;
    case 11: width = v; break;
    case 12:
        highpass = 1.1f * v;
        swingHighpassHz = 10000.0f * v;
        break;
    case 13: resonance = v; break;
    case 14: gain = 4.0f * v * v; break;
    // The factor 2.9 splits the range at about 0.345 and 0.69, and the clamp holds the result to
    // the three modes.
    case 15: clip = std::clamp(static_cast<int>(2.9f * v), 0, static_cast<int>(kSwing)); break;
    case 16: swingLowpassHz = 10000.0f * v + 5000.0f; break;
    case 17: {
        const int step = static_cast<int>(plain);
        // Step 3 selects the linear decay and leaves slope at 0, which keeps the third filter
        // stage on in start; step 2 turns that stage off.
        linearDecay = step == kDrumSampleLinearSlope ? 1 : 0;
        slope = step == kDrumSampleLinearSlope ? 0 : step;
        break;
    }
    case 18: swingQ = 10.0f * v + 0.5f; break;
    default: break;
    }
}

namespace {

// The section's corner in radians per sample, held inside the band the designs keep stable.
float drumAngle(float hz, float period)
{
    // 15000 Hz at a rate of 22050 Hz is a ratio of 0.68 and is held to 0.49, just below half the
    // rate; 0 Hz becomes 1e-5.
    return 2.0f * DspMath::kPi * std::clamp(hz * period, DrumBiquad::kMinCornerRatio, DrumBiquad::kMaxCornerRatio);
}

} // namespace

void DrumBiquad::lowpass(float hz, float q, float period)
{
    const float w = drumAngle(hz, period);
    use(BiquadDesign::lowpass(std::cos(w), BiquadDesign::alphaOf(std::sin(w), std::max(q, kMinQ))).dividedByA0());
}

void DrumBiquad::highpass(float hz, float q, float period)
{
    const float w = drumAngle(hz, period);
    use(BiquadDesign::highpass(std::cos(w), BiquadDesign::alphaOf(std::sin(w), std::max(q, kMinQ))).dividedByA0());
}

void DrumBiquad::firstOrderHighpass(float hz, float period)
{
    use(BiquadDesign::firstOrderHighpass(BiquadDesign::firstOrderPole(0.5f * drumAngle(hz, period))));
}

float DrumSampleState::swing(float x, float offset)
{
    // The result lies between 0 and 2o: with o = 0.5 an input of 1 gives about 0.985 and silence
    // about 0.146, a constant part the high-pass stages after it block. The floor on o keeps
    // shifted / o finite.
    const float o = std::max(offset, DrumSampleBlock::kMinSwingOffset);
    const float shifted = kSwingDrive * x - o;
    const float r = shifted / o;
    return shifted * FastMath::inverseSqrt(1.0f + r * r) + o;
}

void DrumSampleState::start(const DrumSampleBlock& b, float period, const std::int16_t* data, std::int32_t frames,
                            bool stereo)
{
    block = b;
    const float sr = 1.0f / period;
    const bool mono = b.width < kWidthBelow;
    // The two filter sets share memory, so the one this note uses is built afresh before anything
    // else touches it.
    if (b.clip == DrumSampleBlock::kSwing)
        filters.swing = SwingStages{};
    else
        filters.ladder[0] = filters.ladder[1] = DrumLadderFilter{};
    for (DrumLadderFilter& f : filters.ladder) {
        if (b.clip == DrumSampleBlock::kSwing)
            break;
        f.setUp(DrumLadderFilter::kHighpass, true, sr, b.highpass, b.resonance, 0.0f, 0.0f, 1.0f);
        f.envelopeRunning = 0;
        f.updateCoefficients();
    }
    filterOn = b.highpass > 0.0f ? 1 : 0;
    (void)mono;
    spikeValue = b.spike;
    fadeIn = 0.0f;
    const float fadeSamples = b.fadeInMs * 0.001f * sr;
    fadeInStep = fadeSamples > 1.0f ? 1.0f / fadeSamples : 1.0f;
    outputGain = b.level * b.gain * b.compensation;
    // Choices 0 to 4 loop, 5 and 6 play once. At 48 kHz and a rate factor of 1 the reader moves
    // 0.91875 frames per sample.
    reader.start(data, frames, stereo, b.choice < kDrumSampleLoopingChoices, b.rateFactor * kReadRate * period);
    thirdStage = b.slope != kDrumSampleTwelveDb ? 1 : 0;
    for (int c = 0; c < 2 && b.clip == DrumSampleBlock::kSwing; ++c) {
        filters.swing.low[c].lowpass(b.swingLowpassHz, b.swingQ, period);
        filters.swing.high[c].highpass(b.swingHighpassHz, 10.0f * b.resonance + 0.5f, period);
        filters.swing.first[c].firstOrderHighpass(b.swingHighpassHz, period);
    }
}

void DrumSampleState::tick(float lambda, float& left, float& right)
{
    float l = 0.0f, r = 0.0f;
    reader.readStereo(l, r);
    const bool mono = block.width < kWidthBelow;
    if (mono) {
        // Below the width limit the left channel alone is used, not the mean of both.
        r = l;
    } else {
        // Width 0.5 turns 0.8 and 0.2 into 0.65 and 0.35: the sum is kept and the difference
        // halved.
        const float sum = l + r, difference = block.width * (l - r);
        l = 0.5f * (sum + difference);
        r = 0.5f * (sum - difference);
    }
    fadeIn = std::min(fadeIn + fadeInStep, 1.0f);
    const float a = fadeIn * lambda;
    if (block.clip != DrumSampleBlock::kSwing) {
        l *= a;
        r *= a;
        if (filterOn) {
            l = filters.ladder[0].process(l);
            r = mono ? l : filters.ladder[1].process(r);
        }
    } else {
        float* channel[2] = {&l, &r};
        for (int c = 0; c < 2; ++c) {
            // The level comes after the shaper, so the amount of shaping does not change as the
            // note decays.
            float x = swing(*channel[c], block.swingOffset) * a;
            x = filters.swing.high[c].process(filters.swing.low[c].process(x));
            if (thirdStage)
                x = filters.swing.first[c].process(x);
            *channel[c] = x;
        }
    }
    const float g = outputGain * spikeValue;
    left = l * g;
    right = r * g;
    onePoleStep(spikeValue, block.spikeCoefficient, 1.0f);
}

} // namespace Ysk::Z5M
