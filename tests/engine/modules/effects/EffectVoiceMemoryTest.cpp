#include "engine/modules/effects/EffectVoiceMemory.h"

#include "engine/modules/effects/builtin/time/GranularShifterEffect.h"
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"
#include "engine/modules/effects/builtin/time/VorRotarySpeaker.h"

#include "tests/support/BlockTestSignals.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::EffectVoiceMemory;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class EffectVoiceMemoryTest : public SingletonFixture {};

// Every way of sizing a buffer, as a table's cases call them.
struct SizingWay {
    const char* way;
    bool (*size)(EffectVoiceMemory&, std::vector<float>&, std::size_t);
};
const SizingWay kSizingWays[] = {
    { "resize", [](EffectVoiceMemory& m, std::vector<float>& b, std::size_t f) { return m.resize(b, f); } },
    { "assignZeros", [](EffectVoiceMemory& m, std::vector<float>& b, std::size_t f) { return m.assignZeros(b, f); } },
    { "assign", [](EffectVoiceMemory& m, std::vector<float>& b, std::size_t f) { return m.assign(b, f, 0.0f, f); } },
};

std::string samplesText(std::size_t frames) { return std::to_string(frames) + " samples"; }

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
    for (const SizingWay& c : kSizingWays) {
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
        EXPECT_NE(alerts->requests()[0].message.find(samplesText(kFrameLimit + 1)), std::string::npos) << c.way;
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

// With no frame limit the memory itself refuses: an allocation the allocator turns down
// (std::bad_alloc) and a length past what a vector can hold (std::length_error) are caught
// by every way of sizing a buffer, which is emptied with one alert naming the length; once
// the memory is there again the same length is given.
TEST_F(EffectVoiceMemoryTest, AllocationsTheMemoryRefusesAreCaughtWithOneAlert)
{
    constexpr std::size_t kRefusedFrames = 65536;
    const struct {
        const char* thrown;
        std::size_t frames;
        bool byTheAllocator;
    } refusals[] = {
        { "bad_alloc", kRefusedFrames, true },
        { "length_error", std::vector<float>().max_size() + 1, false },
    };
    for (const auto& refusal : refusals) {
        for (const SizingWay& c : kSizingWays) {
            const std::string name = std::string(c.way) + " with " + refusal.thrown;
            ScopedAlertSink alerts;
            EffectVoiceMemory memory("Tester");
            ASSERT_EQ(memory.getFrameLimit(), EffectVoiceMemory::kNoFrameLimit) << name;
            std::vector<float> buffer(16, 0.5f);
            {
                std::optional<CountingAllocator::Refusal> allocator;
                if (refusal.byTheAllocator)
                    allocator.emplace(kRefusedFrames * sizeof(float));
                EXPECT_FALSE(c.size(memory, buffer, refusal.frames)) << name;
                if (allocator) {
                    EXPECT_GE(allocator->refused(), 1u) << name;
                }
            }
            EXPECT_TRUE(buffer.empty()) << name;
            EXPECT_EQ(buffer.capacity(), 0u) << name;
            ASSERT_EQ(alerts->count(), 1u) << name;
            EXPECT_EQ(alerts->requests()[0].title, "Tester") << name;
            EXPECT_NE(alerts->requests()[0].message.find(samplesText(refusal.frames)), std::string::npos)
                << name << ": " << alerts->requests()[0].message;

            ASSERT_TRUE(c.size(memory, buffer, kRefusedFrames)) << name;
            EXPECT_EQ(buffer, std::vector<float>(kRefusedFrames, 0.0f)) << name;
            EXPECT_EQ(alerts->count(), 1u) << name;
        }
    }
}

// An effect whose long buffers the allocator turns down at a new rate passes its input
// through unchanged, with one alert naming the module and the refused length; the same
// rate once the memory is there gives a working effect again.
TEST_F(EffectVoiceMemoryTest, AnEffectWhoseBuffersTheAllocatorRefusesPassesItsInputThrough)
{
    constexpr float kRefusedRate = 48000.0f;
    // Below one second of samples at that rate, above every short buffer the effects size.
    constexpr std::size_t kRefusedBytes = 128u * 1024u;
    const struct {
        const char* tag;
        const char* title;
    } effects[] = {
        { Vor::GranularShifterEffect::kTag, "GranularShifter" },
        { Vor::VorRotarySpeaker::kTag, "RotarySpeaker" },
    };
    const std::vector<float> input = Blocks::noise(1024);
    for (const auto& effect : effects) {
        ScopedAlertSink alerts;
        EffectRig rig { effect.tag };
        rig.start();
        rig.instrument.plugin->setSampleRate(kRefusedRate);
        {
            CountingAllocator::Refusal refusal(kRefusedBytes);
            rig.effect->setSampleRate(kRefusedRate);
            EXPECT_GE(refusal.refused(), 1u) << effect.tag;
        }
        EXPECT_EQ(rig.process(input), input) << effect.tag;
        ASSERT_EQ(alerts->count(), 1u) << effect.tag;
        EXPECT_EQ(alerts->requests()[0].title, effect.title);
        const std::string refusedFrames = samplesText(static_cast<std::size_t>(kRefusedRate));
        EXPECT_NE(alerts->requests()[0].message.find(refusedFrames), std::string::npos)
            << effect.tag << ": " << alerts->requests()[0].message;

        rig.instrument.plugin->setSampleRate(EffectRig::kSampleRate);
        rig.effect->setSampleRate(EffectRig::kSampleRate);
        rig.instrument.plugin->setSampleRate(kRefusedRate);
        rig.effect->setSampleRate(kRefusedRate);
        EXPECT_NE(rig.process(input), input) << effect.tag;
        EXPECT_EQ(alerts->count(), 1u) << effect.tag;
    }
}
