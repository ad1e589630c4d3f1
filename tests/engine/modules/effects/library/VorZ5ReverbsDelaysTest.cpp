// The wrapped library reverbs and delays created by tag through the effect rig: each renders a
// wet tail for an impulse at 44.1 and 48 kHz.

#include "tests/engine/modules/effects/library/VorZ5KindsTable.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class VorZ5ReverbsDelaysTest : public SingletonFixture {};

} // namespace

TEST_F(VorZ5ReverbsDelaysTest, EachKindRendersAWetTailForAnImpulse)
{
    const char* const tags[] = { "@Z5Delay", "@Z5DattorroReverb", "@Z5DattorroReverbSimplified", "@Z5DiffuserDelay",
                                 "@Z5DiffusorDelayMKII", "@Z5StereoReverb", "@Z5StereoReverbSimplified" };
    // The tail is measured from 0.05 s on, about sample 2205 at 44.1 kHz and 2400 at 48 kHz, so
    // the dry impulse at sample 0 can't pass for wet output.
    constexpr float kReverbDelayTailFromSeconds = 0.05f;
    constexpr float kReverbDelayAudible = 1e-4f;
    for (const char* tag : tags) {
        ASSERT_TRUE(isRegisteredZ5Kind(tag)) << tag;
        for (const float rate : { 44100.0f, 48000.0f }) {
            Z5KindRig rig(tag, rate);
            ASSERT_NE(rig.effect.get(), nullptr) << tag;
            rig.start();
            const auto frames = static_cast<int>(1.5f * rate);
            // At 44.1 kHz this is 66150 frames of silence per channel, long enough for a delayed
            // repeat to fall inside the measured part.
            std::vector<float> left(static_cast<std::size_t>(frames), 0.0f), right = left;
            left[0] = right[0] = 1.0f;
            float* channels[2] = { left.data(), right.data() };
            // The rig renders in place, so the loop below reads the output from the same two
            // vectors.
            rig.render(channels, frames);
            float tail = 0.0f;
            bool finite = true;
            for (std::size_t i = static_cast<std::size_t>(kReverbDelayTailFromSeconds * rate); i < left.size(); ++i) {
                tail = std::max(tail, std::max(std::fabs(left[i]), std::fabs(right[i])));
                // Finiteness needs its own flag: std::max keeps the old tail when compared with a
                // NaN, and an infinity would even satisfy the loudness check.
                finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            }
            EXPECT_TRUE(finite) << tag << ' ' << rate;
            EXPECT_GT(tail, kReverbDelayAudible) << tag << ' ' << rate;
        }
    }
}
