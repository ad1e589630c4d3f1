/*
 * Drives the background sample loader with a hook that stops its worker just before a decode. Five
 * of the seven tests follow one path: install the gate, start the loader, post a job, wait until
 * the worker is held in it, then queue more work while nothing drains. Opening the gate lets the
 * worker go on, and the tests compare decode order, ready flags or ownership. The wait has to come
 * before the further posts, or the worker could meet them in a different order. The other two
 * tests check how the capacity is fixed and that a project's settings start the loader.
 */
#include "engine/content/VorProject.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleLoaderThread.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::InMemorySampleData;
using Vor::InMemorySampleDataRegistry;
using Vor::SampleLoaderThread;
using Vor::SampleMetaData;

namespace {

// Holds the loader's worker before each decode until opened, and lists what it decoded.
struct DecodeGate {
    // Nothing sets this back to false, so once it is open the later decodes pass straight through.
    std::atomic<bool> open { false };
    std::atomic<int> entered { 0 };
    std::mutex mutex;
    // These pointers serve only for comparing identity; the gate does not keep the samples alive.
    std::vector<const InMemorySampleData*> decoded;

    void install(SampleLoaderThread& loader)
    {
        // The hook runs on the worker and captures the gate by address, so the gate must stay
        // alive as long as the worker can call it.
        loader.setBeforeDecode([this](InMemorySampleData& data) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                decoded.push_back(&data);
            }
            // Raised after the sample is listed, so a test that has seen the count also finds the
            // entry in the list.
            ++entered;
            // The lock is already released here, so list() can be called while the worker is held.
            while (!open.load())
                std::this_thread::yield();
        });
    }
    void waitEntered(int count)
    {
        while (entered.load() < count)
            std::this_thread::yield();
    }
    std::vector<const InMemorySampleData*> list()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return decoded;
    }
};

class Loader : public SamplerRegistryTest {
protected:
    SampleMetaData* record(const std::string& name)
    {
        const std::vector<std::int16_t> pcm = { 100, 200, 300, 400 };
        const auto path = dir.write(name, Riff::wave({ Riff::fmt(1, 1, 44100, 16), Riff::chunk("data", Riff::pcm16(pcm)) }));
        // The name becomes the path the record is found by, so jobs within one test need different
        // names to get different records.
        return SampleMetaData::getMetadataFromWavFile(nullptr, path.string(), false);
    }
    // A not-ready sample the test holds.
    std::shared_ptr<InMemorySampleData> job(const std::string& name)
    {
        return InMemorySampleData::wrap(new InMemorySampleData(record(name), nullptr, false, true));
    }
    void waitReady(const std::shared_ptr<InMemorySampleData>& data)
    {
        // This has no time limit and suits only jobs that will be decoded; on a cancelled or
        // dropped job it would spin forever.
        while (!data->isReady())
            std::this_thread::yield();
    }

    TempDir dir;
    DecodeGate gate;
};

} // namespace

TEST_F(Loader, AFullQueueMakesThePosterWaitUntilTheWorkerDrains)
{
    auto& loader = SampleLoaderThread::instance();
    gate.install(loader);
    loader.start(1024);
    // One slot of the ring stays unused: a capacity of 1024 holds 1023 entries.
    EXPECT_EQ(loader.getMaxQueuedEntries(), 1023u);
    auto busy = job("busy.wav");
    loader.postLoad(busy, nullptr, false, 1);
    // The worker has now taken the first job out, so the queue is empty and has room for exactly
    // 1023 entries.
    gate.waitEntered(1);
    {
        CountingAllocator::Scope scope;
        // No job belongs to owner 99, so these entries only take up slots.
        for (int i = 0; i < 1023; ++i)
            loader.cancelJobs(99);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(loader.getFullQueueWaits(), 0u);
    std::atomic<bool> posted { false };
    std::thread poster([&] {
        loader.cancelJobs(99);
        posted = true;
    });
    // The counter rises when the poster meets the full queue, which shows that it is blocked
    // without relying on a sleep.
    while (loader.getFullQueueWaits() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(posted.load());
    // This must come before the join, because the poster can finish only after the held worker
    // drains the queue.
    gate.open = true;
    poster.join();
    EXPECT_TRUE(posted.load());
    waitReady(busy);
}

TEST_F(Loader, DecodesTheNewestJobFirst)
{
    auto& loader = SampleLoaderThread::instance();
    gate.install(loader);
    loader.start(16);
    auto first = job("a.wav");
    loader.postLoad(first, nullptr, false, 1);
    gate.waitEntered(1);
    auto b = job("b.wav"), c = job("c.wav"), d = job("d.wav");
    for (const auto& data : { b, c, d })
        loader.postLoad(data, nullptr, false, 1);
    gate.open = true;
    // b was posted first of the three and is decoded last, so the list is complete once b is
    // ready.
    waitReady(b);
    const std::vector<const InMemorySampleData*> expected = { first.get(), d.get(), c.get(), b.get() };
    EXPECT_EQ(gate.list(), expected);
}

TEST_F(Loader, CancelRemovesOnlyTheOwnersJobs)
{
    auto& loader = SampleLoaderThread::instance();
    gate.install(loader);
    loader.start(16);
    auto busy = job("busy.wav");
    loader.postLoad(busy, nullptr, false, 3);
    gate.waitEntered(1);
    auto a1 = job("a1.wav"), b1 = job("b1.wav"), a2 = job("a2.wav");
    loader.postLoad(a1, nullptr, false, 1);
    loader.postLoad(b1, nullptr, false, 2);
    loader.postLoad(a2, nullptr, false, 1);
    loader.cancelJobs(1);
    gate.open = true;
    // b1 sits between the two cancelled jobs, so its decode shows that the cancel picked by owner
    // and not by position.
    waitReady(b1);
    loader.postQuit(); // the worker leaves after this drain; nothing else is decoded
    // With the worker gone, the flags checked below can no longer change.
    Vudarar::destroyExecutionners(&loader);
    EXPECT_FALSE(a1->isReady());
    EXPECT_FALSE(a2->isReady());
}

TEST_F(Loader, AReleasedRequestIsDroppedUndecoded)
{
    auto& loader = SampleLoaderThread::instance();
    gate.install(loader);
    loader.start(16);
    auto busy = job("busy.wav");
    loader.postLoad(busy, nullptr, false, 1);
    gate.waitEntered(1);
    SampleMetaData* abandoned = record("gone.wav");
    auto& registry = InMemorySampleDataRegistry::instance();
    registry.getOrCreate(abandoned, nullptr, false, 1).reset(); // only the job holds it now
    EXPECT_TRUE(registry.contains(abandoned));
    gate.open = true;
    while (registry.contains(abandoned))
        std::this_thread::yield();
    EXPECT_EQ(gate.list().size(), 1u);
}

TEST_F(Loader, DestroyingTheLoaderWaitsForTheCurrentDecodeAndDropsTheRest)
{
    auto& loader = SampleLoaderThread::instance();
    gate.install(loader);
    loader.start(16);
    auto busy = job("busy.wav"), rest = job("rest.wav");
    loader.postLoad(busy, nullptr, false, 1);
    gate.waitEntered(1);
    loader.postLoad(rest, nullptr, false, 1);
    loader.postQuit(); // queued before the current decode ends, as a closing engine's would be
    std::atomic<bool> destroyed { false };
    // Destroying waits for the held decode, so it needs a thread of its own; called here it would
    // block before the gate could open.
    std::thread closer([&] {
        Vudarar::destroyExecutionners(&loader);
        destroyed = true;
    });
    gate.open = true;
    closer.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_TRUE(busy->isReady());
    EXPECT_FALSE(rest->isReady());
    // The one reference left is the test's, so the dropped job has let go of its sample.
    EXPECT_EQ(rest.use_count(), 1);
}

TEST_F(Loader, TheFirstStartFixesTheCapacity)
{
    struct Case {
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t expected;
    };
    // 16 stays 16 although 4096 follows, while 0 and 1 fall back to 1024, and the later 16 does
    // not change that either.
    for (const Case c : { Case { 16, 4096, 16 }, Case { 0, 16, 1024 }, Case { 1, 16, 1024 } }) {
        SampleLoaderThread loader;
        EXPECT_EQ(loader.getQueueCapacity(), 0u);
        loader.start(c.first);
        loader.start(c.second);
        EXPECT_EQ(loader.getQueueCapacity(), c.expected) << c.first;
        EXPECT_TRUE(loader.isRunning());
    }
}

TEST_F(Loader, AProjectLoadingInTheBackgroundStartsTheLoader)
{
    // Clears what earlier tests left behind, so the instances found below come from loading the
    // settings.
    Vudarar::destroyExecutionners(nullptr);
    TestProject test(R"("loadSamplesInBackground":true,"backgroundSampleLoaderQueueSize":16)");
    test.project.loadEngineSettings();
    EXPECT_NE(Vudarar::Executionner<Vor::SampleMetaDataRegistry>::getInstance(true), nullptr);
    EXPECT_NE(Vudarar::Executionner<InMemorySampleDataRegistry>::getInstance(true), nullptr);
    auto* loader = Vudarar::Executionner<SampleLoaderThread>::getInstance(true);
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(loader->isRunning());
    EXPECT_EQ(loader->getMaxQueuedEntries(), 15u);
}
