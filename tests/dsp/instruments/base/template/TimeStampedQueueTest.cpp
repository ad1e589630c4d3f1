/*
 * Checks how a fixed-size queue of timed MIDI records fills, orders, ages and hands out its
 * entries. push stores a record with a time, advanceTime moves the waiting times back by the block
 * length, and dispatchNext passes the oldest entry to the consumer, which has to be set first.
 */
#include "dsp/instruments/base/template/TimeStampedQueue.h"

#include "dsp/host/Z5MidiEvent.h"

#include <gtest/gtest.h>

#include <vector>

using Ysk::Z5M::QueueInterface;
using Ysk::Z5M::TimeStampedQueue;
using Ysk::Z5M::Z5MidiEvent;

namespace {

using TsqQueue = TimeStampedQueue<Z5MidiEvent, 128>;

Z5MidiEvent tsqRecord(int data1)
{
    Z5MidiEvent e;
    e.code = Ysk::Z5M::MidiEventCode::kController;
    e.data1 = static_cast<std::uint8_t>(data1);
    return e;
}

} // namespace

TEST(TimeStampedQueue, KeepsOneHundredAndTwentySevenEntriesAndDropsTheNext)
{
    TsqQueue queue;
    std::vector<int> seen;
    queue.setConsumer([&](const Z5MidiEvent& e) { seen.push_back(e.data1); });
    for (int i = 0; i < 127; ++i)
        EXPECT_TRUE(queue.push(static_cast<std::uint32_t>(i), tsqRecord(i))) << i;
    EXPECT_FALSE(queue.push(500, tsqRecord(127)));
    EXPECT_EQ(queue.pendingCount(), 127u);
    EXPECT_EQ(queue.getStaging().record.data1, 127) << "the dropped entry is still the last one offered";
    while (queue.hasEvents())
        queue.dispatchNext();
    ASSERT_EQ(seen.size(), 127u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 126);
}

TEST(TimeStampedQueue, EntriesLeaveInPushOrderAndTheirTimesMoveByTheBlock)
{
    TsqQueue queue;
    queue.setConsumer([](const Z5MidiEvent&) {});
    queue.push(300, tsqRecord(1));
    queue.push(20, tsqRecord(2));
    // Push order wins over time: 300 is at the front although 20 is earlier. After a block of 256
    // the times are 44 and −236; a late entry goes negative and is not clamped to 0.
    EXPECT_EQ(queue.nextEventTime(), 300);
    queue.advanceTime(256);
    EXPECT_EQ(queue.nextEventTime(), 44);
    queue.dispatchNext();
    EXPECT_EQ(queue.nextEventTime(), -236);
}

TEST(TimeStampedQueue, ClearAndDisableDropEverything)
{
    TsqQueue queue;
    int calls = 0;
    queue.setConsumer([&](const Z5MidiEvent&) { ++calls; });
    queue.push(10, tsqRecord(1));
    queue.push(100000, tsqRecord(2)); // for a later block
    queue.clear();
    EXPECT_FALSE(queue.hasEvents());
    EXPECT_EQ(queue.nextEventTime(), QueueInterface::kNoEvent);
    queue.setEnabled(false);
    EXPECT_FALSE(queue.push(0, tsqRecord(3)));
    EXPECT_EQ(queue.nextEventTime(), QueueInterface::kNoEvent);
    // Dispatching from an empty queue must do nothing, so the consumer's count stays at 0.
    queue.dispatchNext();
    EXPECT_EQ(calls, 0);
}

TEST(TimeStampedQueue, TheConsumerReadsItsRecordEvenWhenTheFreedSlotIsRefilled)
{
    TsqQueue queue;
    std::vector<int> seen;
    queue.setConsumer([&](const Z5MidiEvent& e) {
        // Refill the ring completely: the slot just read is handed out again.
        for (int i = 0; i < 127 && queue.push(0, tsqRecord(200)); ++i) {
        }
        seen.push_back(e.data1);
    });
    for (int i = 0; i < 127; ++i)
        queue.push(0, tsqRecord(i % 100));
    queue.dispatchNext();
    ASSERT_EQ(seen.size(), 1u);
    // A result of 200 would mean the consumer's record had been overwritten by its own push.
    EXPECT_EQ(seen[0], 0);
}

TEST(TimeStampedQueue, AQueueWithoutConsumerThrowsBadFunctionCall)
{
    TsqQueue queue;
    queue.push(0, tsqRecord(1));
    EXPECT_THROW(queue.dispatchNext(), std::bad_function_call);
}
