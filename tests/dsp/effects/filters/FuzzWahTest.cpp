/*
 * Checks FuzzWah through its parameters, its getters and rendered audio. Some tests only set a
 * parameter and read back the derived value, which needs no prepare. The others set parameters,
 * prepare the effect with the rig's stream info and then render. The tempo test also moves the
 * song position in that same info between blocks.
 */
#include "dsp/blocks/modulation/TempoDivisions.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Ysk::Z5M::FuzzWah;

namespace {
namespace FuzzWahTestHelpers {
constexpr float kRate = 48000.0f;

// Turns a step of the division list into the parameter value that selects it.
float division(int step)
{
    return FuzzWah::typeDivisions()->fromStep(step);
}
} // namespace FuzzWahTestHelpers

} // namespace

// The first render leaves the fuzz with signal in it, the second gives the mixes 9600 frames (200
// ms) to fade, and the third must match the input exactly, so even a tiny rest of a fade would
// fail. With Mix at zero the match must hold from the very first frame, although the fuzz is on.
TEST(FuzzWah, WithBothStagesOffAndFadedOrMixZeroTheOutputIsTheInput)
{
    const std::size_t frames = 9600;
    const DspChannels in = Drive::stereo(Drive::noise(0.5f, frames, 3), Drive::noise(0.5f, frames, 4));
    {
        DspBlockRig rig(FuzzWahTestHelpers::kRate);
        FuzzWah fw(nullptr, nullptr);
        fw.setParameter(FuzzWah::kFuzz, 1.0f);
        fw.prepare(&rig.info);
        rig.rendered(fw, in);
        fw.setParameter(FuzzWah::kFuzz, 0.0f);
        fw.setParameter(FuzzWah::kWah, 0.0f);
        rig.rendered(fw, in); // both mixes fade out
        EXPECT_EQ(rig.rendered(fw, in), in);
    }
    DspBlockRig rig(FuzzWahTestHelpers::kRate);
    FuzzWah dry(nullptr, nullptr);
    dry.setParameter(FuzzWah::kFuzz, 1.0f);
    dry.setParameter(FuzzWah::kMix, 0.0f);
    dry.prepare(&rig.info);
    EXPECT_EQ(rig.rendered(dry, in), in);
}

TEST(FuzzWah, DriveZeroHalvesTheBandAboveTheInputLowPass)
{
    FuzzWah fw(nullptr, nullptr);
    fw.setParameter(FuzzWah::kDrive, 0.0f);
    EXPECT_FLOAT_EQ(fw.getDriveTarget(), -0.5f);
    fw.setParameter(FuzzWah::kDrive, 1.0f);
    EXPECT_NEAR(fw.getDriveTarget(), 98.0f, 0.1f);
}

TEST(FuzzWah, TheFuzzWorksOnTheChannelSumAndFeedsBothChannels)
{
    DspBlockRig rig(FuzzWahTestHelpers::kRate);
    FuzzWah fw(nullptr, nullptr);
    fw.setParameter(FuzzWah::kFuzz, 1.0f);
    fw.setParameter(FuzzWah::kWah, 0.0f);
    fw.prepare(&rig.info);
    const std::size_t frames = 9600;
    const DspChannels out =
        rig.rendered(fw, Drive::stereo(Drive::sine(220.0, 0.5f, frames, FuzzWahTestHelpers::kRate), std::vector<float>(frames, 0.0f)));
    for (std::size_t i = 0; i < frames; ++i)
        ASSERT_NEAR(out[0][i], out[1][i], 1e-6f) << i;
    // Without this level check two silent outputs would pass the comparison above. The right input
    // is silent, so what is heard there came from the left.
    EXPECT_GT(rmsLinear(out[1], frames / 2, frames), 0.01);
}

TEST(FuzzWah, PTCCSwitchesToTheEnvelopeAndTheRateShowsPercent)
{
    FuzzWah fw(nullptr, nullptr);
    EXPECT_EQ(fw.getParameterInfo(FuzzWah::kModRate)->type, FuzzWah::typeDivisions());
    const char byte = 0;
    EXPECT_FALSE(fw.setData(Ysk::Z5M::fourCharCode("Z5zz"), &byte, 1));
    // The id alone makes the switch: no data comes with it. An unknown id is refused with false.
    EXPECT_TRUE(fw.setData(Ysk::Z5M::fourCharCode("PTCC"), nullptr, 0));
    EXPECT_TRUE(fw.isEnvelopeMode());
    EXPECT_EQ(fw.getParameter(FuzzWah::kModMode), 1.0f);
    EXPECT_EQ(fw.getParameterInfo(FuzzWah::kModRate)->type, Ysk::Z5M::Z5Effect::typePercent());
    EXPECT_TRUE(fw.isParameterInfoDynamic(FuzzWah::kModRate));
    EXPECT_FALSE(fw.isParameterInfoDynamic(FuzzWah::kModMode));
    // The table every instance shares keeps the division list.
    FuzzWah other(nullptr, nullptr);
    EXPECT_EQ(other.getParameterInfo(FuzzWah::kModRate)->type, FuzzWah::typeDivisions());
}

// The value is one over the division's length in beats: six quarters last 6 beats and give 1/6,
// one quarter gives 1.
TEST(FuzzWah, SixQuartersIsASixthOfACyclePerBeat)
{
    FuzzWah fw(nullptr, nullptr);
    fw.setParameter(FuzzWah::kModRate, FuzzWahTestHelpers::division(1));
    EXPECT_FLOAT_EQ(fw.getCyclesPerBeat(), 1.0f / 6.0f);
    fw.setParameter(FuzzWah::kModRate, FuzzWahTestHelpers::division(9));
    EXPECT_FLOAT_EQ(fw.getCyclesPerBeat(), 1.0f);
}

TEST(FuzzWah, AtAQuarterTheSongLockedLfoSweepsOncePerBeat)
{
    DspBlockRig rig(FuzzWahTestHelpers::kRate, 32);
    Conformance::SongPosition::start(rig.info, 120.0, 0.0);
    FuzzWah fw(nullptr, nullptr);
    fw.setParameter(FuzzWah::kModRate, FuzzWahTestHelpers::division(9)); // "4"
    fw.setParameter(FuzzWah::kModDepth, 0.75f);
    fw.prepare(&rig.info);
    std::vector<float> block(32, 0.1f);
    std::vector<std::size_t> rises;
    float previous = fw.getPedalPosition();
    // At 120 beats per minute a beat lasts 0.5 s, or 24000 frames, so four beats take 3000 blocks
    // of 32.
    const std::size_t blocks = 4 * 24000 / 32;
    for (std::size_t b = 0; b < blocks; ++b) {
        DspChannels in = Drive::stereo(block, block);
        rig.render(fw, in);
        // The position moves on only after the render, so the effect sees the position at which
        // its block starts.
        Conformance::SongPosition::advance(rig.info, 32);
        const float now = fw.getPedalPosition();
        // An upward crossing of the middle happens once per sweep. The pedal is read once per
        // block, so a crossing is known to 32 frames, well inside the 2 % tolerance of 480.
        if (previous < 0.5f && now >= 0.5f)
            rises.push_back(b * 32);
        previous = now;
    }
    ASSERT_GE(rises.size(), 3u);
    for (std::size_t i = 1; i < rises.size(); ++i)
        EXPECT_NEAR(static_cast<double>(rises[i] - rises[i - 1]), 24000.0, 0.02 * 24000.0) << i;
}
