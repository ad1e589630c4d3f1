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

// Every way of sizing a buffer refuses one longer than the frame limit before asking for
// memory: the buffer is emptied, and the module shows one alert however many are refused.
// A buffer at the limit is given, and a resize keeps the entries it had.
TEST_F(EffectVoiceMemoryTest, BuffersPastTheFrameLimitAreRefusedWithOneAlert)
{
    constexpr std::size_t kFrameLimit = 4096;
    struct Case {
        const char* way;
        bool (*size)(EffectVoiceMemory&, std::vector<float>&, std::size_t);
    };
    const Case ways[] = {
        { "resize", [](EffectVoiceMemory& m, std::vector<float>& b, std::size_t f) { return m.resize(b, f); } },
        { "assignZeros", [](EffectVoiceMemory& m, std::vector<float>& b, std::size_t f) { return m.assignZeros(b, f); } },
        { "assign", [](EffectVoiceMemory& m, std::vector<float>& b, std::size_t f) { return m.assign(b, f, 0.0f, f); } },
    };
    for (const Case& c : ways) {
        ScopedAlertSink alerts;
        EffectVoiceMemory memory("Tester");
        EXPECT_EQ(memory.getFrameLimit(), EffectVoiceMemory::kNoFrameLimit) << c.way;
        memory.setFrameLimit(kFrameLimit);
        std::vector<float> buffer(16, 0.5f);
        EXPECT_FALSE(c.size(memory, buffer, kFrameLimit + 1)) << c.way;
        EXPECT_TRUE(buffer.empty()) << c.way;
        EXPECT_EQ(buffer.capacity(), 0u) << c.way;
        EXPECT_FALSE(c.size(memory, buffer, kFrameLimit * 2)) << c.way;
        ASSERT_EQ(alerts->count(), 1u) << c.way;
        EXPECT_EQ(alerts->requests()[0].title, "Tester") << c.way;
        EXPECT_NE(alerts->requests()[0].message.find(std::to_string(kFrameLimit + 1) + " samples"), std::string::npos)
            << c.way;
        EXPECT_TRUE(memory.hasReported()) << c.way;

        ASSERT_TRUE(c.size(memory, buffer, kFrameLimit)) << c.way;
        EXPECT_EQ(buffer, std::vector<float>(kFrameLimit, 0.0f)) << c.way;
        EXPECT_EQ(alerts->count(), 1u) << c.way;
    }

    EffectVoiceMemory memory("Tester");
    memory.setFrameLimit(kFrameLimit);
    std::vector<float> kept(8, 0.5f);
    ASSERT_TRUE(memory.resize(kept, 12));
    EXPECT_EQ(kept, std::vector<float>({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f }));
}
