/*
 * Checks a four-line reverb tank whose delays glide to a new room size instead of fading. Settings
 * are read back through getters and the public fields of the lines, while sound goes through a
 * noise helper that can use any of the three processing forms. Room size takes a flag: true sets
 * the delays at once, false starts a glide of 8000 samples that advances as frames are processed.
 */
#include "dsp/effects/reverbs/engines/DJReverbTank.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;

namespace {

// Stereo noise through the tank; answers the interleaved output.
std::vector<float> runDJTankNoise(DJReverbTank& tank, int frames, int form = 0)
{
    // The fixed seed gives each call the same noise, which lets two tanks be compared output for
    // output. Only the first half of the frames carries noise; the second half is silence, so it
    // holds the tail alone.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(2 * frames));
    for (int i = 0; i < frames; ++i) {
        float l = i < frames / 2 ? noise(rng) : 0.0f;
        float r = i < frames / 2 ? noise(rng) : 0.0f;
        if (form == 0)
            tank.processStereo(l, r);
        else if (form == 1)
            tank.processPair(l, r, 0.3f);
        else
            tank.processMono(l, r);
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

} // namespace

TEST(DJReverbTank, LinesAreSizedByTheRate)
{
    struct DJTankSizeCase {
        float rate;
        int lengths[4];
    };
    const DJTankSizeCase cases[] = {
        { 44100.0f, { 3132, 3315, 4231, 4760 } },
        { 48000.0f, { 3409, 3609, 4605, 5181 } },
        { 22050.0f, { 2273, 2406, 3070, 3454 } }, // sized as at 32000 Hz
    };
    DJReverbTank tank;
    for (const DJTankSizeCase& c : cases) {
        tank.setSampleRate(c.rate);
        for (int k = 0; k < DJReverbTank::kLines; ++k)
            EXPECT_EQ(tank.line(k).getLength(), c.lengths[k]) << c.rate << " line " << k;
    }
    // These checks rely on 22050 Hz being the last case of the loop. The formula below gives 1 +
    // 2271.33 = 2272.33, which is cut to 2272, one less than the line length of 2273.
    EXPECT_FLOAT_EQ(tank.getSampleRate(), 32000.0f);
    // Tuned as at 32000 Hz too: room size 1 puts the last stage of line 1 at 1 + 3407 × 0.6667.
    EXPECT_NEAR(tank.line(0).delay[5], std::min(2272.0f, 1.0f + 3407.0f * 32000.0f / 48000.0f), 1e-2f);
    EXPECT_NEAR(tank.getFeedbackDry(), 0.35f, 1e-6f);
    EXPECT_NEAR(tank.getTapGain(), 0.70625f, 1e-6f);
    EXPECT_NEAR(tank.getEndGain(), 0.70625f, 1e-6f);
}

TEST(DJReverbTank, RoomSizeZeroKeepsEveryDelayAtLeastOneSample)
{
    DJReverbTank tank;
    tank.setSampleRate(48000.0f);
    tank.setRoomSize(true, 0.0f);
    for (int k = 0; k < DJReverbTank::kLines; ++k)
        for (int i = 0; i < GlidingAllpassChain::kStages; ++i)
            EXPECT_GE(tank.line(k).delay[i], 1.0f) << k << "/" << i;
    for (float v : runDJTankNoise(tank, 2000))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(DJReverbTank, RoomSizeGlidesInEqualStepsForEightThousandSamples)
{
    DJReverbTank tank;
    tank.setSampleRate(48000.0f);
    tank.setRoomSize(true, 0.2f);
    const float start = tank.line(2).delay[4];
    tank.setRoomSize(false, 0.8f);
    const float step = tank.line(2).delayStep[4];
    EXPECT_GT(step, 0.0f);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 4000; ++i)
        tank.processStereo(l, r);
    EXPECT_NEAR(tank.line(2).delay[4], start + 4000.0f * step, 0.2f);
    EXPECT_EQ(tank.line(2).glideCount, 4000);

    // A second change restarts the glide from where the delays are.
    const float middle = tank.line(2).delay[4];
    // The target at size 0 is 1 + 31.19 = 32.19, below the present delay, so the new step is
    // negative. It is worked out from the delay reached so far, not from the old target, which
    // keeps the glide free of a jump.
    tank.setRoomSize(false, 0.0f);
    EXPECT_EQ(tank.line(2).glideCount, DJReverbTank::kGlideSamples);
    const float target = 1.0f + 3119.0f * 1.0f * 0.01f;
    EXPECT_NEAR(tank.line(2).delayStep[4], (target - middle) / 8000.0f, 1e-5f);
    for (int i = 0; i < 7999; ++i)
        tank.processStereo(l, r);
    EXPECT_EQ(tank.line(2).glideCount, 1);
    tank.processStereo(l, r);
    EXPECT_EQ(tank.line(2).glideCount, 0);
    // The end must match the target closely, so rounding gathered over 8000 additions may not
    // remain. One more frame then has to leave the delay exactly as it is.
    EXPECT_FLOAT_EQ(tank.line(2).delay[4], target);
    const float settled = tank.line(2).delay[4];
    tank.processStereo(l, r);
    EXPECT_EQ(tank.line(2).delay[4], settled);
}

TEST(DJReverbTank, CrossoversDoNothingWhileBothTiltsAreNeutral)
{
    DJReverbTank a;
    DJReverbTank b;
    a.setSampleRate(44100.0f);
    b.setSampleRate(44100.0f);
    b.setLowCrossover(0.3f);
    b.setHighCrossover(0.05f);
    // Whole outputs are compared for exact equality, so with neutral tilts the crossovers may not
    // change even the last bit of a sample.
    EXPECT_EQ(runDJTankNoise(a, 6000), runDJTankNoise(b, 6000));
    // Tilted, they do.
    a.setSampleRate(44100.0f);
    b.setSampleRate(44100.0f);
    a.setLowDecayTime(0.9f);
    b.setLowDecayTime(0.9f);
    b.setLowCrossover(0.3f);
    EXPECT_NE(runDJTankNoise(a, 6000), runDJTankNoise(b, 6000));
}

TEST(DJReverbTank, FeedbackFollowsDecayAndTilts)
{
    DJReverbTank tank;
    tank.setDecayTime(0.0f);
    EXPECT_EQ(tank.getFeedbackDry(), 0.0f);
    tank.setDecayTime(0.8f);
    tank.setLowDecayTime(0.75f);
    tank.setHighDecayTime(0.25f);
    // The dry gain is 0.7 × 0.8 = 0.56. A tilt runs from -1 to 1 around 0.5, so 0.75 gives 0.5 and
    // 0.25 gives -0.5. A raised tilt is scaled by what the decay leaves up to 1, here 0.2, and a
    // lowered one by the decay itself, 0.8.
    EXPECT_NEAR(tank.getFeedbackDry(), 0.56f, 1e-6f);
    EXPECT_NEAR(tank.getFeedbackLow(), 0.7f * 0.5f * 0.2f, 1e-6f);
    EXPECT_NEAR(tank.getFeedbackHigh(), 0.7f * -0.5f * 0.8f, 1e-6f);
    tank.setAmbience(0.0f);
    EXPECT_FLOAT_EQ(tank.getTapGain(), 1.0f);
    EXPECT_FLOAT_EQ(tank.getEndGain(), 0.0f);
}

TEST(DJReverbTank, EveryFormRingsAndDecaysWithoutAllocating)
{
    for (int form = 0; form < 3; ++form) {
        DJReverbTank tank;
        tank.setSampleRate(48000.0f);
        tank.setDecayTime(0.9f);
        const std::vector<float> out = runDJTankNoise(tank, 96000, form);
        double early = 0.0, late = 0.0;
        // The output is interleaved, so the 48000 noisy frames end at index 96000. Both windows
        // hold 9600 values, or 100 ms: one right after the noise stops, one at the very end.
        for (std::size_t i = 96000; i < 96000 + 9600; ++i)
            early += out[i] * out[i];
        for (std::size_t i = out.size() - 9600; i < out.size(); ++i)
            late += out[i] * out[i];
        EXPECT_GT(early, 1e-3) << form;
        EXPECT_LT(late, early) << form;
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << form;
        float l = 0.1f, r = -0.1f;
        // Counting starts here because the helper above fills a vector of its own.
        CountingAllocator::Scope scope;
        for (int i = 0; i < 1000; ++i) {
            tank.setRoomSize(i % 100 == 0, 0.001f * i);
            tank.processStereo(l, r);
            tank.processPair(l, r, 0.5f);
            tank.processMono(l, r);
        }
        EXPECT_EQ(scope.allocations(), 0u) << form;
    }
}
