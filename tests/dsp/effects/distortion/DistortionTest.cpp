/*
 * Tests the distortion module at three depths: the static shaping function, the target values that
 * parameters produce, and rendered audio. The target checks read getters without rendering, while
 * the mode, mix and stereo checks run a prepared module through the block rig and then look at its
 * shape counter or its output.
 */
#include "dsp/effects/distortion/Distortion.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Ysk::Z5M::Distortion;

namespace {
namespace DistortionTestHelpers {
constexpr float kRate = 48000.0f;

// Turns a mode index into the parameter value setParameter expects, so the tests do not depend on
// how the modes are spaced.
float modeValue(int step)
{
    return Distortion::typeModes()->fromStep(step);
}
} // namespace DistortionTestHelpers

} // namespace

TEST(Distortion, SoftAndWrapReshapeAClippedPeakAndHardNeverRunsThePolynomial)
{
    EXPECT_NEAR(Distortion::shape(0.25f, 110.0f), 0.2188f, 0.002f);
    EXPECT_NEAR(Distortion::shape(0.25f, 220.0f), 0.0317f, 0.002f);
    EXPECT_EQ(Distortion::shape(0.25f, 0.0f), 0.25f);

    DspBlockRig rig(DistortionTestHelpers::kRate);
    const std::size_t frames = 4800;
    const auto x = Drive::sine(200.0, 0.5f, frames, DistortionTestHelpers::kRate);
    for (int step = 0; step < 3; ++step) {
        // A new module for each mode starts its counter afresh. The other two modes must count
        // 4800, one per frame and not 9600, because Stereo is left off and both channels share one
        // shaped signal.
        Distortion hard(nullptr, nullptr);
        hard.setParameter(Distortion::kMode, DistortionTestHelpers::modeValue(step));
        hard.prepare(&rig.info);
        rig.rendered(hard, Drive::stereo(x, x));
        if (step == 0) {
            EXPECT_EQ(hard.getShapeCount(), 0u);
        } else {
            EXPECT_EQ(hard.getShapeCount(), frames) << step;
        }
    }
}

TEST(Distortion, TheThresholdTradesDriveAgainstOutputTenfoldAtItsBottom)
{
    Distortion top(nullptr, nullptr);
    Distortion bottom(nullptr, nullptr);
    top.setParameter(Distortion::kHeadroom, 1.0f);
    bottom.setParameter(Distortion::kHeadroom, 0.0f);
    EXPECT_NEAR(bottom.getDriveTarget() / top.getDriveTarget(), 10.0f, 0.05f);
    // The output target includes a constant 0.00001, which would distort the ratio unless removed
    // from both sides. Ten times the drive then meets a tenth of the output.
    EXPECT_NEAR((bottom.getOutputTarget() - 0.00001f) / (top.getOutputTarget() - 0.00001f), 0.1f, 0.001f);
}

TEST(Distortion, HighCutAtItsTopLiftsNyquistThreefold)
{
    DspBlockRig rig(DistortionTestHelpers::kRate);
    Distortion d(nullptr, nullptr);
    d.prepare(&rig.info);
    EXPECT_FLOAT_EQ(d.getHighCutTarget(), 1.5f);
    // A one-pole y += 1.5 (x − y) has gain 1.5 / (2 − 1.5) = 3 at Nyquist.
    d.setParameter(Distortion::kHighCut, 0.75f);
    // Under a coefficient of 1 the same formula no longer lifts Nyquist: 0.8 would give 0.8 / 1.2
    // = 0.67.
    EXPECT_LT(d.getHighCutTarget(), 1.0f);
}

TEST(Distortion, MixZeroGivesTheInputExactly)
{
    DspBlockRig rig(DistortionTestHelpers::kRate);
    Distortion d(nullptr, nullptr);
    d.setParameter(Distortion::kMix, 0.0f);
    d.setParameter(Distortion::kStereo, 1.0f);
    d.prepare(&rig.info);
    const std::size_t frames = 4096;
    const DspChannels in = Drive::stereo(Drive::noise(0.8f, frames, 7), Drive::noise(0.8f, frames, 9));
    const DspChannels out = rig.rendered(d, in);
    // There is no tolerance, so any leftover wet signal or added offset large enough to change a
    // sample fails.
    EXPECT_EQ(out, in);
}

TEST(Distortion, MonoWorksOnTheChannelAverageAndStereoKeepsTheChannelsApart)
{
    DspBlockRig rig(DistortionTestHelpers::kRate);
    const std::size_t frames = 4800;
    const auto x = Drive::sine(300.0, 0.5f, frames, DistortionTestHelpers::kRate);
    // With the right channel empty, the average is half the sine, a peak of 0.25 going into both
    // sides in mono.
    const DspChannels leftOnly = Drive::stereo(x, std::vector<float>(frames, 0.0f));
    Distortion mono(nullptr, nullptr);
    mono.prepare(&rig.info);
    const DspChannels a = rig.rendered(mono, leftOnly);
    EXPECT_GT(rmsLinear(a[1], frames / 2, frames), 0.01);
    Distortion stereo(nullptr, nullptr);
    stereo.setParameter(Distortion::kStereo, 1.0f);
    stereo.prepare(&rig.info);
    const DspChannels b = rig.rendered(stereo, leftOnly);
    EXPECT_LT(rmsLinear(b[1], frames / 2, frames), 1e-3);
    // Makes sure the quiet right channel comes from separation and not from a module that outputs
    // nothing.
    EXPECT_GT(rmsLinear(b[0], frames / 2, frames), 0.01);
}
