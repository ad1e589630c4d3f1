// The sampler's audio path in a build whose shared tables use the lock-checking
// mutex: what the audio thread calls allocates nothing, takes no lock and touches no file.

#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "engine/modules/sampler/voice/SamplerVoiceMemoryMode.h"
#include "engine/modules/sampler/voice/SamplerVoiceStreamingMode.h"
#include "tests/engine/modules/sampler/voice/SamplerVoiceTestSupport.h"
#include "tests/engine/modules/sampler/streaming/StreamingTestSupport.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/CountingFileSystem.h"
#include "tests/support/LockCheckingMutex.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using Felu::Test::FakeSamplerHost;
using Felu::Test::FakeSamplerOwner;
using Felu::Test::LockCheckingMutex;
using Felu::Test::RampDataSource;
using Felu::Test::RampSample;
using Vor::SamplerVoiceMemoryMode;
using Vor::SamplerVoiceStreamingMode;
using Vor::SampleStreamerThread;

// The lock counts come from the mutex type itself. With another SamplerMutex the scopes below
// would count nothing, and the zero-lock expectation would pass without proving anything, so the
// build stops here instead.
static_assert(std::is_same_v<Vor::SamplerMutex, LockCheckingMutex>, "this suite needs the lock-checking build");

namespace {

constexpr float kRootNote = 69.0f;
constexpr int kBlock = 128;
constexpr std::int32_t kFrames = 20000;
constexpr int kStreamingBlocks = 4;
constexpr std::uint64_t kReverseEndFrame = 5000; // a reversed note inside the head
constexpr const char* kDataPath = "samples/audio-path.mvcr";

// Holds what the audio-thread calls need, so that the tests can set it up before they start
// counting. Each streaming voice owns its ramp source, and `sources` keeps plain pointers to them
// that are valid only until `voices` is cleared.
class SamplerAudioPathTest : public Felu::Test::SingletonFixture {
protected:
    SamplerAudioPathTest() : host(44100.0) { host.bufferBits = 16; }

    // Reserved before the test body runs, which puts this allocation outside the counted scope.
    void SetUp() override { host.retiring.reserve(8); }

    void TearDown() override
    {
        // The order matters: retired voices are settled into the pool first, then the streaming
        // voices go while the host and worker they point to still exist, and the heads are
        // released before the base class tears down.
        host.retiring.settle(host.pool);
        voices.clear();
        heads.clear();
        host.drain();
        Felu::Test::SingletonFixture::TearDown();
    }

    // A streaming voice over a ramp source whose record also names a raw 16-bit file,
    // so the preloader can make heads for it (through the counting file system).
    SamplerVoiceStreamingMode* makeStreaming(std::uint32_t channels, bool withFile)
    {
        auto owned = std::make_unique<RampDataSource>(channels, kFrames);
        // The pointer is taken before ownership moves into the voice, so a test can still set the
        // source's region and read its counters.
        RampDataSource* source = owned.get();
        sources.push_back(source);
        voices.push_back(std::make_unique<SamplerVoiceStreamingMode>(&host, std::move(owned), &worker));
        if (withFile) {
            // The source was already added, so the first file ends in "1". Each source gets its
            // own file and never shares one with an earlier source.
            const std::string path = std::string(kDataPath) + std::to_string(sources.size());
            std::string bytes;
            // All channels of a frame get the same value from 1 to 1000: frame 999 stores 1000 and
            // frame 1000 starts again at 1. No sample is zero.
            for (std::int32_t f = 0; f < kFrames; ++f)
                for (std::uint32_t c = 0; c < channels; ++c)
                    Felu::Test::appendLe(bytes, static_cast<std::uint16_t>(f % 1000 + 1), 2);
            dir.write(path, bytes);
            source->record.bitsPerSample = 16;
            source->record.format = Vor::SampleMetaData::kFormatPcm;
            source->record.dataPath = path;
        }
        return voices.back().get();
    }

    // Made on the UI thread, as the module does: the head of the region's start frame.
    void preload(RampDataSource& source)
    {
        // Opening through the counting file system makes the preloader's reads show up in `reads`,
        // which the first test relies on to prove that heads were really read. The pointer kept in
        // `heads` holds the head until teardown.
        Vor::SampleFile file(&source.record);
        ASSERT_TRUE(file.openStream(&fileSystem));
        heads.push_back(Vor::SamplePreloader::instance().getPreloadedData(file, 0));
        file.close();
        ASSERT_NE(heads.back(), nullptr);
    }

    void start(Vor::SamplerVoice& voice)
    {
        voice.setRootNote(kRootNote);
        voice.start(&owner, kRootNote);
        voice.updatePitch(kRootNote);
    }

    // Members are destroyed in reverse order, so the voices go before the worker and host whose
    // addresses they were given, and the file system goes before the directory it was built on.
    FakeSamplerHost host;
    FakeSamplerOwner owner;
    SampleStreamerThread worker;
    Felu::Test::TempDir dir;
    Felu::Test::CountingFileSystem fileSystem { dir.path() };
    std::vector<RampDataSource*> sources;
    std::vector<std::unique_ptr<SamplerVoiceStreamingMode>> voices;
    std::vector<Vor::SamplePreloader::Ptr> heads;
};

} // namespace

// Everything that may allocate, lock or open a file is done first. The audio-thread calls then run
// inside the counting scopes, and the results are checked only after the scopes have closed.
TEST_F(SamplerAudioPathTest, NeitherAllocatesNorLocksNorTouchesAFile)
{
    // Memory mode: one voice over a decoded stereo ramp, every kernel with and without fade.
    host.addVoices<SamplerVoiceMemoryMode>(1);
    Vor::SampleMetaData record(nullptr);
    auto sample = RampSample::make(record, 2, kFrames);
    struct LoopCase {
        std::int64_t start;
        std::int64_t end;
        std::int64_t crossfade;
        std::uint32_t shape;
    };
    // The last two cases share the loop bounds and the fade length and differ only in the shape,
    // so both crossfade shapes are rendered.
    const LoopCase loops[] = { { 0, 0, 0, 0 }, { 1000, 2999, 0, 0 }, { 1000, 2999, 400, 1 }, { 1000, 2999, 400, 0 } };

    // Streaming mode: with and without a head, forward, reverse and from an offset.
    struct StreamCase {
        const char* name;
        std::uint32_t channels;
        bool head;
        bool reverse;
        float sampleStart;
        bool workerReads; // false: the head holds the whole note
    };
    const StreamCase streams[] = {
        { "mono, no head", 1, false, false, 0.0f, true },  { "stereo, no head, offset", 2, false, false, 0.5f, true },
        { "mono, no head, offset", 1, false, false, 0.5f, true },
        { "mono, head", 1, true, false, 0.0f, true },      { "stereo, head, reverse", 2, true, true, 0.0f, false },
        { "stereo, head, offset", 2, true, false, 0.01f, true },
    };
    constexpr std::size_t kStreams = std::size(streams);
    SamplerVoiceStreamingMode* streamVoices[kStreams] {};
    for (std::size_t i = 0; i < kStreams; ++i) {
        streamVoices[i] = makeStreaming(streams[i].channels, streams[i].head);
        // Index i fits both arrays, because makeStreaming adds one source and one voice per call
        // and the fixture starts with none.
        sources[i]->reverse = streams[i].reverse;
        if (streams[i].reverse)
            sources[i]->endFrame = kReverseEndFrame;
        if (streams[i].head)
            preload(*sources[i]);
    }
    // Taken after the preloads, so equal counts at the end mean that no file was opened or read
    // through this file system during or after the audio calls.
    const std::size_t opensBefore = fileSystem.counts->opens.load();
    const std::size_t readsBefore = fileSystem.counts->reads.load();
    ASSERT_GT(readsBefore, 0u); // the heads were read, outside the audio role

    // The output buffers are allocated here because inside the scope they would be counted.
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = { left.data(), right.data() };
    bool usedHead[kStreams] {};
    Vudarar::TuningScale::getDefault(); // built once, on first use
    host.startRangeMs = 10.0f;
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    std::size_t locks = 0;
    {
        Felu::Test::CountingAllocator::Scope allocationScope;
        LockCheckingMutex::Scope lockScope; // marks this thread as the audio thread
        for (const auto& loop : loops) {
            // Four loops with and without fade make eight passes, all served by the single pooled
            // memory voice.
            for (bool fade : { false, true }) {
                auto* memory = host.take<SamplerVoiceMemoryMode>();
                memory->getDataSource()->open(sample);
                memory->getDataSource()->loopStart = loop.start;
                memory->getDataSource()->loopEnd = loop.end;
                memory->getDataSource()->crossfadeLength = loop.crossfade;
                memory->getDataSource()->crossfadeShape = loop.shape;
                start(*memory);
                memory->render(outputs, 0, kBlock);
                if (fade)
                    memory->choke();
                memory->render(outputs, 0, kBlock);
                memory->stop(fade);
                // Returns the stopped voice to the pool. Without this the next pass would have no
                // voice to take.
                host.retiring.collectRetired(host.pool);
            }
        }
        for (std::size_t i = 0; i < kStreams; ++i) {
            auto* voice = streamVoices[i];
            // The owner is shared by all streams, so the start offset has to be set before each
            // start.
            owner.sampleStart = streams[i].sampleStart;
            start(*voice);
            // Only stored here and compared after the scope, since a failing expectation builds a
            // message and would add allocations to the count.
            usedHead[i] = voice->usedHead();
            for (int b = 0; b < kStreamingBlocks; ++b) {
                voice->render(outputs, 0, kBlock);
                // The wake-up for the worker runs inside the scope too, so handing over a read
                // request must itself neither lock nor allocate.
                worker.wakeIfPending();
            }
            voice->choke();
            voice->render(outputs, 0, kBlock);
            // Both forms of stop are called on the same voice, so the second one also covers
            // stopping a voice that was already stopped.
            voice->stop(false);
            voice->stop(true);
            host.retiring.collectRetired(host.pool);
            SampleStreamerThread::wakeLiveIfPending();
        }
        // Copied out while both scopes are still open, before any expectation can disturb the
        // counts.
        allocations = allocationScope.allocations();
        deallocations = allocationScope.deallocations();
        locks = lockScope.locks();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(deallocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(fileSystem.counts->audioThreadCalls.load(), 0u);
    EXPECT_EQ(fileSystem.counts->opens.load(), opensBefore);
    EXPECT_EQ(fileSystem.counts->reads.load(), readsBefore);
    for (std::size_t i = 0; i < kStreams; ++i) {
        EXPECT_EQ(usedHead[i], streams[i].head) << streams[i].name;
        // The worker updates the source counters on its own thread, so they are final only once it
        // is idle. Checking earlier could miss an open that is still pending.
        voices[i]->getStreamer().waitUntilIdle();
        EXPECT_EQ(sources[i]->audioThreadCalls.load(), 0) << streams[i].name;
        // The worker did the file work the audio thread asked for.
        EXPECT_GE(sources[i]->opens.load(), 1) << streams[i].name;
        // The reversed note ends at frame 5000, inside its head, so it must cause no read at all,
        // although its source is still opened.
        EXPECT_EQ(sources[i]->reads.load() > 0, streams[i].workerReads) << streams[i].name;
    }
}

// Shows that the zero counts of the first test mean something: the checker does notice a blocking
// lock, while a try-lock is not counted whether it succeeds or fails.
TEST_F(SamplerAudioPathTest, TheCheckCountsABlockingLockAndAllowsAFailedTryLock)
{
    auto* voice = makeStreaming(1, true);
    preload(*sources[0]);
    const Vor::SampleMetaData* record = &sources[0]->record;

    // Caught: the preloader's table locked, the last reference to a decoded sample
    // dropped (its destructor takes the registry's lock).
    {
        LockCheckingMutex::Scope scope;
        { auto held = Vor::SamplePreloader::instance().lockTable(); }
        EXPECT_EQ(scope.locks(), 1u);
    }
    {
        Vor::SampleMetaData sampleRecord(nullptr);
        auto sample = RampSample::make(sampleRecord, 1, 16);
        // Makes sure the registry exists before the scope opens, so that the lock counted below
        // comes from dropping the sample and not from creating the singleton.
        Vor::InMemorySampleDataRegistry::instance();
        LockCheckingMutex::Scope scope;
        sample.reset();
        EXPECT_GE(scope.locks(), 1u);
    }

    // Allowed: `find` tries the table once; held by another thread it answers no head.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        auto lock = Vor::SamplePreloader::instance().lockTable();
        held.set_value();
        release.get_future().wait();
    });
    // Waits until the other thread really owns the table. Otherwise `find` could get in first and
    // return the head.
    held.get_future().wait();
    {
        LockCheckingMutex::Scope scope;
        // The head was preloaded and is still held, so null can only mean that the table was busy.
        // The voice started next meets the same busy table and has to go on without a head.
        EXPECT_EQ(Vor::SamplePreloader::instance().find(record, 0), nullptr);
        start(*voice);
        EXPECT_FALSE(voice->usedHead());
        EXPECT_EQ(scope.locks(), 0u);
    }
    // Must come before the join, since the holder thread waits for this signal and would never
    // end.
    release.set_value();
    holder.join();
    voice->getStreamer().waitUntilIdle();
    voice->stop(true);
    {
        // With the table free the same lookup finds the head, which shows that the earlier null
        // was temporary.
        LockCheckingMutex::Scope scope;
        EXPECT_NE(Vor::SamplePreloader::instance().find(record, 0), nullptr);
        EXPECT_EQ(scope.locks(), 0u);
    }
}
