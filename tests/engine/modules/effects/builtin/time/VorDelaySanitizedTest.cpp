/*
 * Renders a delay through every combination of the listed settings, process modes, filter
 * positions, delay times and span lengths, and requires each output sample to be finite. Every
 * combination of settings, mode and filter gets its own rig, set up before it starts, and ends by
 * growing the lines and rendering again.
 */
#include "engine/modules/effects/builtin/time/VorDelay.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::VorDelay;

namespace {

class VorDelaySanitizedTest : public SingletonFixture {};

} // namespace

TEST_F(VorDelaySanitizedTest, EveryModeReadsAndWritesInsideLinesOfAnySize)
{
    // Lines from one sample (a time below one sample) to grown ones, at both ends of each time.
    const char* settings[] = { R"({"maxDelayTime": 0.001, "minDelayTime": 0})", R"({"maxDelayTime": 0.05})",
                               R"({"maxDelayTime": 3, "minDelayTime": 3, "hasFilter": false})",
                               R"({"maxDelayTime": 40, "delayDezipperTime": 5, "feedbackMode": 2})" };
    // Lengths just below, at and above 128, next to very short and long ones.
    const int spans[] = { 1, 2, 127, 128, 129, 1000 };
    for (const char* json : settings) {
        for (const float mode : { 0.0f, 0.5f, 1.0f }) {
            for (const float post : { 0.0f, 1.0f }) {
                // A fresh rig keeps the growth to 60 ms at the end of one pass from reaching the
                // next.
                EffectRig rig(VorDelay::kTag);
                ASSERT_TRUE(rig.setSettings(json));
                rig.start();
                rig.set(VorDelay::kProcessMode, mode);
                rig.set(VorDelay::kPostFeedbackFilter, post);
                for (const float time : { 0.0f, 1.0f, 0.37f }) {
                    rig.set(VorDelay::kLeftDelay, time);
                    // Mirrors the left time, so one line is at its shortest while the other is at
                    // its longest; 0.37 pairs with 0.63.
                    rig.set(VorDelay::kRightDelay, 1.0f - time);
                    for (const int span : spans) {
                        // Three spans' worth of frames, so later spans continue from the state the
                        // earlier ones left.
                        std::vector<float> left(static_cast<std::size_t>(span) * 3, 0.7f), right(left.size(), -0.7f);
                        float* channels[2] = { left.data(), right.data() };
                        rig.render(channels, static_cast<int>(left.size()), span);
                        for (std::size_t i = 0; i < left.size(); ++i)
                            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << json << " " << span;
                    }
                }
                // Growing between spans restarts the lines; the next spans stay inside them.
                ASSERT_TRUE(rig.setSettings(R"({"maxDelayTime": 60})"));
                // The 60 ms just set exceeds the longest time in every entry of the table, the
                // largest being 40.
                rig.process(std::vector<float>(3000, 0.5f), 77);
            }
        }
    }
}
