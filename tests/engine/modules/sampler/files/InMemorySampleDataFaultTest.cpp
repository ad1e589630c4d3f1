// Runs under ASan (the *Sanitized* suite) and TSan (the *Concurrency* suite).
#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleLoaderThread.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::InMemorySampleData;
using Vor::InMemorySampleDataRegistry;
using Vor::SampleLoaderThread;
using Vor::SampleMetaData;

namespace {

// One round seldom hits the narrow window between a last release and a new request, so the race is
// repeated many times.
constexpr int kRaceRounds = 2000;
namespace InMemorySampleDataFaultTestHelpers {
constexpr std::size_t kFrames = 4096;
} // namespace InMemorySampleDataFaultTestHelpers

// Values run from 1 to 30000 and then start over, so they fit 16 bits and are never zero. A zero
// in a decoded buffer therefore means that the frame was not read.
std::vector<std::int16_t> ramp(std::size_t count)
{
    std::vector<std::int16_t> pcm(count);
    for (std::size_t i = 0; i < count; ++i)
        pcm[i] = static_cast<std::int16_t>(i % 30000 + 1);
    return pcm;
}

std::string monoWav(std::size_t frames)
{
    return Riff::wave({ Riff::fmt(1, 1, 44100, 16), Riff::chunk("data", Riff::pcm16(ramp(frames))) });
}

class InMemorySampleDataSanitized : public SamplerRegistryTest {
protected:
    TempDir dir;
};

class InMemorySampleDataConcurrency : public SamplerRegistryTest {
protected:
    TempDir dir;
};

} // namespace

// The record claims one channel while the file has two. Decoding by the file's layout would write
// twice what the record's buffer holds, so the expected result is silence of the record's size.
TEST_F(InMemorySampleDataSanitized, OneChannelMetadataOverAStereoFileReadsNothing)
{
    const std::vector<std::int16_t> stereo = ramp(2 * 256);
    const auto wav = dir.write("s.wav", Riff::wave({ Riff::fmt(1, 2, 44100, 16), Riff::chunk("data", Riff::pcm16(stereo)) }));
    const auto pcm = testPcm(256, 2, 16);
    const auto flac = dir.write("s.flac", encodeFlac(pcm, 2, 16, 44100));
    for (const auto& record : { SampleMetaData::getMetadataFromWavFile(nullptr, wav.string(), false),
                                SampleMetaData::getMetadataFromFlacFile(nullptr, flac.string()) }) {
        ASSERT_NE(record, nullptr);
        // Works on a copy, so the wrong channel count does not alter the record made from the
        // file.
        SampleMetaData mono(*record);
        mono.numChannels = 1;
        InMemorySampleData data(&mono, nullptr, false, false);
        EXPECT_TRUE(data.isReady());
        // The size follows the record: 256 frames plus 4 guard frames for one channel, 260 values
        // in all.
        ASSERT_EQ(data.getSamples().size(), 256u + 4u);
        for (const float v : data.getSamples())
            ASSERT_EQ(v, 0.0f) << record->dataPath;
    }
}

// Holds the worker in a first job, queues the real one behind it, then rescans and destroys the
// expansion. The queued job can still decode only if it keeps the file system alive by itself.
TEST_F(InMemorySampleDataSanitized, AQueuedJobKeepsItsFileSystemThroughARescanAndTheExpansionsEnd)
{
    auto expansion = std::make_unique<TestExpansion>(dir, "exp", 0, std::vector<ContentFile> { { "samples/a.wav", monoWav(InMemorySampleDataFaultTestHelpers::kFrames) } });
    SampleMetaData record((*expansion).get());
    record.dataPath = "samples/a.wav";
    record.numChannels = 1;
    record.numFrames = static_cast<std::int32_t>(InMemorySampleDataFaultTestHelpers::kFrames);

    std::atomic<bool> open { false };
    std::atomic<bool> entered { false };
    auto& loader = SampleLoaderThread::instance();
    // The hook runs on the worker before a decode. It reports that a job has arrived and then
    // holds it until the test sets `open`.
    loader.setBeforeDecode([&](InMemorySampleData&) {
        entered = true;
        while (!open.load())
            std::this_thread::yield();
    });
    loader.start(16);
    // A job the worker holds while the test queues the real one.
    SampleMetaData other(record);
    auto busy = InMemorySampleData::wrap(new InMemorySampleData(&other, nullptr, false, true));
    loader.postLoad(busy, nullptr, false, 9);
    // From here the worker is known to be busy, so the next request must stay in the queue while
    // the expansion goes away.
    while (!entered.load())
        std::this_thread::yield();
    auto data = InMemorySampleDataRegistry::instance().getOrCreate(&record, (*expansion)->getFileSystem(), false, 1);
    (*expansion)->scanContent(true, true, true);
    // The expansion's owner is gone before the real job starts. The record lives on this stack
    // frame, so it remains valid for the decode.
    expansion.reset();
    open = true;
    while (!data->isReady())
        std::this_thread::yield();
    const auto expected = ramp(InMemorySampleDataFaultTestHelpers::kFrames);
    // Every frame is compared, so a job that became ready without reading its file fails at frame
    // 0, where 1 / 32767 is expected.
    for (std::size_t f = 0; f < InMemorySampleDataFaultTestHelpers::kFrames; ++f)
        ASSERT_FLOAT_EQ(data->getSample(0, f), expected[f] / 32767.0f) << f;
}

// Singletons go in the reverse order of their making: the registry a job's sample leaves on
// its last release must be made before the loader whose worker may hold that release.
TEST_F(InMemorySampleDataSanitized, TheLoaderMakesTheRegistryBeforeItselfSoThatItsWorkerGoesFirst)
{
    // Passing true looks the instance up without making one, as the null results show. Both must
    // be absent at first, or the test could not tell who made the registry.
    ASSERT_EQ(Vudarar::Executionner<InMemorySampleDataRegistry>::getInstance(true), nullptr);
    ASSERT_EQ(Vudarar::Executionner<SampleLoaderThread>::getInstance(true), nullptr);
    SampleLoaderThread::instance();
    EXPECT_NE(Vudarar::Executionner<InMemorySampleDataRegistry>::getInstance(true), nullptr);
}

TEST_F(InMemorySampleDataSanitized, ASampleReleasedAfterTheSingletonsWentErasesNothing)
{
    const auto wav = dir.write("late.wav", monoWav(512));
    SampleMetaData* record = SampleMetaData::getMetadataFromWavFile(nullptr, wav.string(), false);
    // The sample is given the address of this copy, which outlives the destruction of the
    // singletons below.
    SampleMetaData kept(*record);
    auto data = InMemorySampleDataRegistry::instance().getOrCreate(&kept, nullptr, false, 0);
    // The singletons go while `data` still holds the sample, so its last release happens with no
    // registry left to remove it from.
    Vudarar::destroyExecutionners(nullptr);
    data.reset();
    // The late release must not bring the registry back to life either.
    EXPECT_EQ(Vudarar::Executionner<InMemorySampleDataRegistry>::getInstance(true), nullptr);
}

TEST_F(InMemorySampleDataConcurrency, AnAudioReaderSeesTheBufferOnlyOnceReady)
{
    const auto wav = dir.write("a.wav", monoWav(InMemorySampleDataFaultTestHelpers::kFrames));
    SampleMetaData* record = SampleMetaData::getMetadataFromWavFile(nullptr, wav.string(), false);
    // The loader has to run before the request, because a background job posted to a loader that
    // was not started is dropped and the reader below would wait forever.
    SampleLoaderThread::instance().start(16);
    auto data = InMemorySampleDataRegistry::instance().getOrCreate(record, nullptr, false, 1);
    const auto expected = ramp(InMemorySampleDataFaultTestHelpers::kFrames);
    // Plays the audio thread: it polls the ready flag and then reads the buffer without a lock.
    // The flag must publish the decoded samples, otherwise TSan reports a race between the
    // worker's writes and these reads.
    std::thread audio([&] {
        while (!data->isReady())
            std::this_thread::yield();
        const float* samples = data->getSamples().data();
        for (std::size_t f = 0; f < InMemorySampleDataFaultTestHelpers::kFrames; ++f)
            ASSERT_FLOAT_EQ(samples[f], expected[f] / 32767.0f) << f;
    });
    audio.join();
}

// Two threads request and drop the same record over and over. A request may arrive just as the
// other thread releases the last reference, and it must still get a fully decoded sample, never a
// dying one.
TEST_F(InMemorySampleDataConcurrency, ARequestRacingTheLastReleaseGetsADecodedSample)
{
    const auto wav = dir.write("race.wav", monoWav(64));
    SampleMetaData* record = SampleMetaData::getMetadataFromWavFile(nullptr, wav.string(), false);
    auto& registry = InMemorySampleDataRegistry::instance();
    auto worker = [&] {
        for (int round = 0; round < kRaceRounds; ++round) {
            auto data = registry.getOrCreate(record, nullptr, false, 0);
            ASSERT_NE(data, nullptr);
            ASSERT_TRUE(data->isReady());
            // Frame 63 is the last of the 64, and the ramp stores index + 1 there, so a decode
            // that stopped short shows up.
            ASSERT_FLOAT_EQ(data->getSample(0, 63), 64.0f / 32767.0f);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    // Whatever died last left the entry of a live sample in place.
    auto held = registry.getOrCreate(record, nullptr, false, 0);
    // A release that finished late could have erased the entry of a newer sample. The entry must
    // be the one held here, and a further request must share it.
    EXPECT_EQ(registry.findLive(record), held);
    auto again = registry.getOrCreate(record, nullptr, false, 0);
    EXPECT_EQ(again, held);
}

TEST_F(InMemorySampleDataConcurrency, RacingOctaveShiftsShareOneCompleteDerivedRecord)
{
    constexpr std::uint32_t kSourceFrames = 64;
    constexpr int kDerivedRounds = 500;
    InMemorySampleDataRegistry::instance(); // singletons are made on the UI thread before any worker runs
    for (int round = 0; round < kDerivedRounds; ++round) {
        SampleMetaData record(nullptr);
        // A new path in each round gives a new derived name, so both threads compete to create the
        // record instead of finding one from an earlier round.
        record.dataPath = "samples/race" + std::to_string(round) + ".mvcr";
        record.numChannels = 1;
        record.numFrames = static_cast<std::int32_t>(kSourceFrames);
        record.loops = { SampleMetaData::LoopDefinition(8, 20) };
        // The adopted buffer needs room for the guard frames as well as the 64 source frames.
        auto source = InMemorySampleData::wrap(new InMemorySampleData(
            &record, std::vector<float>(kSourceFrames + InMemorySampleData::kGuardFrames, 0.5f), false));

        std::atomic<bool> go { false };
        std::shared_ptr<InMemorySampleData> shifted[2];
        std::thread other([&] {
            while (!go.load())
                std::this_thread::yield();
            shifted[1] = InMemorySampleData::octaveShift(source);
        });
        // Released only after the other thread was created, so the two shifts start as close
        // together as possible.
        go.store(true);
        shifted[0] = InMemorySampleData::octaveShift(source);
        other.join();

        ASSERT_NE(shifted[0], nullptr) << round;
        ASSERT_EQ(shifted[0], shifted[1]) << round;
        const SampleMetaData* derived = shifted[0]->getMetaData();
        EXPECT_EQ(Vor::SampleMetaDataRegistry::instance().find(record.dataPath + "#"), derived) << round;
        EXPECT_EQ(derived->numFrames, static_cast<std::int32_t>(kSourceFrames / 2)) << round;
        EXPECT_EQ(shifted[0]->getNumFrames(), kSourceFrames / 2) << round;
        ASSERT_EQ(derived->loops.size(), 1u) << round;
        // The loop (8, 20) is halved to (4, 10). Either thread could have seen a half-filled
        // record if it were published before its loops were set.
        EXPECT_EQ(derived->loops[0].start, 4) << round;
        EXPECT_EQ(derived->loops[0].length, 10) << round;
        // All samples are dropped while `record`, to which the source points, is still in scope.
        shifted[0].reset();
        shifted[1].reset();
        source.reset();
    }
}
