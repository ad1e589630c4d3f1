#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "tests/engine/modules/sampler/streaming/StreamingTestSupport.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Felu::Test::RampDataSource;
using Vor::SampleStreamer;
using Vor::SampleStreamerThread;

namespace {

constexpr std::uint64_t kHeadFrames = 8192;
constexpr int kStreamerWaitRounds = 5000;

// A ramp source that notes its name in a shared log at every read (one reader at a time).
class LoggedRampSource : public RampDataSource {
public:
    LoggedRampSource(std::string& log, char name, std::uint32_t channels, std::int32_t frames)
        : RampDataSource(channels, frames), log(log), name(name)
    {
    }

    std::uint64_t readFrames(float* buffer, std::uint32_t frames) override
    {
        log += name;
        return RampDataSource::readFrames(buffer, frames);
    }

private:
    std::string& log;
    char name;
};

// Waits, in bounded naps, until the streamer's entries ran; false when they never did.
bool settlesWithin(SampleStreamer& streamer, SampleStreamerThread& worker)
{
    for (int round = 0; round < kStreamerWaitRounds && streamer.getQueuedEntries() != 0; ++round) {
        worker.wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return streamer.getQueuedEntries() == 0;
}

class SampleStreamerTest : public Felu::Test::SingletonFixture {
protected:
    // A streamer over its own ramp source; the source stays reachable for checks.
    std::unique_ptr<SampleStreamer> make(std::uint32_t bits, std::uint32_t channels, std::int32_t frames)
    {
        auto owned = std::make_unique<RampDataSource>(channels, frames);
        source = owned.get();
        return std::make_unique<SampleStreamer>(bits, std::move(owned), &worker);
    }

    // Wakes the worker and waits until the streamer's queued entries ran.
    void settle(SampleStreamer& streamer)
    {
        worker.wakeIfPending();
        streamer.waitUntilIdle();
    }

    std::vector<float> head(std::uint32_t channels, std::uint64_t frames)
    {
        std::vector<float> data(frames * channels);
        for (std::uint64_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                data[f * channels + c] = c == 0 ? static_cast<float>(f) : -static_cast<float>(f);
        return data;
    }

    SampleStreamerThread worker;
    RampDataSource* source = nullptr;
};

} // namespace

TEST_F(SampleStreamerTest, AHeadFillsTheRingAtOnceAndOneReadCompletesTheFirstHalf)
{
    auto streamer = make(18, 2, 1000000);
    const auto data = head(2, kHeadFrames);
    streamer->start(0, data.data(), kHeadFrames, false);
    EXPECT_EQ(streamer->getAvailable(), 16384u);
    EXPECT_EQ(streamer->getPendingReads(), 1u);
    EXPECT_EQ(streamer->getQueuedEntries(), 2u); // the open and the read
    EXPECT_EQ(source->opens.load(), 0);
    settle(*streamer);
    EXPECT_EQ(streamer->getAvailable(), 131072u);
    EXPECT_EQ(streamer->getPendingReads(), 0u);
    EXPECT_EQ(source->opens.load(), 1);
    EXPECT_NE(source->lastThread, std::this_thread::get_id());
    // The stream continues right after the head.
    EXPECT_EQ(streamer->getBuffer()[2 * kHeadFrames], static_cast<float>(kHeadFrames));
}

TEST_F(SampleStreamerTest, AnUnloopedStreamAsksForWhatIsLeftAndNoMore)
{
    auto streamer = make(18, 2, 100000);
    const auto data = head(2, kHeadFrames);
    streamer->start(0, data.data(), kHeadFrames, false);
    EXPECT_EQ(streamer->getRemainingToRead(), 200000u - 16384u - 2u * 57344u);
    settle(*streamer);
    // The next half buffer is cut to the 34464 frames that are left.
    EXPECT_TRUE(streamer->consume(1024));
    EXPECT_EQ(streamer->getPendingReads(), 1u);
    EXPECT_EQ(streamer->getRemainingToRead(), 0u);
    settle(*streamer);
    EXPECT_EQ(streamer->getAvailable(), 2u * (8192u + 57344u + 34464u) - 1024u);
    const int reads = source->reads.load();
    EXPECT_TRUE(streamer->consume(131072));
    EXPECT_EQ(streamer->getPendingReads(), 0u);
    settle(*streamer);
    EXPECT_EQ(source->reads.load(), reads);
}

TEST_F(SampleStreamerTest, ALoopedSourceNeverRunsOut)
{
    auto streamer = make(16, 1, 5000);
    source->loopStart = 100;
    source->loopEnd = 999;
    streamer->start(0, nullptr, 0, false);
    const auto remaining = streamer->getRemainingToRead();
    const auto total = streamer->getTotalToPlay();
    for (int round = 0; round < 50; ++round) {
        settle(*streamer);
        EXPECT_TRUE(streamer->consume(4096)) << round;
    }
    EXPECT_EQ(streamer->getRemainingToRead(), remaining);
    EXPECT_EQ(streamer->getTotalToPlay(), total);
}

TEST_F(SampleStreamerTest, WithoutAHeadTheWorkerOpensAndReadsFromTheStartFrame)
{
    auto streamer = make(16, 1, 100000);
    streamer->start(300, nullptr, 0, false);
    EXPECT_EQ(source->opens.load(), 0);
    EXPECT_EQ(source->reads.load(), 0);
    EXPECT_EQ(streamer->getAvailable(), 0u);
    settle(*streamer);
    ASSERT_EQ(streamer->getAvailable(), streamer->getHalfFrames());
    EXPECT_EQ(streamer->getBuffer()[0], 300.0f);
    EXPECT_EQ(streamer->getRemainingToRead(), 100000u - 300u - streamer->getHalfFrames());
}

TEST_F(SampleStreamerTest, ShortDataIsNeverInventedAndCountsAnUnderrun)
{
    auto streamer = make(16, 1, 100000);
    source->hold = true;
    streamer->start(0, nullptr, 0, false);
    worker.wakeIfPending();
    EXPECT_EQ(streamer->waitForData(256, false), 0u);
    EXPECT_EQ(streamer->getUnderruns(), 1u);
    EXPECT_EQ(streamer->getAvailable(), 0u);
    EXPECT_TRUE(streamer->consume(0));
    source->hold = false;
    settle(*streamer);
    EXPECT_EQ(streamer->waitForData(256, false), streamer->getHalfFrames());
    EXPECT_EQ(streamer->getUnderruns(), 1u);
}

TEST_F(SampleStreamerTest, OfflineTheWaitEndsWhenTheDataArrives)
{
    auto streamer = make(16, 1, 100000);
    source->hold = true;
    streamer->start(0, nullptr, 0, false);
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source->hold = false;
    });
    // The wait ends with the first piece of the read; the rest follows.
    EXPECT_GE(streamer->waitForData(256, true), 256u);
    EXPECT_EQ(streamer->getUnderruns(), 0u);
    release.join();
    settle(*streamer);
    EXPECT_EQ(streamer->getAvailable(), streamer->getHalfFrames());
}

TEST_F(SampleStreamerTest, AHalfPlayedWhileItsReadWasOnItsWayIsAskedForByTheNextBlock)
{
    // Mono, 2^16 samples: halves of 32768. The head plays out while its read is held;
    // the read ends before the next block, or while that block waits for it offline.
    for (const bool duringTheWait : { false, true }) {
        auto streamer = make(16, 1, 1000000);
        const auto data = head(1, kHeadFrames);
        source->hold = true;
        streamer->start(0, data.data(), kHeadFrames, false);
        worker.wakeIfPending();
        EXPECT_TRUE(streamer->consume(kHeadFrames));
        std::thread release;
        if (duringTheWait) {
            release = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                source->hold = false;
            });
        } else {
            source->hold = false;
            settle(*streamer);
            ASSERT_EQ(streamer->getPendingReads(), 0u);
            ASSERT_EQ(streamer->getAvailable(), 32768u - kHeadFrames);
        }
        // More than the first read brings: the next half is asked for and waited for.
        EXPECT_GE(streamer->waitForData(30000, true), 30000u) << duringTheWait;
        EXPECT_EQ(streamer->getUnderruns(), 0u) << duringTheWait;
        if (release.joinable())
            release.join();
        settle(*streamer);
        EXPECT_EQ(streamer->getAvailable(), 2u * 32768u - kHeadFrames) << duringTheWait;
    }
}

TEST_F(SampleStreamerTest, AFullRingRefusesAReadWithoutCountingIt)
{
    auto streamer = make(16, 1, 100000);
    // Fill the ring with entries for no streamer while the worker sleeps.
    while (worker.post(nullptr, 0, SampleStreamerThread::StreamerCommand::Seek)) {
    }
    streamer->start(0, nullptr, 0, false);
    EXPECT_EQ(streamer->getPendingReads(), 0u);
    EXPECT_EQ(streamer->getQueuedEntries(), 0u);
    EXPECT_EQ(streamer->getRemainingToRead(), 100000u);
}

TEST_F(SampleStreamerTest, AReadAfterARefusedOpenFirstQueuesTheOpenAgain)
{
    auto streamer = make(16, 1, 100000);
    while (worker.post(nullptr, 0, SampleStreamerThread::StreamerCommand::Seek)) {
    }
    streamer->start(300, nullptr, 0, false);
    EXPECT_EQ(streamer->getQueuedEntries(), 0u);
    // The worker empties its ring and waits again, so that nothing takes the entries below
    // before they are counted; the next read asks for the open first.
    worker.wakeIfPending();
    bool posted = false;
    const auto drained = [&] { return posted && worker.getIdleReaders() == worker.getNumReaders(); };
    ASSERT_TRUE(Felu::Test::waitUntil(
        [&] {
            posted = posted || worker.post(nullptr, 0, SampleStreamerThread::StreamerCommand::Seek);
            return drained();
        },
        "the worker to empty its ring"));
    streamer->consume(0);
    EXPECT_EQ(streamer->getQueuedEntries(), 2u); // the open and the read
    settle(*streamer);
    EXPECT_EQ(source->opens.load(), 1);
    ASSERT_EQ(streamer->getAvailable(), streamer->getHalfFrames());
    EXPECT_EQ(streamer->getBuffer()[0], 300.0f);
}

TEST_F(SampleStreamerTest, TheSizeExponentIsClamped)
{
    struct Case {
        std::uint32_t bits;
        std::uint64_t size;
    };
    const Case cases[] = { { 10, 1u << 15 }, { 18, 1u << 18 }, { 40, 1u << 24 } };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.bits, 1, 10)->getBufferSize(), c.size) << c.bits;
}

TEST(SampleStreamerThread, WakesOnlyWhenSomethingWasPostedAndEndsAfterItsQueuedEntries)
{
    auto owned = std::make_unique<RampDataSource>(1, 100000);
    RampDataSource* source = owned.get();
    {
        SampleStreamerThread worker;
        worker.wakeIfPending();
        EXPECT_EQ(worker.getNumWakes(), 0u);
        EXPECT_EQ(SampleStreamerThread::live(), &worker);
        SampleStreamer streamer(16, std::move(owned), &worker);
        source->hold = true;
        streamer.start(0, nullptr, 0, false);
        worker.wakeIfPending();
        worker.wakeIfPending();
        EXPECT_EQ(worker.getNumWakes(), 1u);
        source->hold = false;
        streamer.waitUntilIdle();
        EXPECT_EQ(streamer.getAvailable(), streamer.getHalfFrames());
    }
    EXPECT_EQ(SampleStreamerThread::live(), nullptr);
}

TEST(SampleStreamerThread, ReadsGoInPiecesToTheStreamThatRunsDryFirst)
{
    // Three mono streams of half a 2^16 ring each: A from a head of 8192 frames, B from
    // none, C from a head of 2000. Each letter is one piece: 8192 frames, or as many as
    // the stream holds when that is more, or what is left of its read when that is less.
    struct Case {
        std::uint64_t aBlockNeed; // samples A's last block asked for; 0: not played yet
        const char* order;
    };
    const Case cases[] = {
        { 0, "BCABCABC" },    // the same pace: the emptiest ring first, ties in posting order
        { 8192, "BAACBCBC" }, // A plays a whole head a block: it runs dry first
    };
    for (const auto& c : cases) {
        SampleStreamerThread worker(1);
        std::string log;
        std::vector<float> headData(kHeadFrames);
        auto make = [&](char name) {
            return std::make_unique<SampleStreamer>(16, std::make_unique<LoggedRampSource>(log, name, 1, 1000000),
                                                    &worker);
        };
        auto a = make('A');
        auto b = make('B');
        auto cStream = make('C');
        // All posted while the reader sleeps, so it chooses among all of them.
        a->start(0, headData.data(), kHeadFrames, false);
        b->start(0, nullptr, 0, false);
        cStream->start(0, headData.data(), 2000, false);
        if (c.aBlockNeed != 0)
            a->waitForData(c.aBlockNeed, false);
        worker.wakeIfPending();
        for (SampleStreamer* s : { a.get(), b.get(), cStream.get() }) {
            ASSERT_TRUE(settlesWithin(*s, worker)) << c.order;
            EXPECT_EQ(s->getAvailable(), s->getHalfFrames()) << c.order;
        }
        EXPECT_EQ(log, c.order);
        EXPECT_EQ(a->getUnderruns(), 0u);
    }
}

TEST(SampleStreamerThread, AStreamHeldUpOnItsDiskDoesNotHoldUpTheOthers)
{
    SampleStreamerThread worker(2);
    auto slowSource = std::make_unique<RampDataSource>(1, 100000);
    RampDataSource* slow = slowSource.get();
    slow->hold = true;
    SampleStreamer held(16, std::move(slowSource), &worker);
    SampleStreamer other(16, std::make_unique<RampDataSource>(2, 100000), &worker);
    held.start(0, nullptr, 0, false);
    other.start(0, nullptr, 0, false);
    worker.wakeIfPending();
    EXPECT_TRUE(settlesWithin(other, worker));
    EXPECT_EQ(other.getAvailable(), other.getHalfFrames() * 2);
    EXPECT_EQ(held.getPendingReads(), 1u);
    slow->hold = false;
    ASSERT_TRUE(settlesWithin(held, worker));
    EXPECT_EQ(held.getAvailable(), held.getHalfFrames());
}

TEST(SampleStreamerThread, ReadersFollowTheCoresWithinTheirBounds)
{
    struct Case {
        std::uint32_t cores;
        std::uint32_t readers;
    };
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 4, 2 }, { 6, 3 }, { 8, 4 }, { 64, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ(SampleStreamerThread::readersForCores(c.cores), c.readers) << c.cores;
    EXPECT_EQ(SampleStreamerThread(9).getNumReaders(), SampleStreamerThread::kMaxReaders);
    EXPECT_EQ(SampleStreamerThread(1).getNumReaders(), 1u);
}
