/*
 * Tests of a voice that plays its sample through a ring which a worker thread fills from a data
 * source. The source is a ramp whose frames hold their own index (the right channel its negative),
 * so a rendered value tells which frame was read. The fixture makes a voice, starts it at its root
 * note and renders it block by block, waking the worker in between. Some tests compare the result
 * with a memory-mode voice playing the same frames; others write a raw file with different values,
 * so that preloaded heads can be told from streamed frames. Stopping matters throughout: a voice
 * with entries still queued has to wait in the host's retiring list until the worker is done.
 */
#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "engine/modules/sampler/voice/SamplerVoiceMemoryMode.h"
#include "engine/modules/sampler/voice/SamplerVoiceStreamingMode.h"
#include "tests/engine/modules/sampler/voice/SamplerVoiceTestSupport.h"
#include "tests/engine/modules/sampler/streaming/StreamingTestSupport.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "tests/support/CountingFileSystem.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Felu::Test::FakeSamplerHost;
using Felu::Test::FakeSamplerOwner;
using Felu::Test::RampDataSource;
using Felu::Test::RampSample;
using Vor::SamplerVoiceMemoryMode;
using Vor::SamplerVoiceStreamingMode;
using Vor::SampleStreamerThread;

namespace {
namespace SamplerVoiceStreamingModeTestHelpers {
constexpr float kRootNote = 69.0f;
constexpr int kBlock = 128;
} // namespace SamplerVoiceStreamingModeTestHelpers

class StreamingVoiceTest : public Felu::Test::SingletonFixture {
protected:
    // With the host at 44.1 kHz and the root note played, the tests expect one source frame per
    // output frame, so ramp values step by exactly 1.
    StreamingVoiceTest() : host(44100.0) { host.bufferBits = 16; }

    void SetUp() override { host.retiring.reserve(4); }

    // Voices live until the fixture ends, after the retiring list let go of them.
    SamplerVoiceStreamingMode* make(std::uint32_t channels, std::int32_t frames)
    {
        // The raw pointer is taken before ownership moves into the voice. It refers to the source
        // of the latest voice made, so a test has to adjust that source before making another
        // voice.
        auto owned = std::make_unique<RampDataSource>(channels, frames);
        source = owned.get();
        voices.push_back(std::make_unique<SamplerVoiceStreamingMode>(&host, std::move(owned), &worker));
        return voices.back().get();
    }

    // Before the singletons go: heads given back reach the preloader that made them.
    void TearDown() override
    {
        // The order matters: the retiring list lets go of its voices first, then the voices are
        // destroyed, and only then are the release queues emptied, so that references given back
        // up to that point are dropped as well.
        host.retiring.settle(host.pool);
        voices.clear();
        host.drain();
        Felu::Test::SingletonFixture::TearDown();
    }

    // Root and played note are equal, so only the owner's terms and the sample rates shape the
    // pitch. The pitch is updated after the start because it reads the terms of the owner that
    // start hands over.
    void start(Vor::SamplerVoice& voice)
    {
        voice.setRootNote(SamplerVoiceStreamingModeTestHelpers::kRootNote);
        voice.start(&owner, SamplerVoiceStreamingModeTestHelpers::kRootNote);
        voice.updatePitch(SamplerVoiceStreamingModeTestHelpers::kRootNote);
    }

    // Renders `blocks` blocks, waking the worker after each as the instrument does.
    void play(Vor::SamplerVoice& voice, int blocks, std::vector<float>& left, std::vector<float>& right,
              bool* ended = nullptr)
    {
        for (int b = 0; b < blocks; ++b) {
            // Fresh zeroed buffers for each block make frames the voice leaves unwritten read as
            // silence.
            std::vector<float> l(SamplerVoiceStreamingModeTestHelpers::kBlock, 0.0f);
            std::vector<float> r(SamplerVoiceStreamingModeTestHelpers::kBlock, 0.0f);
            float* outputs[2] = { l.data(), r.data() };
            const bool alive = voice.render(outputs, 0, SamplerVoiceStreamingModeTestHelpers::kBlock);
            worker.wakeIfPending();
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
            // The block in which the voice ends has already been appended, so its last frames and
            // the silence behind them are part of the result.
            if (!alive) {
                if (ended != nullptr)
                    *ended = true;
                return;
            }
        }
    }

    // Members are destroyed in reverse order, so the voices go before the worker and the host
    // whose addresses they were given.
    FakeSamplerHost host;
    FakeSamplerOwner owner;
    SampleStreamerThread worker;
    RampDataSource* source = nullptr;
    std::vector<std::unique_ptr<SamplerVoiceStreamingMode>> voices;
};

} // namespace

// Starting a note may only queue work: the open and read counts are still zero on return, because
// file access belongs to the worker.
TEST_F(StreamingVoiceTest, WithoutAHeadTheAudioThreadTouchesNoFileAndTheWholeSamplePlays)
{
    auto voice = make(1, 3000);
    start(*voice);
    EXPECT_FALSE(voice->usedHead());
    EXPECT_EQ(source->opens.load(), 0);
    EXPECT_EQ(source->reads.load(), 0);
    std::vector<float> left;
    std::vector<float> right;
    // Real time: the first block is silent while the worker has not read yet.
    play(*voice, 1, left, right);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(voice->getStreamer().getUnderruns(), 1u);
    // Once the worker has filled the ring, playback has to begin at frame 0. The silent block
    // therefore consumed nothing: the next values are 0 and 1, not 128 and 129.
    voice->getStreamer().waitUntilIdle();
    bool ended = false;
    left.clear();
    // 3000 frames fill about 23.4 blocks, so 100 blocks are ample and the loop ends because render
    // reports the end.
    play(*voice, 100, left, right, &ended);
    EXPECT_TRUE(ended);
    EXPECT_FLOAT_EQ(left[0], 0.0f);
    EXPECT_FLOAT_EQ(left[1], 1.0f);
    float highest = 0.0f;
    // The scan starts at index 1 since frame 0 is itself zero. The next zero is the silence after
    // the last frame, so the highest value seen must be 2999.
    for (std::size_t i = 1; i < left.size() && left[i] != 0.0f; ++i) {
        ASSERT_FLOAT_EQ(left[i], left[i - 1] + 1.0f) << i;
        highest = left[i];
    }
    EXPECT_FLOAT_EQ(highest, 2999.0f);
    EXPECT_TRUE(voice->stop(false));
}

// Offline, even the first block must hold real frames, since a silent block like the one in
// real-time play would fail the comparison at once.
TEST_F(StreamingVoiceTest, OfflineStreamingEqualsMemoryModePlayback)
{
    host.offline = true;
    host.addVoices<SamplerVoiceMemoryMode>(1);
    struct Case {
        std::uint32_t channels;
        float ratio;
        bool looped;
    };
    const Case cases[] = { { 2, 1.0f, false }, { 2, 1.5f, false }, { 2, 1.0f, true }, { 2, 1.5f, true },
                           { 1, 1.0f, false }, { 1, 1.5f, true } };
    constexpr std::int32_t kFrames = 100000;
    // This gives 156 blocks, or 19968 frames. At ratio 1.5 that reads about 29952 source frames,
    // so the unlooped cases stay well inside the 100000 frames, while the loop is passed about
    // nine times at ratio 1.
    constexpr int kCompared = 20000;
    for (const auto& c : cases) {
        owner.pitchRatio = c.ratio;
        Vor::SampleMetaData record(nullptr);
        auto sample = RampSample::make(record, c.channels, kFrames);
        auto* memory = host.take<SamplerVoiceMemoryMode>();
        ASSERT_TRUE(memory->getDataSource()->open(sample));
        auto streaming = make(c.channels, kFrames);
        // Both voices get the same loop. This has to follow make(), which points source at the new
        // streaming voice's data.
        memory->getDataSource()->loopStart = source->loopStart = c.looped ? 1000 : 0;
        memory->getDataSource()->loopEnd = source->loopEnd = c.looped ? 2999 : 0;
        start(*memory);
        start(*streaming);
        std::vector<float> ml, mr, sl, sr;
        play(*memory, kCompared / SamplerVoiceStreamingModeTestHelpers::kBlock, ml, mr);
        play(*streaming, kCompared / SamplerVoiceStreamingModeTestHelpers::kBlock, sl, sr);
        ASSERT_EQ(ml.size(), sl.size());
        for (std::size_t i = 0; i < ml.size(); ++i) {
            // The tolerance grows with the value because the ramp reaches tens of thousands: at
            // 20000 it is 0.08, and for values up to 1 it stays at 4e-6.
            ASSERT_NEAR(sl[i], ml[i], 1e-6f * std::max(1.0f, std::abs(ml[i])) * 4) << c.channels << " " << c.ratio << " " << c.looped << " at " << i;
            ASSERT_NEAR(sr[i], mr[i], 1e-6f * std::max(1.0f, std::abs(mr[i])) * 4) << i;
        }
        // The pool holds a single memory voice, so it has to be given back here or the next case
        // could not take it.
        memory->stop(true);
        streaming->stop(true);
        host.retiring.collectRetired(host.pool);
        streaming->getStreamer().waitUntilIdle();
    }
}

// A reversed ring holds the right sample of each frame first. Rendering has to swap the channels
// back, so the first frame out is 4999 on the left and -4999 on the right.
TEST_F(StreamingVoiceTest, ReversePlayKeepsTheLeftChannelOnTheLeftAndTheGainsFollowTheRing)
{
    host.offline = true;
    auto voice = make(2, 5000);
    source->reverse = true;
    start(*voice);
    std::vector<float> left, right;
    play(*voice, 2, left, right);
    EXPECT_FLOAT_EQ(left[0], 4999.0f);
    EXPECT_FLOAT_EQ(right[0], -4999.0f);
    EXPECT_FLOAT_EQ(left[1], 4998.0f);
    voice->stop(true);
    // The same voice is started again below, so the worker must first finish its entries and the
    // retiring list must let the voice go.
    voice->getStreamer().waitUntilIdle();
    host.retiring.collectRetired(host.pool);

    // Gains apply in ring order. In reverse the first gain therefore meets the right sample: gains
    // of 1 and 0 silence the left output and leave the right at full level, for example -4996 at
    // frame 3.
    voice->setGains(1.0f, 0.0f);
    start(*voice);
    left.clear();
    right.clear();
    play(*voice, 2, left, right);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(left[i], 0.0f) << i;
        EXPECT_FLOAT_EQ(right[i], -(4999.0f - static_cast<float>(i))) << i;
    }
    voice->stop(true);
}

// While the source is held, the worker cannot finish the queued entry. An unforced stop is then
// refused, and a forced one succeeds by moving the voice to the retiring list.
TEST_F(StreamingVoiceTest, AStopWithEntriesQueuedIsRefusedOrRetiresTheVoice)
{
    auto voice = make(1, 100000);
    source->hold = true;
    start(*voice);
    EXPECT_FALSE(voice->stop(false));
    // A refused stop leaves the ring alone and renders nothing.
    std::vector<float> l(SamplerVoiceStreamingModeTestHelpers::kBlock, 1.0f);
    std::vector<float> r(SamplerVoiceStreamingModeTestHelpers::kBlock, 1.0f);
    float* outputs[2] = { l.data(), r.data() };
    // The buffers were filled with 1 instead of 0, so an untouched buffer can be told from one
    // that was written with silence.
    EXPECT_FALSE(voice->render(outputs, 0, SamplerVoiceStreamingModeTestHelpers::kBlock));
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(voice->getStreamer().getReadPos(), 0u);

    EXPECT_TRUE(voice->stop(true));
    EXPECT_TRUE(host.retiring.contains(voice));
    // Nothing can be collected while the entry is outstanding. Only after the hold is lifted and
    // the worker is idle does collecting remove the voice.
    EXPECT_EQ(host.retiring.collectRetired(host.pool), 0u);
    source->hold = false;
    voice->getStreamer().waitUntilIdle();
    host.retiring.collectRetired(host.pool);
    EXPECT_FALSE(host.retiring.contains(voice));
}

// A request for zero frames has to report the voice as still alive, since callers take false as
// the end of the note, and it must leave the read position at 0.
TEST_F(StreamingVoiceTest, RenderingNoFramesConsumesNothing)
{
    host.offline = true;
    auto voice = make(1, 1000);
    start(*voice);
    float l[1] = {};
    float r[1] = {};
    float* outputs[2] = { l, r };
    EXPECT_TRUE(voice->render(outputs, 0, 0));
    EXPECT_EQ(voice->getStreamer().getReadPos(), 0u);
    voice->getStreamer().waitUntilIdle();
    voice->stop(true);
}

namespace {

constexpr const char* kHeadDataPath = "samples/head.mvcr";

// Streaming voices over a ramp source whose record also names a raw 16-bit file,
// so the preloader can make heads (stored value: frame % 1000 + 1) for it.
class StreamingHeadTest : public StreamingVoiceTest {
protected:
    // File and source hold different values for the same frame: frame 8192 is streamed as 8192,
    // but comes from a head as 193 / 32767. Adding 1 keeps frame 0 apart from silence. The record
    // must describe the file before a head is preloaded.
    SamplerVoiceStreamingMode* makeWithFile(std::uint32_t channels, std::int32_t frames)
    {
        auto* voice = make(channels, frames);
        std::string bytes;
        for (std::int32_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                Felu::Test::appendLe(bytes, static_cast<std::uint16_t>(f % 1000 + 1), 2);
        dir.write(kHeadDataPath, bytes);
        source->record.bitsPerSample = 16;
        source->record.format = Vor::SampleMetaData::kFormatPcm;
        source->record.dataPath = kHeadDataPath;
        return voice;
    }

    Vor::SamplePreloader::Ptr preload(std::uint64_t startFrame)
    {
        Vor::SampleFile file(&source->record);
        // An EXPECT is used because ASSERT macros work only in functions that return void.
        EXPECT_TRUE(file.openStream(&fileSystem));
        auto head = Vor::SamplePreloader::instance().getPreloadedData(file, startFrame);
        file.close();
        return head;
    }

    static float stored(std::uint64_t frame) { return static_cast<float>(frame % 1000 + 1) / 32767.0f; }

    // The directory is declared first because the file system's initializer reads its path.
    Felu::Test::TempDir dir;
    Felu::Test::CountingFileSystem fileSystem { dir.path() };
};

} // namespace

TEST_F(StreamingHeadTest, AForwardNoteTakesTheHeadAtOnceAndStreamsOnAfterIt)
{
    struct Case {
        std::int64_t loopStart;
        std::int64_t loopEnd;
        std::uint64_t expectedHead;
    };
    // Without a loop the voice takes 8192 frames. With one it takes only the 5000 before the loop
    // start, although 8192 would still lie below the loop end.
    const Case cases[] = { { 0, 0, 8192 }, { 5000, 9999, 5000 } };
    for (const auto& c : cases) {
        auto* voice = makeWithFile(1, 20000);
        source->loopStart = c.loopStart;
        source->loopEnd = c.loopEnd;
        auto head = preload(0);
        ASSERT_NE(head, nullptr);
        start(*voice);
        EXPECT_TRUE(voice->usedHead());
        auto& streamer = voice->getStreamer();
        EXPECT_EQ(streamer.getAvailable(), c.expectedHead) << c.loopStart;
        EXPECT_FLOAT_EQ(streamer.getBuffer()[0], stored(0));
        EXPECT_FLOAT_EQ(streamer.getBuffer()[c.expectedHead - 1], stored(c.expectedHead - 1));
        worker.wakeIfPending();
        streamer.waitUntilIdle();
        // The first entry behind the head holds the source's ramp value, 8192 or 5000, which shows
        // that streaming resumed at the very next frame with no gap or repeat.
        EXPECT_FLOAT_EQ(streamer.getBuffer()[c.expectedHead], static_cast<float>(c.expectedHead)) << c.loopStart;
        voice->stop(true);
    }
}

TEST_F(StreamingHeadTest, AReverseNoteTakesTheHeadBelowTheEndFrameBackward)
{
    auto* voice = makeWithFile(2, 20000);
    source->reverse = true;
    source->endFrame = 5000;
    auto head = preload(0);
    ASSERT_NE(head, nullptr);
    start(*voice);
    EXPECT_TRUE(voice->usedHead());
    auto& streamer = voice->getStreamer();
    // The count is in samples, not frames: 5000 stereo frames make 10000. That also makes index 2
    // the second frame played and index 2 * 4999 the last one, frame 0.
    EXPECT_EQ(streamer.getAvailable(), 2u * 5000u);
    // Backward from the last frame before the end, channels swapped.
    EXPECT_FLOAT_EQ(streamer.getBuffer()[0], stored(4999));
    EXPECT_FLOAT_EQ(streamer.getBuffer()[2], stored(4998));
    EXPECT_FLOAT_EQ(streamer.getBuffer()[2 * 4999], stored(0));
    std::vector<float> left, right;
    // No wait for the worker is needed, because the head already supplies the first block.
    play(*voice, 1, left, right);
    EXPECT_FLOAT_EQ(left[0], stored(4999));
    EXPECT_FLOAT_EQ(left[1], stored(4998));
    voice->stop(true);
}

TEST_F(StreamingHeadTest, AnOffsetStartUsesTheRegionsHeadFromTheOffsetFrame)
{
    auto* voice = makeWithFile(1, 20000);
    auto head = preload(0);
    host.startRangeMs = 1000.0f;
    owner.sampleStart = 0.01f; // 441 frames at 44.1 kHz
    start(*voice);
    EXPECT_TRUE(voice->usedHead());
    auto& streamer = voice->getStreamer();
    // The head was made from frame 0, so starting at frame 441 leaves 8192 - 441 = 7751 frames of
    // it.
    EXPECT_EQ(streamer.getAvailable(), 8192u - 441u);
    std::vector<float> left, right;
    play(*voice, 1, left, right);
    EXPECT_FLOAT_EQ(left[0], stored(441));
    voice->stop(true);
}

TEST_F(StreamingVoiceTest, OfflineReverseStreamingEqualsMemoryModeReverse)
{
    host.offline = true;
    host.addVoices<SamplerVoiceMemoryMode>(1);
    Vor::SampleMetaData record(nullptr);
    auto sample = RampSample::make(record, 2, 20000);
    auto* memory = host.take<SamplerVoiceMemoryMode>();
    ASSERT_TRUE(memory->getDataSource()->open(sample));
    memory->getDataSource()->reverse = true;
    memory->getDataSource()->endFrame = 5000;
    auto* streaming = make(2, 20000);
    source->reverse = true;
    source->endFrame = 5000;
    start(*memory);
    start(*streaming);
    std::vector<float> ml, mr, sl, sr;
    // 32 blocks make 4096 frames, fewer than the 5000 below the end frame, so neither voice runs
    // out. At ratio 1 the values are whole frames, which allows a stricter comparison than in the
    // forward test.
    play(*memory, 4096 / SamplerVoiceStreamingModeTestHelpers::kBlock, ml, mr);
    play(*streaming, 4096 / SamplerVoiceStreamingModeTestHelpers::kBlock, sl, sr);
    ASSERT_EQ(ml.size(), sl.size());
    EXPECT_FLOAT_EQ(sl[0], 4999.0f);
    for (std::size_t i = 0; i < ml.size(); ++i) {
        ASSERT_FLOAT_EQ(sl[i], ml[i]) << i;
        ASSERT_FLOAT_EQ(sr[i], mr[i]) << i;
    }
    memory->stop(true);
    streaming->stop(true);
}
