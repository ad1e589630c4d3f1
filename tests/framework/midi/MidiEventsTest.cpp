/*
 * Covers the hand-over of MIDI events from a writing thread to the audio thread, plus the record
 * pool and the source that walks an event list. addEvent() fills one of two lists while
 * swapLists() hands the filled one out and opens the other for writing, so a returned list stays
 * readable until the swap after next. What exceeds a block's capacity is refused and counted. The
 * concurrency tests balance the books with that count: received plus refused has to equal written.
 */
#include "framework/threading/LockFreePool.h"
#include "framework/midi/MidiEventsGenerator.h"
#include "framework/midi/MidiEventsSource.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::CountingAllocator;

namespace {

const VstMidiEvent* midiAt(const VstEvents* list, int index)
{
    return reinterpret_cast<const VstMidiEvent*>(list->events[index]);
}

// midiData holds plain char, which is signed on common platforms; without the cast a status byte
// such as 0x90 would read as -112 and compare unequal.
unsigned char byteOf(const VstMidiEvent* event, int index) { return static_cast<unsigned char>(event->midiData[index]); }

} // namespace

TEST(MidiEventsGenerator, RecordsCarryTheMidiEventFields)
{
    MidiEventsGenerator generator;
    EXPECT_FALSE(generator.hasEvents());
    ASSERT_TRUE(generator.addEvent(0x90, 60, 100, 7, 12));
    ASSERT_TRUE(generator.addEvent(0xE3, 0x7F, 0x40, 0, 0));
    EXPECT_TRUE(generator.hasEvents());
    // The swap turns hasEvents() false, since the list now open for writing is empty, while
    // getBlockList() returns the one just handed out.
    const VstEvents* list = generator.swapLists();
    EXPECT_FALSE(generator.hasEvents());
    ASSERT_EQ(list->numEvents, 2);
    const VstMidiEvent* first = midiAt(list, 0);
    EXPECT_EQ(first->type, 1);
    EXPECT_EQ(first->byteSize, 32);
    EXPECT_EQ(first->flags, 1);
    EXPECT_EQ(first->deltaFrames, 12);
    EXPECT_EQ(byteOf(first, 0), 0x90);
    EXPECT_EQ(byteOf(first, 1), 60);
    EXPECT_EQ(byteOf(first, 2), 100);
    EXPECT_EQ(byteOf(first, 3), 7);
    EXPECT_EQ(first->noteLength, 0);
    EXPECT_EQ(first->noteOffset, 0);
    EXPECT_EQ(first->detune, 0);
    EXPECT_EQ(first->noteOffVelocity, 0);
    EXPECT_EQ(byteOf(midiAt(list, 1), 0), 0xE3);
    EXPECT_EQ(generator.getBlockList(), list);
}

TEST(MidiEventsGenerator, RefusesTheEventAfterTheBlocksCapacityAndCountsIt)
{
    MidiEventsGenerator generator(256);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(generator.addEvent(0xB0, 1, static_cast<std::uint8_t>(i & 0x7F), 0, i));
    EXPECT_FALSE(generator.addEvent(0xB0, 1, 0, 0, 256));
    EXPECT_EQ(generator.getRefusedCount(), 1u);
    const VstEvents* list = generator.swapLists();
    ASSERT_EQ(list->numEvents, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(midiAt(list, i)->deltaFrames, i);
    EXPECT_TRUE(generator.addEvent(0x80, 60, 0, 0, 0)); // the next block has room again
}

TEST(MidiEventsGenerator, HandedOutListStaysIntactUntilTheSwapAfterNext)
{
    MidiEventsGenerator generator(4);
    generator.addEvent(0x90, 1, 1, 0, 0);
    const VstEvents* first = generator.swapLists();
    generator.addEvent(0x90, 2, 2, 0, 0);
    const VstEvents* second = generator.swapLists();
    EXPECT_NE(first, second);
    ASSERT_EQ(first->numEvents, 1);
    EXPECT_EQ(byteOf(midiAt(first, 0), 1), 1);
    // The two lists take turns, so the third swap returns the first address again with no events,
    // and that pointer no longer stands for the old block. The second list is still intact at this
    // point.
    const VstEvents* third = generator.swapLists();
    EXPECT_EQ(third, first);
    EXPECT_EQ(third->numEvents, 0);
    EXPECT_EQ(byteOf(midiAt(second, 0), 1), 2);
}

TEST(MidiEventsGenerator, AddEventAndSwapAllocateNothing)
{
    MidiEventsGenerator generator;
    CountingAllocator::Scope scope;
    for (int block = 0; block < 10; ++block) {
        for (int i = 0; i < 300; ++i)
            generator.addEvent(0x90, 60, 100, 0, i);
        generator.swapLists();
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

// The editor writes its bursts (a fast glissando: note on and off per key, a wheel
// drag: one controller per step) between the blocks; what does not fit in a block is
// refused and counted, never waited for.
TEST(MidiEventsGenerator, EditorBurstsBeyondABlocksCapacityAreRefusedAndCounted)
{
    constexpr int kBurst = 100;
    struct Case {
        int idlesPerBlock;
        std::uint64_t refusedPerBlock;
    };
    // Three bursts make 300 events, and what exceeds the default capacity is the expected loss per
    // block. The table presumes a capacity between 200 and 300, as two bursts have to fit.
    const Case cases[] = { { 1, 0 }, { 2, 0 }, { 3, 3 * kBurst - MidiEventsGenerator::kDefaultCapacity } };
    for (const Case& c : cases) {
        MidiEventsGenerator generator;
        CountingAllocator::Scope scope;
        constexpr int kBlocks = 4;
        for (int block = 0; block < kBlocks; ++block) {
            for (int idle = 0; idle < c.idlesPerBlock; ++idle)
                for (int i = 0; i < kBurst; ++i) {
                    // One event in four is a wheel step; the others are a note-on with velocity
                    // 100 for even i and velocity 0 for odd i. So i = 0 and 1 press and release
                    // note 36, i = 2 presses 37, and i = 3 is a wheel step with value 3.
                    const bool wheel = i % 4 == 3;
                    const std::uint8_t note = static_cast<std::uint8_t>(36 + (i / 2) % 48);
                    generator.addEvent(wheel ? 0xB3 : 0x93, wheel ? 1 : note,
                                       wheel ? static_cast<std::uint8_t>(i) : (i % 2 == 0 ? 100 : 0), 0, 0);
                }
            const VstEvents* list = generator.swapLists();
            EXPECT_EQ(static_cast<std::uint64_t>(list->numEvents) + c.refusedPerBlock,
                      static_cast<std::uint64_t>(c.idlesPerBlock * kBurst))
                << c.idlesPerBlock;
        }
        EXPECT_EQ(generator.getRefusedCount(), c.refusedPerBlock * kBlocks) << c.idlesPerBlock;
        EXPECT_EQ(scope.allocations(), 0u);
    }
}

TEST(MidiEventsGeneratorConcurrency, AnEditorWritingBurstsNeverWaitsForTheBlocks)
{
    constexpr int kRounds = 2000;
    constexpr int kBurst = 100;
    MidiEventsGenerator generator;
    std::atomic<bool> writerDone { false };
    std::uint64_t written = 0;
    // Starts at the largest value, so the check for 0 passes only if the thread has stored its own
    // count.
    std::size_t writerAllocations = ~std::size_t(0);
    std::thread editor([&] {
        CountingAllocator::Scope scope;
        for (int round = 0; round < kRounds; ++round)
            for (int i = 0; i < kBurst; ++i) {
                const std::uint8_t note = static_cast<std::uint8_t>(21 + (round + i / 2) % 88);
                generator.addEvent(i % 4 == 3 ? 0xB3 : 0x93, i % 4 == 3 ? 1 : note, i % 2 == 0 ? 100 : 0, 0, 0);
                ++written;
            }
        writerAllocations = scope.allocations();
        writerDone.store(true);
    });
    std::uint64_t received = 0;
    std::size_t torn = 0;
    std::thread audio([&] {
        for (;;) {
            // The flag is read before the swap. If it was set, the last event was written before
            // this swap, so an empty list proves that nothing is left. Read after the swap, it
            // could turn true for events added in between, and the loop would end with these
            // uncounted.
            const bool finished = writerDone.load();
            const VstEvents* list = generator.swapLists();
            for (int i = 0; i < list->numEvents; ++i) {
                const unsigned char status = byteOf(midiAt(list, i), 0);
                torn += (status == 0x93 || status == 0xB3) ? 0 : 1;
            }
            received += static_cast<std::uint64_t>(list->numEvents);
            if (finished && list->numEvents == 0)
                break;
        }
    });
    editor.join();
    audio.join();
    EXPECT_EQ(torn, 0u);
    // written is a plain integer: the editor thread alone changes it, and it is read here only
    // after join() has ordered the two threads.
    EXPECT_EQ(received + generator.getRefusedCount(), written);
    EXPECT_EQ(writerAllocations, 0u);
    std::printf("editor bursts: %llu written, %llu refused\n", static_cast<unsigned long long>(written),
                static_cast<unsigned long long>(generator.getRefusedCount()));
}

TEST(MidiEventsGeneratorConcurrency, EachEventLandsInExactlyOneListUntorn)
{
    constexpr std::uint32_t kCapacity = 256;
    constexpr std::uint32_t kEvents = 200000;
    MidiEventsGenerator generator(kCapacity);
    std::atomic<bool> writerDone { false };
    std::vector<std::uint32_t> accepted;
    accepted.reserve(kEvents);
    std::thread writer([&] {
        // For example, seq 199999 is stored as the bytes 63, 26 and 12 beside the position 199999.
        // The numbers need 18 bits and three 7-bit bytes hold 21, so a record mixed from two
        // events shows up as a mismatch.
        for (std::uint32_t seq = 0; seq < kEvents; ++seq) {
            // The sequence number is spread over the bytes and repeated in the position.
            if (generator.addEvent(0x90, seq & 0x7F, (seq >> 7) & 0x7F, (seq >> 14) & 0x7F, seq))
                accepted.push_back(seq);
        }
        writerDone.store(true);
    });

    std::vector<std::uint32_t> received;
    std::size_t torn = 0;
    std::size_t allocations = ~std::size_t(0);
    std::thread audio([&] {
        std::vector<std::uint32_t> local;
        // Reserved for the full number of events before the scope opens, so that push_back()
        // inside it does not allocate.
        local.reserve(kEvents);
        {
            CountingAllocator::Scope scope;
            for (;;) {
                const bool finished = writerDone.load();
                const VstEvents* list = generator.swapLists();
                for (int i = 0; i < list->numEvents; ++i) {
                    const VstMidiEvent* event = midiAt(list, i);
                    const std::uint32_t seq = static_cast<std::uint32_t>(event->deltaFrames);
                    const bool whole = event->type == 1 && event->byteSize == 32 && byteOf(event, 0) == 0x90
                                       && byteOf(event, 1) == (seq & 0x7F) && byteOf(event, 2) == ((seq >> 7) & 0x7F)
                                       && byteOf(event, 3) == ((seq >> 14) & 0x7F);
                    torn += whole ? 0 : 1;
                    local.push_back(seq);
                }
                if (finished && list->numEvents == 0)
                    break;
            }
            allocations = scope.allocations();
        }
        received = std::move(local);
    });
    writer.join();
    audio.join();
    EXPECT_EQ(torn, 0u);
    // Comparing the sequences, not just their sizes, rules out loss, duplicates and a changed
    // order among the accepted events.
    EXPECT_EQ(received, accepted);
    EXPECT_EQ(accepted.size() + generator.getRefusedCount(), kEvents);
    EXPECT_EQ(allocations, 0u);
}

TEST(LockFreePool, HandsOutRecordsFromTheTopUntilEmpty)
{
    LockFreePool<VstMidiEvent> pool(3);
    // take() hands out the record with the highest address first, hence the names: the third
    // record comes from the first call. An empty pool gives null. After releaseAll() the order
    // starts over, so the same record is returned first again.
    VstMidiEvent* third = pool.take();
    VstMidiEvent* second = pool.take();
    VstMidiEvent* first = pool.take();
    EXPECT_EQ(third - first, 2);
    EXPECT_EQ(second - first, 1);
    EXPECT_EQ(first->type, 0); // records start zeroed
    EXPECT_EQ(pool.take(), nullptr);
    EXPECT_EQ(pool.getFreeCount(), 0u);
    pool.releaseAll();
    EXPECT_EQ(pool.take(), third);
}

namespace {

struct SourceFixture {
    // The pointers lead into this object's own records, so a copy would refer to the original.
    // Positions 0, 10 and 20 tell the records apart.
    SourceFixture()
    {
        for (int i = 0; i < 3; ++i) {
            records[i].type = 1;
            records[i].deltaFrames = i * 10;
            pointers[i] = reinterpret_cast<VstEvent*>(&records[i]);
        }
    }
    VstMidiEvent records[3] {};
    VstEvent* pointers[3] {};
};

} // namespace

TEST(MidiEventsSource, WalksOnceAndRewindsOnReset)
{
    SourceFixture f;
    MidiEventsSource source(f.pointers, 3);
    EXPECT_EQ(source.getCount(), 3);
    // The second round proves the rewind. next() is called twice at the end because it has to keep
    // returning null there instead of running past the array.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            const VstMidiEvent* event = source.next();
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->deltaFrames, i * 10);
        }
        EXPECT_EQ(source.next(), nullptr);
        EXPECT_EQ(source.next(), nullptr);
        source.reset();
    }
}

TEST(MidiEventsSource, PointsAtAnEventListWithoutCopying)
{
    MidiEventsGenerator generator;
    generator.addEvent(0x90, 60, 1, 0, 5);
    generator.addEvent(0x80, 60, 0, 0, 9);
    MidiEventsSource source;
    // The source reads the generator's list in place, so its events are valid only as long as that
    // list is, up to the swap after next.
    source.setEvents(generator.swapLists());
    EXPECT_FALSE(source.ownsEvents());
    ASSERT_EQ(source.getCount(), 2);
    EXPECT_EQ(source.next()->deltaFrames, 5);
    EXPECT_EQ(source.next()->deltaFrames, 9);
    source.setEvents(static_cast<const VstEvents*>(nullptr));
    EXPECT_EQ(source.getCount(), 0);
    EXPECT_EQ(source.next(), nullptr);
}

TEST(MidiEventsSource, NextAllocatesNothing)
{
    SourceFixture f;
    MidiEventsSource source(f.pointers, 3);
    CountingAllocator::Scope scope;
    int seen = 0;
    for (int round = 0; round < 100; ++round) {
        source.reset();
        while (source.next() != nullptr)
            ++seen;
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(seen, 300);
}

TEST(MidiEventsSourceSanitized, OwnedArrayIsReleasedAndMovesTransferIt)
{
    SourceFixture f;
    MidiEventsSource owner;
    VstEvent** array = owner.allocateOwnedEvents(2);
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(owner.ownsEvents());
    EXPECT_EQ(array[0], nullptr);
    // Only the pointer array is owned; the records belong to the fixture. Filling it out of order,
    // position 20 before 0, lets the positions show which entry is read next.
    array[0] = f.pointers[2];
    array[1] = f.pointers[0];

    // A move takes over the array and the read position and leaves the old source empty, so the
    // array keeps a single owner. The first next() returns entry 0 with position 20; after the
    // moves into and inside the vector, entry 1 follows with position 0.
    MidiEventsSource moved(std::move(owner));
    EXPECT_EQ(owner.getCount(), 0);
    EXPECT_FALSE(owner.ownsEvents());
    EXPECT_EQ(moved.next()->deltaFrames, 20);

    std::vector<MidiEventsSource> sources;
    sources.push_back(std::move(moved));
    sources.emplace_back(f.pointers, 3);
    sources.emplace_back(); // growth moves the owned array along
    EXPECT_EQ(sources[0].getCount(), 2);
    EXPECT_EQ(sources[0].next()->deltaFrames, 0); // the read position moved along too

    sources[0].setEvents(f.pointers, 1); // releases the owned array
    EXPECT_FALSE(sources[0].ownsEvents());
    // Until here this source pointed at the fixture's array, which it does not own and must not
    // free. The call with 0 then gives up the array of four and leaves the source empty.
    sources[1].allocateOwnedEvents(4);
    sources[1].allocateOwnedEvents(0);
    EXPECT_EQ(sources[1].getCount(), 0);
}
