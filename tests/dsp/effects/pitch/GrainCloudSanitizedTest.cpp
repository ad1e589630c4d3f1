#include "dsp/effects/pitch/GrainCloud.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(GrainCloudSanitized, GrainsFromTheLongestDelaysAtAnOctaveUpStartInsideTheHistory)
{
    // Delay 4 s, up to 2 s random and 2 s alternating, 8 s grains an octave up (which start a
    // further grain length back): together past the 16 s history.
    ModulationRig rig;
    GrainCloud cloud(nullptr, nullptr);
    cloud.setParameter(GrainCloud::kDelay, 1.0f);
    cloud.setParameter(GrainCloud::kRandomDelay, 1.0f);
    cloud.setParameter(GrainCloud::kAltDelay, 1.0f);
    cloud.setParameter(GrainCloud::kRate, 0.0f);
    cloud.setParameter(GrainCloud::kLength, 1.0f);
    cloud.setParameter(GrainCloud::kPitch, 1.0f);
    for (int run = 0; run < 4; ++run) {
        cloud.prepare(&rig.info);
        const ModulationSignal out = rig.render(cloud, rig.noise(0.5f, 0.02));
        const GrainCloud::Grain& grain = cloud.getGrain(0);
        ASSERT_GT(grain.envelope, 0.0f);
        EXPECT_GE(grain.index, 0);
        EXPECT_LT(grain.index, cloud.getHistoryLength());
        EXPECT_EQ(grain.index % 2, 0);
        for (float x : out.left)
            ASSERT_TRUE(std::isfinite(x));
    }
}
