#include "engine/modules/effects/EffectVoiceMemory.h"

#include "engine/modules/effects/builtin/time/GranularShifterEffect.h"
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"
#include "engine/modules/effects/builtin/time/VorRotarySpeaker.h"

#include "tests/support/EffectRig.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::EffectVoiceMemory;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class EffectVoiceMemoryTest : public SingletonFixture {};

} // namespace

TEST_F(EffectVoiceMemoryTest, FramesOfGivesNoFramesForUnusableCountsAndCapsHugeOnes)
{
    struct Case {
        double frames;
        std::size_t expected;
    };
    const Case cases[] = {
        { static_cast<double>(kNaN), 0 },
        { static_cast<double>(kInfinity), 0 },
        { -static_cast<double>(kInfinity), 0 },
        { -1.0, 0 },
        { 0.0, 0 },
        { 0.5, 0 },
        { 44100.75, 44100 },
        { 1.0e30, EffectVoiceMemory::kMaxFrames },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectVoiceMemory::framesOf(c.frames), c.expected) << c.frames;
}

// A host rate that is not a positive finite number sizes no buffer from garbage: no memory
// is asked for, no alert shows, the voice renders finite samples, and a usable rate
// afterwards gives a working voice again.
TEST_F(EffectVoiceMemoryTest, UnusableHostRatesSizeNoBufferAndShowNoAlert)
{
    const std::string tags[] = { Vor::SlowdownEffect::kTag, Vor::GranularShifterEffect::kTag,
                                 Vor::VorRotarySpeaker::kTag };
    const float rates[] = { kNaN, kInfinity, -kInfinity, -1.0f };
    const std::vector<float> input(512, 0.25f);
    for (const std::string& tag : tags) {
        for (const float rate : rates) {
            ScopedAlertSink alerts;
            EffectRig rig { tag };
            rig.start();
            rig.instrument.plugin->setSampleRate(rate);
            rig.effect->setSampleRate(rate);
            EXPECT_EQ(alerts->count(), 0u) << tag << " at " << rate;
            for (const float value : rig.process(input))
                ASSERT_TRUE(std::isfinite(value)) << tag << " renders at " << rate;

            rig.instrument.plugin->setSampleRate(EffectRig::kSampleRate);
            rig.effect->setSampleRate(EffectRig::kSampleRate);
            const std::vector<float> output = rig.process(input);
            ASSERT_EQ(output.size(), input.size());
            for (const float value : output)
                ASSERT_TRUE(std::isfinite(value)) << tag << " at " << rate;
            EXPECT_EQ(alerts->count(), 0u) << tag << " at " << rate;
        }
    }
}
