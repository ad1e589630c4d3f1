/*
 * Checks a granular delay that writes its input into a circular history and plays it back through
 * a fixed set of grain slots. Most checks render a stretch of noise and then read the slots,
 * counters and coefficients, since random settings make the audio itself hard to predict. A slot
 * with an envelope above zero is sounding; the index of its grain counts floats, two per stereo
 * frame, and falls as the grain moves toward newer audio.
 */
#include "dsp/effects/pitch/GrainCloud.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(GrainCloud, TheHistoryHoldsSixteenSecondsOfInterleavedFramesWithTwoGuards)
{
    ModulationRig rig;
    GrainCloud cloud(nullptr, nullptr);
    cloud.prepare(&rig.info);
    EXPECT_EQ(cloud.getHistoryLength(), 2 * static_cast<std::int32_t>(16.0f * rig.rate()));
    // 16 s at 44100 Hz are 705600 frames or 1411200 floats, and the two guards bring that to
    // 1411202. The tail below is counted in frames.
    EXPECT_EQ(cloud.getHistoryFloats(), 1411202);
    EXPECT_EQ(cloud.getTailLength(), 705600);
    // Defaults: 200 ms grains every 100 ms.
    EXPECT_NEAR(cloud.getGrainLength(), 0.2f * rig.rate(), 0.5f);
}

TEST(GrainCloud, FilterCoefficientsAtTheEndsOfTheirRanges)
{
    ModulationRig rig;
    GrainCloud cloud(nullptr, nullptr);
    cloud.setParameter(GrainCloud::kHighCut, 1.0f);
    cloud.setParameter(GrainCloud::kLowCut, 0.0f);
    cloud.prepare(&rig.info);
    EXPECT_FLOAT_EQ(cloud.getHighCutCoefficient(), 1.33f);
    EXPECT_FLOAT_EQ(cloud.getLowCutCoefficient(), 10.0f / rig.rate());
}

TEST(GrainCloud, NoProbabilityStartsNoGrainAndLeavesSilence)
{
    ModulationRig rig;
    GrainCloud cloud(nullptr, nullptr);
    cloud.setParameter(GrainCloud::kProbability, 0.0f);
    cloud.prepare(&rig.info);
    const ModulationSignal out = rig.render(cloud, rig.noise(0.5f, 1.0));
    EXPECT_EQ(cloud.activeGrains(), 0);
    EXPECT_LT(out.peak(), 1e-6f);
    // The defaults sound.
    GrainCloud sounding(nullptr, nullptr);
    // The same kind of input through default settings must be audible, so the silence above comes
    // from the zero probability and not from the rig.
    sounding.prepare(&rig.info);
    EXPECT_GT(rig.render(sounding, rig.noise(0.5f, 1.0)).peak(), 0.1f);
}

TEST(GrainCloud, AStartFindingItsSlotBusyIsSkipped)
{
    // Eight-second grains begun at 1 Hz, then starts every 10 ms: the ninth finds the first busy.
    ModulationRig rig;
    GrainCloud cloud(nullptr, nullptr);
    cloud.setParameter(GrainCloud::kRate, 0.0f);
    cloud.setParameter(GrainCloud::kLength, 1.0f);
    cloud.prepare(&rig.info);
    rig.render(cloud, rig.noise(0.3f, 0.01));
    EXPECT_EQ(cloud.activeGrains(), 1);
    cloud.setParameter(GrainCloud::kLength, 0.0f); // later grains: 2 samples
    cloud.setParameter(GrainCloud::kRate, 1.0f);
    cloud.setParameter(GrainCloud::kLength, 1.0f);
    // Only slot 0 has been used so far, so the starts that follow work through the other slots
    // before they come back to it.
    for (int slot = 1; slot < GrainCloud::kGrains; ++slot)
        EXPECT_EQ(cloud.getGrain(slot).envelope, 0.0f);
    rig.render(cloud, rig.noise(0.3f, 0.085));
    EXPECT_GE(cloud.getSkippedStarts(), 1);
    // The skipped start must leave the long grain in its slot sounding.
    EXPECT_GT(cloud.getGrain(0).envelope, 0.0f);
}

TEST(GrainCloud, OctaveQuantisationWithFullRandomPitchPlaysOnlyOctaves)
{
    ModulationRig rig;
    GrainCloud cloud(nullptr, nullptr);
    cloud.setParameter(GrainCloud::kRate, 1.0f);
    cloud.setParameter(GrainCloud::kLength, 0.1f);
    cloud.setParameter(GrainCloud::kRandomPitch, 1.0f);
    cloud.setParameter(GrainCloud::kPitchQuantize, GrainCloud::typeQuantize()->fromStep(GrainCloud::kOctaves));
    cloud.prepare(&rig.info);
    std::set<float> heard;
    // Blocks of 64 frames let the loop look at the slots often enough to catch short grains. 2000
    // of them cover about 2.9 s.
    ModulationRig step(44100.0f, 64);
    const ModulationSignal block = step.noise(0.3f, 64.0 / 44100.0);
    for (int b = 0; b < 2000; ++b) {
        step.render(cloud, block);
        for (int slot = 0; slot < GrainCloud::kGrains; ++slot)
            if (cloud.getGrain(slot).envelope > 0.0f)
                heard.insert(cloud.getGrain(slot).semitones);
    }
    // Equality of the sets demands that all three octaves occur, as well as that nothing else
    // does.
    EXPECT_EQ(heard, (std::set<float> { -12.0f, 0.0f, 12.0f }));
    // The quantisation table's ends and a few steps between.
    EXPECT_EQ(GrainCloud::quantized(GrainCloud::kMajor, 1.0f), 0.0f);
    EXPECT_EQ(GrainCloud::quantized(GrainCloud::kMinor, 3.2f), 3.0f);
    // The nearest step wins: -5 and -12 meet at -8.5, so -8.4 goes up to -5 while -8.6 in the next
    // line goes down to -12.
    EXPECT_EQ(GrainCloud::quantized(GrainCloud::kFifths, -8.4f), -5.0f);
    EXPECT_EQ(GrainCloud::quantized(GrainCloud::kFifths, -8.6f), -12.0f);
    EXPECT_EQ(GrainCloud::quantized(GrainCloud::kTwoSemi, 12.0f), 12.0f);
    EXPECT_EQ(GrainCloud::quantized(GrainCloud::kQuantizeOff, 3.3f), 3.3f);
}

TEST(GrainCloud, GrainsStillRingingRenewTheTailAfterTheInputFallsSilent)
{
    ModulationRig rig;
    GrainCloud cloud(nullptr, nullptr);
    cloud.setParameter(GrainCloud::kDelay, 0.5f); // one second back
    cloud.prepare(&rig.info);
    rig.render(cloud, rig.noise(0.5f, 0.8));
    // The noise began 0.8 s earlier and is heard one second late, so it emerges 0.2 s into this
    // silence and fills the last 0.1 s.
    const ModulationSignal silence = rig.constant(0.0f, 0.3);
    const ModulationSignal out = rig.render(cloud, silence, ProcessFlags::kInputSilent);
    EXPECT_GT(out.peak(), 0.05f);
    // A full counter shows that sounding grains kept renewing the tail even though the input was
    // flagged silent.
    EXPECT_EQ(cloud.getTailCounter(), cloud.getTailLength());
}

TEST(GrainCloud, PitchUpForwardsStartsFurtherBackSoTheGrainStaysBehindTheWriter)
{
    ModulationRig rig;
    GrainCloud cloud(nullptr, nullptr);
    cloud.setParameter(GrainCloud::kPitch, 1.0f);
    cloud.prepare(&rig.info);
    rig.render(cloud, rig.noise(0.5f, 64.0 / 44100.0));
    const GrainCloud::Grain& grain = cloud.getGrain(0);
    ASSERT_GT(grain.envelope, 0.0f);
    EXPECT_FLOAT_EQ(grain.speed, -1.0f);
    // Delay 1 frame plus the grain's length, from the writer's first position (the history's
    // last frame), then 64 samples of two reads each moving a frame toward newer ones.
    const auto length = static_cast<std::int32_t>(cloud.getGrainLength());
    // Two floats per frame explain the doubling, and the remainder wraps the start into the
    // history. With a length of 8820 this is 17642 + 1411198 = 1428840, which wraps to 17640.
    const std::int32_t start = (2 * (1 + length) + cloud.getHistoryLength() - 2) % cloud.getHistoryLength();
    // 64 samples of two reads, each moving one frame of two floats, lower the index by 256: 17640
    // becomes 17384.
    EXPECT_EQ(grain.index, start - 4 * 64);
}
