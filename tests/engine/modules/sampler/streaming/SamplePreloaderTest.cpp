/*
 * Checks the shared table of sample heads, the first frames of a sample kept in memory for each
 * record and start frame. The fixture writes a sample file, opens it through a file system that
 * counts its use, and asks the preloader for a head. The callers' pointers keep a head listed, so
 * releasing the last one removes its entry. Lookups by find are held to stricter rules: no file
 * access, no allocation and no waiting. The last test runs them against a thread that makes and
 * drops heads.
 */
#include "engine/modules/sampler/streaming/SamplePreloader.h"

#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "framework/threading/Executionner.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/CountingFileSystem.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::SampleFile;
using Vor::SampleMetaData;
using Vor::SamplePreloader;

namespace {

constexpr const char* kDataPath = "samples/x.mvcr";

// The stored 16-bit value of one sample: never 0, different per frame and channel.
std::int16_t storedValue(std::uint32_t frame, std::uint32_t channel)
{
    // The range is 1 to 30000, which fits 16 bits, so a zero in a head can only be padding. Frame
    // 99000 of channel 0 gives 3001 and frame 0 gives 1, so a head read from the wrong start
    // shows.
    return static_cast<std::int16_t>((frame * 7u + channel * 3u) % 30000u + 1u);
}

float expectedValue(std::uint32_t frame, std::uint32_t channel)
{
    return static_cast<float>(storedValue(frame, channel)) * (1.0f / 32767.0f);
}

// A raw 16-bit sample of `frames` frames in a counting folder, with its record.
class PreloaderFixture : public SingletonFixture {
protected:
    // `frames` goes into the record and `storedFrames` sets how much audio the file really holds,
    // so the two can differ. A second call overwrites the same file and the same record.
    void write(std::uint32_t channels, std::int32_t frames, std::uint32_t storedFrames)
    {
        std::string bytes;
        for (std::uint32_t f = 0; f < storedFrames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                appendLe(bytes, static_cast<std::uint16_t>(storedValue(f, c)), 2);
        dir.write(kDataPath, bytes);
        record.numChannels = channels;
        record.numFrames = frames;
        record.bitsPerSample = 16;
        record.format = SampleMetaData::kFormatPcm;
        record.dataPath = kDataPath;
    }

    // The stream is closed before the head is returned, so the head must live on its own data. A
    // failed open is reported with EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    SamplePreloader::Ptr preload(std::uint64_t startFrame)
    {
        SampleFile file(&record);
        EXPECT_TRUE(file.openStream(&fileSystem));
        auto head = SamplePreloader::instance().getPreloadedData(file, startFrame);
        file.close();
        return head;
    }

    TempDir dir;
    // Built from the folder's path, so `dir` has to be declared first.
    CountingFileSystem fileSystem { dir.path() };
    SampleMetaData record { nullptr };
};

} // namespace

TEST_F(PreloaderFixture, SharesOneHeadPerRecordAndStartWhileItIsHeld)
{
    write(1, 1000, 1000);
    auto first = preload(0);
    const std::size_t readsAfterFirst = fileSystem.counts->reads;
    auto second = preload(0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(fileSystem.counts->reads.load(), readsAfterFirst) << "a listed head is not read again";
    // `first` is still held here, so its address cannot have been reused for the new head.
    EXPECT_NE(preload(10), first) << "another start frame is another head";
}

TEST_F(PreloaderFixture, ALetGoHeadLeavesTheTableAndIsReadAgain)
{
    write(1, 1000, 1000);
    const auto key = SamplePreloader::makeKey(&record, 0);
    auto first = preload(0);
    // Two pointers share one head: the entry must survive the first reset and go with the second.
    auto second = first;
    first.reset();
    EXPECT_TRUE(SamplePreloader::instance().contains(key));
    second.reset();
    EXPECT_FALSE(SamplePreloader::instance().contains(key));

    fileSystem.counts->reset();
    auto again = preload(0);
    ASSERT_NE(again, nullptr);
    // Fresh reads prove that the head was built anew and not kept somewhere.
    EXPECT_GT(fileSystem.counts->reads.load(), 0u);
    EXPECT_TRUE(SamplePreloader::instance().contains(key));
}

TEST_F(PreloaderFixture, HeadsHoldUpToTheHeadLengthPaddedWithZeros)
{
    struct Case {
        const char* name;
        std::uint32_t channels;
        std::int32_t frames;
        std::uint64_t start;
        std::uint32_t headFrames;
        std::uint32_t audioFrames;
    };
    const Case cases[] = {
        { "mono 1000", 1, 1000, 0, 1000, 1000 },
        { "stereo 100000", 2, 100000, 0, SamplePreloader::kHeadFrames, SamplePreloader::kHeadFrames },
        { "stereo from 99000", 2, 100000, 99000, SamplePreloader::kHeadFrames, 1000 },
    };
    for (const auto& c : cases) {
        // The first two cases share the same record address and start frame, hence the same key.
        // This works because each case's head is released at the end of its round; a held one
        // would be returned again with the old audio.
        write(c.channels, c.frames, static_cast<std::uint32_t>(c.frames));
        auto head = preload(c.start);
        ASSERT_NE(head, nullptr) << c.name;
        EXPECT_EQ(head->getNumFrames(), c.headFrames) << c.name;
        ASSERT_EQ(head->data.size(), static_cast<std::size_t>(c.headFrames) * c.channels) << c.name;
        for (std::uint32_t f = 0; f < c.headFrames; ++f) {
            for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
                const float expected = f < c.audioFrames ? expectedValue(static_cast<std::uint32_t>(c.start) + f, ch) : 0.0f;
                ASSERT_FLOAT_EQ(head->data[f * c.channels + ch], expected) << c.name << " frame " << f;
            }
        }
        EXPECT_TRUE(fileSystem.counts->atEnd.load()) << c.name << ": the stream is read through to its end";
    }
}

TEST_F(PreloaderFixture, AFlacHeadHoldsWhatTheStreamReadsAtItsStart)
{
    constexpr std::int32_t kFrames = 100000;
    constexpr std::uint64_t kStart = 99000;
    dir.write(kDataPath, encodeFlac(testPcm(kFrames, 2, 16), 2, 16, 44100));
    record.numChannels = 2;
    record.numFrames = kFrames;
    record.bitsPerSample = 16;
    record.format = SampleMetaData::kFormatFlac;
    record.dataPath = kDataPath;

    SampleFile reference(&record);
    ASSERT_TRUE(reference.openStream(&fileSystem));
    ASSERT_TRUE(reference.seekFrame(static_cast<std::int64_t>(kStart), FileSystem::kSeekStart));
    // Starts as zeros, so the short read of 1000 frames leaves the same tail that the head's
    // padding must have.
    std::vector<float> expected(static_cast<std::size_t>(SamplePreloader::kHeadFrames) * 2);
    ASSERT_EQ(reference.readFrames(expected.data(), SamplePreloader::kHeadFrames), 1000u);

    auto head = preload(kStart);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->getNumFrames(), SamplePreloader::kHeadFrames);
    EXPECT_EQ(head->data, expected) << "1000 frames of audio, then zeros";
    // Rules out that both sides match only because they are silent.
    EXPECT_NE(head->data[0], 0.0f);
}

TEST_F(PreloaderFixture, EmptyRecordsGiveEmptyHeads)
{
    write(0, 1000, 0);
    // The file gets 4000 bytes although the record has no channels, so there would be something to
    // read.
    dir.write(kDataPath, std::string(4000, '\x11'));
    fileSystem.counts->reset();
    SampleFile file(&record);
    file.openStream(&fileSystem); // a stream of zero channels may be refused; the head is empty either way
    // Taken after the open, which may read by itself.
    const std::size_t readsBefore = fileSystem.counts->reads;
    auto noChannels = SamplePreloader::instance().getPreloadedData(file, 0);
    ASSERT_NE(noChannels, nullptr);
    EXPECT_TRUE(noChannels->data.empty());
    EXPECT_EQ(fileSystem.counts->reads.load(), readsBefore) << "zero channels read nothing";
    // The second half asks for the same record and start frame, so this head must be gone first.
    noChannels.reset();
    file.close();

    // A stream refuses to open on a record without frames, so the record loses its
    // frames once the stream is open.
    write(1, 3000, 3000);
    fileSystem.counts->reset();
    SampleFile opened(&record);
    ASSERT_TRUE(opened.openStream(&fileSystem));
    record.numFrames = 0;
    auto noFrames = SamplePreloader::instance().getPreloadedData(opened, 0);
    ASSERT_NE(noFrames, nullptr);
    EXPECT_TRUE(noFrames->data.empty());
    // 3000 mono frames of 2 bytes each make 6000 bytes.
    EXPECT_EQ(fileSystem.counts->bytesRead.load(), 6000u) << "the stream is still read to its end";
    EXPECT_TRUE(fileSystem.counts->atEnd.load());
}

TEST_F(PreloaderFixture, FindAnswersOnlyListedHeadsWithoutFilesOrAllocation)
{
    write(2, 20000, 20000);
    auto head = preload(500);
    auto& preloader = SamplePreloader::instance();
    fileSystem.counts->reset();
    // Declared outside the counted scope, so that only the two lookups are measured.
    SamplePreloader::Ptr hit;
    SamplePreloader::Ptr miss;
    {
        CountingAllocator::Scope scope;
        hit = preloader.find(&record, 500);
        miss = preloader.find(&record, 501);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(hit, head);
    EXPECT_EQ(miss, nullptr);
    EXPECT_EQ(fileSystem.counts->total(), 0u);
}

TEST_F(PreloaderFixture, FindAnswersEmptyAtOnceWhileTheTableIsHeld)
{
    write(1, 1000, 1000);
    auto head = preload(0);
    // Starts as the real head, so a null afterwards proves that the lookup ran and found nothing.
    SamplePreloader::Ptr seen = head;
    {
        auto lock = SamplePreloader::instance().lockTable();
        std::thread audio([&] { seen = SamplePreloader::instance().find(&record, 0); });
        audio.join(); // returns while the lock is still held: find never waits
    }
    EXPECT_EQ(seen, nullptr);
    // The lock ended with the block above, and the head was listed all along.
    EXPECT_EQ(SamplePreloader::instance().find(&record, 0), head);
}

TEST_F(PreloaderFixture, AHeadReleasedAfterTeardownMakesAnEmptyPreloader)
{
    write(1, 1000, 1000);
    auto head = preload(0);
    Vudarar::destroyExecutionners(nullptr);
    // The call gives null here and creates nothing, so the instance found further down comes from
    // the head's release.
    ASSERT_EQ(Vudarar::Executionner<SamplePreloader>::getInstance(true), nullptr);
    head.reset();
    auto* preloader = Vudarar::Executionner<SamplePreloader>::getInstance(true);
    ASSERT_NE(preloader, nullptr);
    EXPECT_EQ(preloader->size(), 0u);
}

namespace {

// Lookups on an audio-role thread while the UI thread makes and drops heads, for a
// fixed number of rounds.
class SamplePreloaderConcurrency : public PreloaderFixture {};

} // namespace

TEST_F(SamplePreloaderConcurrency, FindWhileHeadsComeAndGoRacesWithNothing)
{
    constexpr int kRounds = 300;
    constexpr std::uint64_t kStarts = 16;
    constexpr unsigned kSeed = 4417u;
    std::printf("seed %u\n", kSeed);
    write(2, 20000, 20000);
    auto& preloader = SamplePreloader::instance();

    std::atomic<bool> done { false };
    std::atomic<long> hits { 0 };
    std::thread audio([&] {
        // Each thread has its own generator, since a shared one would itself be a data race.
        std::mt19937 random(kSeed);
        while (!done.load()) {
            const auto start = random() % kStarts;
            // The pointer keeps the head alive during the checks, even if the other thread drops
            // it meanwhile. This thread may then be the one that releases it last.
            if (auto head = preloader.find(&record, start)) {
                if (head->getKey().startFrame == start && !head->data.empty())
                    hits.fetch_add(1);
            }
        }
    });
    std::mt19937 random(kSeed + 1);
    std::vector<SamplePreloader::Ptr> held;
    for (int round = 0; round < kRounds; ++round) {
        held.push_back(preload(random() % kStarts));
        // At most four heads stay held among 16 possible starts, so lookups meet both listed and
        // missing heads.
        if (held.size() > 4)
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(random() % held.size()));
    }
    held.clear();
    done.store(true);
    // The audio thread may hold the last pointer to a head, so the table is sure to be empty only
    // after the join.
    audio.join();
    EXPECT_EQ(preloader.size(), 0u);
    // Printed but not checked, because the number depends on thread timing.
    std::printf("lookups that found a head: %ld\n", hits.load());
}
