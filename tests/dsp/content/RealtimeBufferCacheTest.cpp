#include "dsp/content/RealtimeBufferCache.h"

#include "dsp/host/Z5Log.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ysk::Z5M;

namespace {

std::vector<std::string>& logLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void recordLine(const char* text) { logLines().emplace_back(text); }

// Captures the library log with the buffer cache's category enabled; restores both after.
class RealtimeBufferCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logLines().clear();
        savedMask = Z5GetLogMask();
        Z5SetLogMask(savedMask | RealtimeBufferCache::kLogCategory);
        Z5SetLogOutput(recordLine);
    }
    void TearDown() override
    {
        Z5SetLogOutput(nullptr);
        Z5SetLogMask(savedMask);
    }

    int savedMask = 0;
};

} // namespace

TEST_F(RealtimeBufferCacheTest, TwoGetsHandOutTwoOfEightAndAskForOneMore)
{
    RealtimeBufferCache cache;
    cache.configure(256, 8);
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(logLines()[0], "RealtimeBufferCache assigned 8 new buffers");
    EXPECT_EQ(cache.getFreeCount(), 8);

    RealtimeBuffer* first = cache.get();
    RealtimeBuffer* second = cache.get();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->size, 256);
    EXPECT_EQ(second->size, 256);
    ASSERT_NE(first->data, nullptr);
    first->data[255] = 1.0f; // the whole buffer is usable
    EXPECT_EQ(cache.getFreeCount(), 6);
    EXPECT_EQ(cache.getWanted(), 9); // the second call found only 7 free

    logLines().clear();
    EXPECT_EQ(cache.allocate(), 1);
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(logLines()[0], "RealtimeBufferCache assigned 1 new buffers");
    EXPECT_EQ(cache.getAllocated(), 9);
    EXPECT_EQ(cache.getFreeCount(), 7);

    cache.release(first);
    cache.release(second);
    EXPECT_EQ(cache.getFreeCount(), 9);
}

TEST_F(RealtimeBufferCacheTest, AnEmptyCacheGivesNothing)
{
    RealtimeBufferCache unconfigured;
    EXPECT_EQ(unconfigured.get(), nullptr);
    EXPECT_EQ(unconfigured.allocate(), 0);

    RealtimeBufferCache nothingWanted;
    nothingWanted.configure(64, 0);
    EXPECT_EQ(nothingWanted.get(), nullptr);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(RealtimeBufferCacheTest, AnotherSizeReplacesTheBuffers)
{
    RealtimeBufferCache cache;
    cache.configure(128, 2);
    cache.configure(512, 3);
    EXPECT_EQ(cache.getAllocated(), 3);
    EXPECT_EQ(cache.getFreeCount(), 3);
    for (int i = 0; i < 3; ++i) {
        RealtimeBuffer* buffer = cache.get();
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->size, 512);
    }
    EXPECT_EQ(cache.get(), nullptr);

    // The same size keeps what was made and only adds what is newly wanted.
    RealtimeBufferCache same;
    same.configure(64, 2);
    same.configure(64, 5);
    EXPECT_EQ(same.getAllocated(), 2); // the first batch is still pending
    same.get();
    EXPECT_EQ(same.allocate(), 4); // wanted 5, raised by one because the get found 2 free
    EXPECT_EQ(same.getAllocated(), 6);
}

TEST_F(RealtimeBufferCacheTest, AllocateWaitsWhileABatchIsPending)
{
    RealtimeBufferCache cache;
    cache.configure(32, 2);
    cache.reserve(6);
    EXPECT_EQ(cache.getWanted(), 6);
    cache.reserve(3);
    EXPECT_EQ(cache.getWanted(), 6); // reserve never lowers the wish
    logLines().clear();
    EXPECT_EQ(cache.allocate(), 0); // the first batch was not taken yet
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(cache.getAllocated(), 2);

    ASSERT_NE(cache.get(), nullptr); // takes the pending batch
    EXPECT_EQ(cache.allocate(), 5);  // 6 reserved + 1 asked by get, minus the 2 made
}

TEST_F(RealtimeBufferCacheTest, GetAndReleaseAllocateNothing)
{
    RealtimeBufferCache cache;
    cache.configure(256, 16);
    RealtimeBuffer* held[16] {};
    Felu::Test::CountingAllocator::Scope scope;
    for (int round = 0; round < 100; ++round) {
        for (auto& buffer : held)
            buffer = cache.get();
        for (auto* buffer : held)
            cache.release(buffer);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.deallocations(), 0u);
}
