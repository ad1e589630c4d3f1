/*
 * Checks a tube stage at three points: the gain targets its parameters produce, the static shaper
 * by itself, and the output of the complete module. Gains can be read straight after a parameter
 * is set, without rendering. The rendered tests feed it broken samples and silence, to show that
 * its internal state stays finite and starts at rest.
 */
#include "dsp/effects/distortion/TubeDrive.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Felu::Test;
using Ysk::Z5M::TubeDrive;

namespace {

constexpr float kTubeRate = 48000.0f;

} // namespace

TEST(TubeDrive, GainsFollowDriveHeadroomAndOutput)
{
    DspBlockRig rig(kTubeRate);
    TubeDrive tube(nullptr, nullptr);
    tube.prepare(&rig.info);
    EXPECT_NEAR(tube.getInputGainTarget(), 1.728f, 1e-3f);
    // At the default settings the two gains are reciprocal: 1.728 × 0.5787 is about 1.
    EXPECT_NEAR(tube.getOutputGainTarget(), 0.5787f, 1e-3f);
    const float unity = tube.getOutputGainTarget();
    tube.setParameter(TubeDrive::kHeadroom, 0.0f);
    EXPECT_NEAR(tube.getInputGainTarget(), 12.77f, 0.01f);
    tube.setParameter(TubeDrive::kDrive, 1.0f);
    // With the headroom at 0 the input gain is already at this value, so full drive adds nothing
    // to it.
    EXPECT_NEAR(tube.getInputGainTarget(), 12.77f, 0.01f);
    // Drive and headroom go back to the values behind unity, so that the ratios below show the
    // output control alone. Its ends, 9.974 and 0.1003, are close to +20 and −20 dB.
    tube.setParameter(TubeDrive::kDrive, 0.0f);
    tube.setParameter(TubeDrive::kHeadroom, 0.5f);
    tube.setParameter(TubeDrive::kOutput, 1.0f);
    EXPECT_NEAR(tube.getOutputGainTarget() / unity, 9.974f, 0.01f);
    tube.setParameter(TubeDrive::kOutput, 0.0f);
    EXPECT_NEAR(tube.getOutputGainTarget() / unity, 0.1003f, 1e-4f);
}

TEST(TubeDrive, TheShaperIsHeldAtTheLimitForLoudAndBrokenInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NEAR(TubeDrive::shape(2.0f), TubeDrive::kShaperPeak, 1e-5f);
    EXPECT_NEAR(TubeDrive::shape(-1000.0f), -TubeDrive::kShaperPeak, 1e-5f);
    EXPECT_NEAR(TubeDrive::shape(inf), TubeDrive::kShaperPeak, 1e-5f);
    // The sign for NaN is left open and only the bound counts. A NaN result would fail here too,
    // as comparisons with NaN are false.
    EXPECT_LE(std::fabs(TubeDrive::shape(nan)), TubeDrive::kShaperPeak + 1e-5f);
    for (float u = -3.0f; u <= 3.0f; u += 0.01f)
        ASSERT_LE(std::fabs(TubeDrive::shape(u)), TubeDrive::kShaperPeak + 1e-6f) << u;

    DspBlockRig rig(kTubeRate);
    TubeDrive tube(nullptr, nullptr);
    tube.setParameter(TubeDrive::kDrive, 1.0f);
    tube.prepare(&rig.info);
    // A hundredfold overload with three broken samples early on: a NaN kept in a recursive state
    // would spread to the later output, which is why the whole rendering is checked.
    std::vector<float> x = Drive::sine(100.0, 100.0f, 4800, kTubeRate);
    x[100] = nan;
    x[200] = inf;
    x[300] = -inf;
    const DspChannels out = rig.rendered(tube, Drive::stereo(x, x));
    EXPECT_TRUE(Drive::finite(out));
}

TEST(TubeDrive, SilenceSettlesToZeroBecauseTheDcTrackerStartsAtTheBias)
{
    DspBlockRig rig(kTubeRate);
    TubeDrive tube(nullptr, nullptr);
    tube.prepare(&rig.info);
    const std::size_t frames = 4800;
    const DspChannels out = rig.rendered(tube, Drive::stereo(std::vector<float>(frames), std::vector<float>(frames)));
    // A tracker starting at zero would let the bias through as a jump at the first frames, so the
    // peak over the whole run is bounded as well as the last sample.
    EXPECT_LT(Drive::peak(out[0]), 2e-4f);
    EXPECT_LT(std::fabs(out[0][frames - 1]), 1e-5f);
}
