/*
 * Checks voices that play from a sample held in memory, from the start of a note to the release of
 * the sample. A rig takes one voice from the host's pool and opens a ramp on it; a test then sets
 * the source's range and loop, calls start() and compares the rendered frames with frame numbers.
 * The last two tests follow the sample's ownership instead: stopping hands it to a queue, and
 * draining that queue on another thread frees it.
 */
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/voice/SamplerVoiceMemoryMode.h"
#include "tests/engine/modules/sampler/voice/SamplerVoiceTestSupport.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using Felu::Test::CountingAllocator;
using Felu::Test::FakeSamplerHost;
using Felu::Test::FakeSamplerOwner;
using Felu::Test::RampSample;
using Vor::SamplerVoiceMemoryMode;

namespace {

// The root and the played note: 440 Hz, so the increment is exactly the rate ratio.
constexpr float kRootNote = 69.0f;
constexpr double kHostRate = 44100.0;
namespace SamplerVoiceMemoryModeTestHelpers {
constexpr int kBlock = 64;
} // namespace SamplerVoiceMemoryModeTestHelpers

// One memory-mode voice from a module's pool over a ramp sample (frame f holds f).
struct MemoryRig {
    MemoryRig(std::uint32_t channels, std::uint32_t frames, double rate = kHostRate, std::uint32_t sampleRate = 44100)
        : host(rate)
    {
        // The pool must hold a voice before take() below can hand one out.
        host.addVoices<SamplerVoiceMemoryMode>(1);
        record.sampleRate = sampleRate;
        sample = RampSample::make(record, channels, frames, &freedOn);
        voice = host.take<SamplerVoiceMemoryMode>();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(voice->getDataSource()->open(sample));
    }

    ~MemoryRig()
    {
        // Runs before any member is destroyed, so the voice can still reach host, owner and
        // sample. A test that stops the voice itself sets the pointer to null first, which
        // prevents a second stop.
        if (voice != nullptr)
            voice->stop(true);
    }

    Vor::SampleDataSource& source() { return *voice->getDataSource(); }

    // Set the source's range, loop and direction before this call: the tests read the resulting
    // position and loop from the cursor right after it.
    void start()
    {
        voice->setRootNote(kRootNote);
        voice->start(&owner, kRootNote);
        voice->updatePitch(kRootNote);
    }

    // Renders blocks until the voice ends or `maxFrames` were asked; the left channel.
    std::vector<float> play(int maxFrames, int* endedInBlock = nullptr)
    {
        std::vector<float> out;
        // Whole blocks are rendered, so the result can be longer than asked: 4000 frames take 63
        // blocks, or 4032 frames. The block in which the voice ends is included, with zeros after
        // its last frame. `endedInBlock` is written only when the voice ends, which is why callers
        // preset it to -1.
        for (int block = 0; static_cast<int>(out.size()) < maxFrames; ++block) {
            std::vector<float> left(SamplerVoiceMemoryModeTestHelpers::kBlock, 0.0f);
            std::vector<float> right(SamplerVoiceMemoryModeTestHelpers::kBlock, 0.0f);
            float* outputs[2] = { left.data(), right.data() };
            const bool alive = voice->render(outputs, 0, SamplerVoiceMemoryModeTestHelpers::kBlock);
            out.insert(out.end(), left.begin(), left.end());
            if (!alive) {
                if (endedInBlock != nullptr)
                    *endedInBlock = block;
                break;
            }
        }
        return out;
    }

    FakeSamplerHost host;
    FakeSamplerOwner owner;
    Vor::SampleMetaData record { nullptr };
    std::thread::id freedOn;
    std::shared_ptr<Vor::InMemorySampleData> sample;
    SamplerVoiceMemoryMode* voice = nullptr;
};

} // namespace

TEST(SamplerVoiceMemoryMode, AOneShotPlaysToTheFrameBeforeItsLastButOne)
{
    MemoryRig rig(1, 1000);
    rig.start();
    // With an increment of exactly 1 each output frame equals one sample frame, so the ramp can be
    // compared without interpolation.
    ASSERT_EQ(rig.voice->getIncrement(), 1.0);
    int ended = -1;
    const auto out = rig.play(4000, &ended);
    for (int i = 0; i <= 997; ++i)
        ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(i)], static_cast<float>(i)) << i;
    EXPECT_EQ(out[998], 0.0f);
    // 998 / 64 is 15: the voice falls silent inside block 15, which covers frames 960 to 1023, and
    // render() reports the end in that same block.
    EXPECT_EQ(ended, 998 / SamplerVoiceMemoryModeTestHelpers::kBlock);
}

TEST(SamplerVoiceMemoryMode, ReversePlayRunsFromTheEndFrameDownToThePlayRangeStartPlusTheOffset)
{
    struct Case {
        std::uint64_t startFrame;
        std::uint64_t endFrame;
        float sampleStart; // of a 1000 ms range at 1 kHz: one frame per 0.001
        float first;
        float last;
    };
    // The first frame heard is endFrame - 1 and the last is startFrame + offset + 2. With a
    // sampleStart of 0.1 the offset is 100 ms, or 100 frames at 1 kHz, so play stops at 102. In
    // reverse the offset therefore shortens the far end and leaves the first frame alone.
    const Case cases[] = {
        { 0, 501, 0.0f, 500.0f, 2.0f },
        { 0, 1000, 0.0f, 999.0f, 2.0f },
        { 0, 1000, 0.1f, 999.0f, 102.0f },
        { 200, 1000, 0.0f, 999.0f, 202.0f },
    };
    for (const auto& c : cases) {
        // The sample has 1200 frames, more than any endFrame above, so a voice that started from
        // the end of the sample instead of endFrame would fail. Host and sample rates match, which
        // keeps the increment at 1.
        MemoryRig rig(1, 1200, 1000.0, 1000);
        rig.host.startRangeMs = 1000.0f;
        rig.owner.sampleStart = c.sampleStart;
        rig.source().reverse = true;
        rig.source().startFrame = c.startFrame;
        rig.source().endFrame = c.endFrame;
        rig.start();
        int ended = -1;
        const auto out = rig.play(4000, &ended);
        // Still -1 would mean that the voice never ended within the frames asked.
        ASSERT_GE(ended, 0);
        // From 500 down to 2 makes 499 frames, so out[499] is the first that must be silent.
        const auto count = static_cast<std::size_t>(c.first - c.last) + 1;
        ASSERT_GT(out.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_FLOAT_EQ(out[i], c.first - static_cast<float>(i)) << c.endFrame << " offset " << c.sampleStart << " at " << i;
        EXPECT_EQ(out[count], 0.0f) << c.endFrame << " offset " << c.sampleStart;
    }
}

TEST(SamplerVoiceMemoryMode, LoopsWrapToTheirStart)
{
    MemoryRig rig(1, 400);
    rig.source().startFrame = 195;
    rig.source().loopStart = 100;
    // The loop end is played too: frames 100 to 199 make a cycle of 100.
    rig.source().loopEnd = 199;
    rig.start();
    const auto out = rig.play(2 * SamplerVoiceMemoryModeTestHelpers::kBlock);
    const float expected[] = { 195, 196, 197, 198, 199, 100, 101, 102 };
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    // The first wrap puts frame 100 at index 5, so 199 comes at index 104 and the second wrap at
    // 105. Two blocks, 128 frames, are needed to see it.
    EXPECT_FLOAT_EQ(out[104], 199.0f);
    EXPECT_FLOAT_EQ(out[105], 100.0f);
}

TEST(SamplerVoiceMemoryMode, AShortLoopIsWidenedToEightFrames)
{
    MemoryRig rig(1, 400);
    rig.source().startFrame = 300;
    rig.source().loopStart = 300;
    // A span of 2 is raised to 8 by moving the end from 302 to 308. As the end frame is played,
    // the cycle has 9 frames: index 8 gives 308 and index 9 gives 300 again.
    rig.source().loopEnd = 302;
    rig.start();
    const auto out = rig.play(SamplerVoiceMemoryModeTestHelpers::kBlock);
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(i)], static_cast<float>(300 + i % 9)) << i;
    EXPECT_EQ(rig.voice->getCursor().loopEnd, 308);
}

TEST(SamplerVoiceMemoryMode, TheCrossfadeIsHalfTheSourcesWhenTheLoopKeepsItsSpan)
{
    MemoryRig rig(1, 5000);
    rig.source().loopStart = 1000;
    rig.source().loopEnd = 2000;
    rig.source().crossfadeLength = 100;
    rig.source().crossfadeShape = Vor::SampleDataSource::kShapeLinear;
    rig.start();
    // 100 becomes 50, the same halving as 40 to 20 in the cursor's own test. A loop of 1000 frames
    // leaves plenty of room, so no further limit applies.
    EXPECT_EQ(rig.voice->getCursor().crossfadeLength, 50);
    EXPECT_EQ(rig.voice->getCursor().chooseKernel(), Vor::SamplePlaybackCursor::Kernel::LoopLinear);
}

TEST(SamplerVoiceMemoryMode, LoopsFromContentStayInsideTheSampleAndNeverHang)
{
    struct Case {
        const char* name;
        std::uint32_t frames;
        std::int64_t loopStart;
        std::int64_t loopEnd;
        std::int64_t crossfade;
        bool reverse;
    };
    // Loop values as a file might hold them. In the third case the loop is widened to 8 frames, so
    // even half the crossfade, 50, is far longer than the loop and has to be cut down.
    const Case cases[] = {
        { "5-frame sample with a loop", 5, 0, 4, 0, false },
        { "5-frame sample reversed", 5, 1, 3, 2, true },
        { "crossfade longer than the widened loop", 400, 100, 102, 100, false },
        { "the same reversed", 400, 100, 102, 100, true },
        { "negative crossfade", 400, 100, 199, -5, false },
        { "negative crossfade reversed", 400, 100, 199, -5, true },
        { "loop end past the sample", 400, 350, 100000, 40, false },
    };
    for (const auto& c : cases) {
        for (std::uint32_t shape : { Vor::SampleDataSource::kShapeEqualPower, Vor::SampleDataSource::kShapeLinear }) {
            MemoryRig rig(2, c.frames);
            rig.source().loopStart = c.loopStart;
            rig.source().loopEnd = c.loopEnd;
            rig.source().crossfadeLength = c.crossfade;
            rig.source().crossfadeShape = shape;
            rig.source().reverse = c.reverse;
            rig.start();
            // At most 1280 frames are asked, enough to go round the short loops many times; a
            // render() that never returned would hang the test here.
            const auto out = rig.play(20 * SamplerVoiceMemoryModeTestHelpers::kBlock);
            const auto& cursor = rig.voice->getCursor();
            EXPECT_GE(cursor.loopStart, 0) << c.name;
            // The maximum with 1 covers a loop without any span, where the crossfade has to be 0
            // or less.
            EXPECT_LT(cursor.crossfadeLength, std::max<std::int64_t>(cursor.loopEnd - cursor.loopStart, 1)) << c.name;
            // The left channel holds frame numbers, so a negative, non-finite or larger value
            // points to a read outside the sample or a bad blend weight.
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= static_cast<float>(c.frames)) << c.name << " " << v;
        }
    }
}

TEST(SamplerVoiceMemoryMode, AMonoSampleFollowsTheGainsOfEachSide)
{
    using SamplerVoiceMemoryModeTestHelpers::kBlock;
    MemoryRig rig(1, 1000);
    // Starting at frame 10 makes the gain visible from the first output, which is 5 and not 0.
    rig.source().startFrame = 10;
    // Set before start(), so this also checks that starting a note keeps the gains.
    rig.voice->setGains(0.5f, 0.0f);
    rig.start();
    std::vector<float> left(kBlock, 0.0f);
    std::vector<float> right(kBlock, 0.0f);
    float* outputs[2] = { left.data(), right.data() };
    ASSERT_TRUE(rig.voice->render(outputs, 0, kBlock));
    for (int i = 0; i < kBlock; ++i) {
        EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(i)], 0.5f * static_cast<float>(10 + i)) << i;
        EXPECT_EQ(right[static_cast<std::size_t>(i)], 0.0f) << i;
    }
}

TEST(SamplerVoiceMemoryMode, AStereoSampleKeepsItsChannelsAndRendersFromTheOffset)
{
    using SamplerVoiceMemoryModeTestHelpers::kBlock;
    MemoryRig rig(2, 1000);
    rig.start();
    std::vector<float> left(kBlock, 0.0f);
    std::vector<float> right(kBlock, 0.0f);
    float* outputs[2] = { left.data(), right.data() };
    // The offset moves the output, not the sample: index 4 receives frame 0, and the four frames
    // before it stay untouched.
    ASSERT_TRUE(rig.voice->render(outputs, 4, kBlock - 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(left[static_cast<std::size_t>(i)], 0.0f);
    for (int i = 4; i < kBlock; ++i) {
        EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(i)], static_cast<float>(i - 4)) << i;
        EXPECT_FLOAT_EQ(right[static_cast<std::size_t>(i)], -static_cast<float>(i - 4)) << i;
    }
    // A block of no frames is legal and must not be taken for the end of the voice.
    EXPECT_TRUE(rig.voice->render(outputs, 0, 0));
}

TEST(SamplerVoiceMemoryMode, TheSampleStartValueSkipsItsShareOfTheRange)
{
    MemoryRig rig(1, 5000, 48000.0, 48000);
    rig.host.startRangeMs = 50.0f;
    rig.owner.sampleStart = 0.5f;
    rig.start();
    const auto out = rig.play(SamplerVoiceMemoryModeTestHelpers::kBlock);
    // Half of 50 ms is 25 ms, which at 48 kHz is 1200 frames.
    EXPECT_FLOAT_EQ(out[0], 1200.0f);
    // The offset must not be written back to the source, or it would pile up from note to note.
    EXPECT_EQ(rig.source().startFrame, 0u);
}

TEST(SamplerVoiceMemoryMode, AStartPastTheEndPlaysFromTheLastFrame)
{
    MemoryRig rig(1, 100);
    rig.source().startFrame = 500;
    rig.start();
    // A start of 500 in a sample of 100 frames is pulled back to 99, so no position outside the
    // sample is read.
    EXPECT_DOUBLE_EQ(rig.voice->getCursor().position, 99.0);
    int ended = -1;
    rig.play(SamplerVoiceMemoryModeTestHelpers::kBlock, &ended);
    EXPECT_EQ(ended, 0);
}

TEST(SamplerVoiceMemoryMode, AChokedVoiceFadesAndAOneShotEndingInTheFadeAddsNothing)
{
    using SamplerVoiceMemoryModeTestHelpers::kBlock;
    {
        MemoryRig rig(1, 1000);
        rig.start();
        rig.voice->choke();
        std::vector<float> left(kBlock, 0.0f);
        std::vector<float> right(kBlock, 0.0f);
        float* outputs[2] = { left.data(), right.data() };
        EXPECT_FALSE(rig.voice->render(outputs, 0, kBlock));
        // The fade lasts nine frames, with gains falling from 0.9 to 0.1 in steps of 0.1. Frame 4
        // has gain 0.5 and gives 2.0. render() returns false in the same block, as nothing is left
        // to play.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(left[static_cast<std::size_t>(i)], static_cast<float>(i) * (0.9f - 0.1f * static_cast<float>(i)), 1e-4f) << i;
        for (int i = 9; i < kBlock; ++i)
            EXPECT_EQ(left[static_cast<std::size_t>(i)], 0.0f) << i;
    }
    {
        MemoryRig rig(1, 1000);
        // From 994 a one-shot has only frames 994 to 997 left, fewer than the nine of the fade.
        // The expected result is silence for the whole block, not a fade cut short.
        rig.source().startFrame = 994;
        rig.start();
        rig.voice->choke();
        std::vector<float> left(kBlock, 0.0f);
        std::vector<float> right(kBlock, 0.0f);
        float* outputs[2] = { left.data(), right.data() };
        EXPECT_FALSE(rig.voice->render(outputs, 0, kBlock));
        for (float v : left)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(SamplerVoiceMemoryMode, StopParksTheSampleForAnotherThreadToFree)
{
    MemoryRig rig(1, 1000);
    rig.start();
    const auto audio = std::this_thread::get_id();
    // Drops the rig's own reference, so that the voice's side holds the sample and its release can
    // be observed.
    rig.sample.reset();
    ASSERT_TRUE(rig.voice->stop(false));
    rig.voice = nullptr;
    EXPECT_EQ(rig.host.pool.getNumInUse(), 0);
    // A default thread id means that no thread has freed the sample yet: stop() has given the
    // voice back to the pool but only queued the sample.
    EXPECT_EQ(rig.freedOn, std::thread::id());
    std::thread drainer([&] { rig.host.drain(); });
    // Taken before join(), after which get_id() would return the default id.
    const auto drainerId = drainer.get_id();
    drainer.join();
    EXPECT_EQ(rig.freedOn, drainerId);
    EXPECT_NE(rig.freedOn, audio);
}

TEST(SamplerVoiceMemoryMode, AFullReleaseQueueKeepsTheSampleOnTheRetiringListUntilThereIsRoom)
{
    MemoryRig rig(1, 1000);
    // Fill the sample queue with references of another sample.
    Vor::SampleMetaData otherRecord(nullptr);
    auto other = RampSample::make(otherRecord, 1, 16);
    // push() returns false once the queue is full. The queue then keeps the other sample alive
    // after the local reference is dropped.
    while (rig.host.samples.push(other)) {
    }
    other.reset();
    rig.start();
    rig.sample.reset();
    auto* voice = rig.voice;
    rig.voice = nullptr;
    {
        // Stopping and collecting belong to the audio thread, so neither may allocate or free
        // memory, even when the queue has no room.
        CountingAllocator::Scope scope;
        // The stop succeeds although the sample cannot be queued. The voice has ended, but it
        // stays on the retiring list and counts as in use until its sample is handed over.
        ASSERT_TRUE(voice->stop(false));
        EXPECT_EQ(rig.host.retiring.collectRetired(rig.host.pool), 0u);
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_EQ(scope.deallocations(), 0u);
    }
    EXPECT_EQ(rig.freedOn, std::thread::id());
    EXPECT_TRUE(rig.host.retiring.contains(voice));
    EXPECT_EQ(rig.host.retiring.getNumRetired(), 1u);
    EXPECT_EQ(rig.host.pool.getNumInUse(), 1);

    // This drain only makes room: it drops the references to the other sample, while the rig's
    // sample is still with the retiring voice.
    std::thread drainer([&] { rig.host.drain(); });
    drainer.join();
    {
        CountingAllocator::Scope scope;
        // Now the sample fits into the queue, so the voice returns to the pool. Handing over is
        // still not freeing, hence the unchanged freedOn below.
        EXPECT_EQ(rig.host.retiring.collectRetired(rig.host.pool), 1u);
        EXPECT_EQ(scope.deallocations(), 0u);
    }
    EXPECT_EQ(rig.host.pool.getNumInUse(), 0);
    EXPECT_EQ(rig.freedOn, std::thread::id());
    // Only this second drain finds the rig's sample in the queue and frees it, on its own thread.
    std::thread second([&] { rig.host.drain(); });
    const auto secondId = second.get_id();
    second.join();
    EXPECT_EQ(rig.freedOn, secondId);
}
