/*
 * Checks the path of MIDI events from raw bytes to typed calls and through the containers that
 * carry them: sources walk pointer arrays, an aggregator merges several sources, a scheduler keeps
 * events in order of position, and helpers build, copy and drain them. Decoding is checked through
 * a recorder that turns calls into text. The ordering tests put a small tag in the note byte of an
 * event, so an expected order can be written as a list of tags. Draining consumes what it reads,
 * so a second look at a source needs a rewind.
 */
#include "framework/voices/IVoice.h"
#include "framework/midi/MidiEventHelpers.h"
#include "framework/midi/MidiEventsAggregator.h"
#include "framework/midi/MidiEventsProcessor.h"
#include "framework/midi/MidiEventsScheduler.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vudarar;

namespace {

// Records every typed operation as text.
class RecordingProcessor : public MidiEventsProcessor {
public:
    void noteOn(int c, int n, int v) override { log("noteOn", c, n, v); }
    void noteOff(int c, int n, int v) override { log("noteOff", c, n, v); }
    void allNotesOff(int c) override { log("allNotesOff", c); }
    void programChange(int c, int p) override { log("programChange", c, p); }
    void modWheel(int c, float v) override { logValue("modWheel", c, v); }
    void sustain(int c, bool down) override { log("sustain", c, down ? 1 : 0); }
    void volume(int c, float v) override { logValue("volume", c, v); }
    void pan(int c, float v) override { logValue("pan", c, v); }
    void pitchBend(int c, float v) override { logValue("pitchBend", c, v); }
    void polyAftertouch(int c, int n, int p) override { log("polyAftertouch", c, n, p); }
    void channelAftertouch(int c, int p) override { log("channelAftertouch", c, p); }

    std::vector<std::string> calls;
    std::vector<float> values;

private:
    // A negative b or c is left out of the text, so operations with fewer arguments can use the
    // same function: "channelAftertouch 0 99" ends after two numbers.
    void log(const char* name, int a, int b = -1, int c = -1)
    {
        std::string text = std::string(name) + " " + std::to_string(a);
        if (b >= 0)
            text += " " + std::to_string(b);
        if (c >= 0)
            text += " " + std::to_string(c);
        calls.push_back(text);
    }
    // The float goes to values instead of the text, so a test can compare it exactly, without the
    // rounding of a decimal print.
    void logValue(const char* name, int channel, float value)
    {
        log(name, channel);
        values.push_back(value);
    }
};

std::vector<std::string> decode(std::initializer_list<unsigned char> bytes)
{
    std::vector<unsigned char> message(bytes);
    // processMidiEvent() gets a bare pointer without a length, so short messages are padded to
    // three bytes: { 0xC5, 12 } is passed as C5 0C 00, and reading a third byte stays inside the
    // buffer.
    message.resize(3, 0);
    RecordingProcessor processor;
    processor.processMidiEvent(message.data());
    return processor.calls;
}

VstMidiEvent eventAt(int position, std::uint8_t tag)
{
    VstMidiEvent event;
    makeVstMidiEvent(event, 0x90, tag, 100, 0, position);
    return event;
}

std::uint8_t tagOf(const VstMidiEvent* event) { return static_cast<std::uint8_t>(event->midiData[1]); }

// Event records and the pointer array a source walks.
struct EventArray {
    // Pointers are taken in a second loop, once records has stopped growing; growth could move the
    // events and leave earlier pointers dangling. The cast relies on VstMidiEvent starting with
    // the same header fields as VstEvent.
    explicit EventArray(std::initializer_list<std::pair<int, std::uint8_t>> events)
    {
        records.reserve(events.size());
        for (const auto& [position, tag] : events)
            records.push_back(eventAt(position, tag));
        for (auto& record : records)
            pointers.push_back(reinterpret_cast<VstEvent*>(&record));
    }
    VstEvent** data() { return pointers.data(); }
    std::int64_t size() const { return static_cast<std::int64_t>(pointers.size()); }

    std::vector<VstMidiEvent> records;
    std::vector<VstEvent*> pointers;
};

// Reads from the current position to the first null that next() returns, with no reset() before or
// after, so a second call continues where this one stopped.
std::vector<int> drainTags(IMidiEventsSource& source)
{
    std::vector<int> tags;
    while (const VstMidiEvent* event = source.next())
        tags.push_back(tagOf(event));
    return tags;
}

std::vector<std::pair<int, int>> drainScheduler(MidiEventsScheduler& scheduler)
{
    std::vector<std::pair<int, int>> events;
    VstMidiEvent* event = nullptr;
    while (scheduler.peekEvent(event)) {
        events.emplace_back(event->deltaFrames, tagOf(event));
        scheduler.popEvent();
    }
    return events;
}

class NoteVoice : public IVoice {
public:
    NoteVoice() : IVoice(nullptr) {}
    int getNumChannels() const override { return 1; }
    bool render(float**, float**, int, int) override { return true; }
};

} // namespace

TEST(MidiEventsProcessor, DecodesEachMessageKind)
{
    struct Case {
        std::initializer_list<unsigned char> bytes;
        std::vector<std::string> calls;
    };
    // Data bytes count with their low seven bits: 0xBC becomes 60, 0xC0 becomes 64, and velocity
    // 128 becomes 0. A note-on with velocity 0 is a note-off, which is why 128 ends up there too.
    // Controllers 120 and 123 both release all notes, and sustain switches between 63 and 64. The
    // last four rows are bytes below 0x80 or system messages, which produce no call.
    const Case cases[] = {
        { { 0x83, 60, 64 }, { "noteOff 3 60 64" } },
        { { 0x80, 0xBC, 0xC0 }, { "noteOff 0 60 64" } },
        { { 0x90, 60, 0 }, { "noteOff 0 60 0" } },
        { { 0x90, 60, 128 }, { "noteOff 0 60 0" } },
        { { 0x9F, 61, 100 }, { "noteOn 15 61 100" } },
        { { 0xA2, 60, 30 }, { "polyAftertouch 2 60 30" } },
        { { 0xB4, 123, 0 }, { "allNotesOff 4" } },
        { { 0xB4, 120, 0 }, { "allNotesOff 4" } },
        { { 0xB0, 121, 0 }, {} },
        { { 0xB0, 64, 63 }, { "sustain 0 0" } },
        { { 0xB0, 64, 64 }, { "sustain 0 1" } },
        { { 0xC5, 12 }, { "programChange 5 12" } },
        { { 0xD0, 99 }, { "channelAftertouch 0 99" } },
        { { 0x7F, 60, 100 }, {} },
        { { 0x00, 60, 100 }, {} },
        { { 0xF0, 60, 100 }, {} },
        { { 0xF8 }, {} },
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes(c.bytes);
        EXPECT_EQ(decode(c.bytes), c.calls) << "status " << int(bytes[0]);
    }
}

TEST(MidiEventsProcessor, DecodesPitchBendWithAnExactCentre)
{
    struct Case {
        unsigned char lsb;
        unsigned char msb;
        float value;
    };
    // The raw value is msb * 128 + lsb, from 0 to 16383. Up to the centre it is divided by 16384,
    // so 8192 gives exactly 0.5; above it the divisor is 16383, so the top gives exactly 1. One
    // divisor could not do both: 8192 / 16383 is about 0.50003. The last two rows sit one step
    // either side of the centre.
    const Case cases[] = {
        { 0x00, 0x40, 0.5f },
        { 0x7F, 0x7F, 1.0f },
        { 0x00, 0x00, 0.0f },
        { 0x01, 0x40, 8193.0f / 16383.0f },
        { 0x7F, 0x3F, 8191.0f / 16384.0f },
    };
    for (const auto& c : cases) {
        RecordingProcessor processor;
        const unsigned char bytes[] = { 0xE2, c.lsb, c.msb };
        processor.processMidiEvent(bytes);
        ASSERT_EQ(processor.calls, std::vector<std::string> { "pitchBend 2" });
        EXPECT_EQ(processor.values[0], c.value) << int(c.lsb) << "," << int(c.msb);
    }
}

TEST(MidiEventsProcessor, MapsContinuousControllersToUnitValues)
{
    struct Case {
        int controller;
        const char* call;
    };
    const Case cases[] = { { 1, "modWheel 6" }, { 7, "volume 6" }, { 10, "pan 6" } };
    for (const auto& c : cases) {
        for (const int value : { 0, 64, 127 }) {
            RecordingProcessor processor;
            processor.controlChange(6, c.controller, value);
            ASSERT_EQ(processor.calls, std::vector<std::string> { c.call });
            EXPECT_EQ(processor.values[0], static_cast<float>(value / 127.0)) << c.controller;
        }
    }
}

TEST(MidiEventsProcessor, RawNoteMessagesReachAVoice)
{
    NoteVoice voice;
    // The low nibble of 0x92 is the channel, 2. The second message has the same status with
    // velocity 0 and still closes the gate.
    const unsigned char on[] = { 0x92, 64, 90 };
    voice.processMidiEvent(on);
    EXPECT_TRUE(voice.isGateOn());
    EXPECT_EQ(voice.getNote(), 64);
    EXPECT_EQ(voice.getVelocity(), 90);
    EXPECT_EQ(voice.getChannel(), 2);
    const unsigned char off[] = { 0x92, 64, 0 };
    voice.processMidiEvent(off);
    EXPECT_FALSE(voice.isGateOn());
}

TEST(MidiEventsProcessor, DecodingDoesNotAllocate)
{
    // The plain base class is used because the recorder's strings would allocate. The loops send
    // all 256 status values with data bytes that also select the handled controllers and both ends
    // of the data range.
    MidiEventsProcessor processor;
    Felu::Test::CountingAllocator::Scope scope;
    for (unsigned status = 0; status < 256; ++status) {
        for (const unsigned char data : { 0, 1, 7, 10, 64, 120, 123, 127 }) {
            const unsigned char bytes[] = { static_cast<unsigned char>(status), data, data };
            processor.processMidiEvent(bytes);
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(MidiEventsAggregator, MergesSourcesByPositionWithTiesToTheLaterSource)
{
    EventArray first { { 0, 1 }, { 10, 2 }, { 30, 3 } };
    EventArray second { { 0, 4 }, { 10, 5 }, { 20, 6 } };
    MidiEventsAggregator aggregator;
    aggregator.addSource().setEvents(first.data(), first.size());
    aggregator.addSource().setEvents(second.data(), second.size());
    EXPECT_EQ(aggregator.getCount(), 6);
    // At positions 0 and 10 both sources have an event and the one added later goes first: 4
    // before 1, 5 before 2. Then 6 at 20 precedes 3 at 30. The scheduler breaks ties the other
    // way, by order of arrival.
    EXPECT_EQ(drainTags(aggregator), (std::vector<int> { 4, 1, 5, 2, 6, 3 }));
    EXPECT_EQ(aggregator.next(), nullptr);
    aggregator.reset();
    EXPECT_EQ(drainTags(aggregator).size(), 6u);
}

TEST(MidiEventsAggregator, SkipsNullEntriesWithoutConsumingThem)
{
    EventArray first { { 0, 1 }, { 5, 2 } };
    first.pointers[0] = nullptr;
    EventArray second { { 3, 3 } };
    MidiEventsAggregator aggregator;
    aggregator.addSource().setEvents(first.data(), first.size());
    aggregator.addSource().setEvents(second.data(), second.size());
    // The null at the head of the first source is passed over in the merge but stays in place, so
    // event 2 behind it is not reached and only 3 comes out. getCount() still counts the null: two
    // entries plus one.
    EXPECT_EQ(drainTags(aggregator), std::vector<int> { 3 });
    EXPECT_EQ(aggregator.next(), nullptr);
    EXPECT_EQ(aggregator.getCount(), 3);
}

TEST(MidiEventsAggregator, NeverDeliversEventsBeyondTheLatestPosition)
{
    EventArray events { { MidiEventsAggregator::kLatestDeliveredPosition, 1 },
                        { MidiEventsAggregator::kLatestDeliveredPosition + 1, 2 } };
    EventArray late { { 2000000000, 3 } };
    MidiEventsAggregator aggregator;
    aggregator.addSource().setEvents(events.data(), events.size());
    aggregator.addSource().setEvents(late.data(), late.size());
    EXPECT_EQ(drainTags(aggregator), std::vector<int> { 1 });
}

TEST(MidiEventsAggregator, MergingDoesNotAllocate)
{
    EventArray first { { 0, 1 }, { 10, 2 }, { 30, 3 } };
    EventArray second { { 5, 4 } };
    MidiEventsAggregator aggregator;
    aggregator.addSource().setEvents(first.data(), first.size());
    aggregator.addSource().setEvents(second.data(), second.size());
    Felu::Test::CountingAllocator::Scope scope;
    int delivered = 0;
    for (int round = 0; round < 4; ++round) {
        aggregator.reset();
        while (aggregator.next() != nullptr)
            ++delivered;
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // Four events in four rounds: the total shows that reset() rewound the sources, so the zero
    // above was not measured on an empty merge.
    EXPECT_EQ(delivered, 16);
}

TEST(MidiEventsScheduler, InsertsAfterEventsAtTheSamePosition)
{
    MidiEventsScheduler scheduler;
    scheduler.addEvent(0x90, 1, 100, 0, 10);
    scheduler.addEvent(0x90, 2, 100, 0, 20);
    scheduler.addEvent(0x90, 3, 100, 0, 10);
    scheduler.addEvent(0x90, 4, 100, 0, 10);
    scheduler.addEvent(0x90, 5, 100, 0, 0);
    EXPECT_EQ(drainScheduler(scheduler),
              (std::vector<std::pair<int, int>> { { 0, 5 }, { 10, 1 }, { 10, 3 }, { 10, 4 }, { 20, 2 } }));
    EXPECT_FALSE(scheduler.hasEvents());
}

TEST(MidiEventsScheduler, RefusesTheEventBeyondItsCapacity)
{
    MidiEventsScheduler scheduler;
    EXPECT_EQ(scheduler.getCapacity(), 64u);
    // Falling positions from 64 to 1 put each new event at the front, so tag 63 is first, at
    // position 1. The refused event at position 0 would have gone before it; finding 63 shows that
    // the refusal left the front of the queue unchanged.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(scheduler.addEvent(0x90, static_cast<std::uint8_t>(i), 1, 0, static_cast<std::uint32_t>(64 - i)));
    EXPECT_FALSE(scheduler.addEvent(0x90, 99, 1, 0, 0));
    EXPECT_EQ(scheduler.getCount(), 64u);
    VstMidiEvent* first = nullptr;
    ASSERT_TRUE(scheduler.peekEvent(first));
    EXPECT_EQ(tagOf(first), 63);
    EXPECT_EQ(MidiEventsScheduler(48).getCapacity(), 64u);
}

TEST(MidiEventsScheduler, AdvancesTimeAndStopsAtZero)
{
    MidiEventsScheduler scheduler;
    scheduler.addEvent(0x90, 1, 100, 0, 10);
    scheduler.addEvent(0x90, 2, 100, 0, 40);
    scheduler.advanceTime(16);
    EXPECT_EQ(drainScheduler(scheduler), (std::vector<std::pair<int, int>> { { 0, 1 }, { 24, 2 } }));
}

TEST(MidiEventsScheduler, PopsOnlyEventsBeforeTheGivenTime)
{
    MidiEventsScheduler scheduler;
    EXPECT_EQ(scheduler.popEventBefore(100), nullptr);
    // The scheduler's own address is a non-null marker that is not dereferenced; it shows that a
    // failed peekEvent() leaves the caller's pointer alone.
    VstMidiEvent* untouched = reinterpret_cast<VstMidiEvent*>(&scheduler);
    EXPECT_FALSE(scheduler.peekEvent(untouched));
    EXPECT_EQ(untouched, reinterpret_cast<VstMidiEvent*>(&scheduler));

    scheduler.addEvent(0x90, 1, 100, 0, 0);
    scheduler.addEvent(0x90, 2, 100, 0, 5);
    // The limit is exclusive: an event at 0 stays for popEventBefore(0) and comes out for 1, just
    // as the one at 5 stays for 5.
    EXPECT_EQ(scheduler.popEventBefore(0), nullptr);
    const VstMidiEvent* event = scheduler.popEventBefore(1);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(tagOf(event), 1);
    EXPECT_EQ(scheduler.popEventBefore(5), nullptr);
    EXPECT_EQ(scheduler.getCount(), 1u);
}

TEST(MidiEventsScheduler, KeepsItsOrderAcrossTheRingsWrap)
{
    MidiEventsScheduler scheduler(8);
    // Six add-and-pop rounds move the start of the eight-slot ring, so the seven events that
    // follow run over its end. Their mixed positions need inserts at the front, in the middle and
    // behind an equal position.
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(scheduler.addEvent(0x90, 0, 1, 0, 1));
        scheduler.popEvent();
    }
    const int positions[] = { 50, 10, 40, 10, 30, 0, 20 };
    std::uint8_t tag = 1;
    for (const int position : positions)
        ASSERT_TRUE(scheduler.addEvent(0x90, tag++, 1, 0, static_cast<std::uint32_t>(position)));
    EXPECT_EQ(drainScheduler(scheduler), (std::vector<std::pair<int, int>> {
                                             { 0, 6 }, { 10, 2 }, { 10, 4 }, { 20, 7 }, { 30, 5 }, { 40, 3 }, { 50, 1 } }));
}

TEST(MidiEventsScheduler, AddPopAndAdvanceDoNotAllocate)
{
    MidiEventsScheduler scheduler;
    Felu::Test::CountingAllocator::Scope scope;
    for (int round = 0; round < 10; ++round) {
        // i * 37 % 64 gives 40 different positions in shuffled order, 0, 37, 10, 47 and so on,
        // within the default capacity of 64. After the advance the positions lie between 0 and 55,
        // so popEventBefore(64) empties the queue each round.
        for (int i = 0; i < 40; ++i)
            scheduler.addEvent(0x90, static_cast<std::uint8_t>(i), 100, 0, static_cast<std::uint32_t>((i * 37) % 64));
        scheduler.advanceTime(8);
        while (scheduler.popEventBefore(64) != nullptr) {
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_FALSE(scheduler.hasEvents());
}

TEST(MidiEventHelpers, BuildsRealTimeMidiEvents)
{
    VstMidiEvent event;
    // The packed form carries the status in the lowest byte: 0x403C91 unpacks to 91 3C 40 in
    // hexadecimal. The position stays 0; the longer form below sets it, along with the fourth MIDI
    // byte.
    makeVstMidiEvent(event, 0x0040'3C91u);
    EXPECT_EQ(event.type, kVstMidiType);
    EXPECT_EQ(event.byteSize, 32);
    EXPECT_EQ(event.flags, kVstMidiEventIsRealtime);
    EXPECT_EQ(event.deltaFrames, 0);
    EXPECT_EQ(static_cast<std::uint8_t>(event.midiData[0]), 0x91);
    EXPECT_EQ(event.midiData[1], 0x3C);
    EXPECT_EQ(event.midiData[2], 0x40);
    EXPECT_EQ(event.midiData[3], 0);
    EXPECT_EQ(event.noteLength, 0);
    EXPECT_EQ(event.noteOffset, 0);
    EXPECT_EQ(event.detune, 0);
    EXPECT_EQ(event.noteOffVelocity, 0);

    makeVstMidiEvent(event, 0x80, 60, 0, 7, 123);
    EXPECT_EQ(event.deltaFrames, 123);
    EXPECT_EQ(event.midiData[3], 7);
}

TEST(MidiEventHelpersSanitized, AllocatesListsWithRoomForTwoMorePointers)
{
    for (const unsigned count : { 0u, 1u, 16u }) {
        // On a 64-bit build the list header and its two built-in pointers take 16 + 16 = 32 bytes,
        // and each requested event adds 8. The loop below writes right up to the last byte: for 16
        // events that is 32 + 128 = 160 bytes, with 18 pointers after the header.
        EXPECT_EQ(vstEventsAllocationSize(count), 32u + 8u * count);
        VstEvents* list = nullptr;
        ASSERT_NE(allocateVstEvents(list, count), nullptr);
        EXPECT_EQ(list->numEvents, 0);
        for (unsigned i = 0; i < count + 2; ++i)
            list->events[i] = nullptr;
        freeVstEvents(list);
        EXPECT_EQ(list, nullptr);
    }
    VstEvents* other = allocateVstEvents(4u);
    ASSERT_NE(other, nullptr);
    freeVstEvents(other);
}

TEST(MidiEventHelpersSanitized, CopyEventsReallocatesOnlyWhenTheCountChanges)
{
    EventArray events { { 0, 1 }, { 5, 2 }, { 9, 3 } };
    MidiEventsSource from(events.data(), events.size());
    MidiEventsSource to;
    copyEvents(from, to);
    ASSERT_EQ(to.getCount(), 3);
    EXPECT_TRUE(to.ownsEvents());
    VstEvent** array = to.getEvents();
    EXPECT_EQ(drainTags(to), (std::vector<int> { 1, 2, 3 }));

    // The list still has three entries, the second now pointing at the third record. The count is
    // unchanged, so the array is reused and keeps its address. The copy also rewinds the target,
    // which was drained above and delivers from its start again without a reset().
    events.pointers[1] = events.pointers[2];
    from.reset();
    {
        Felu::Test::CountingAllocator::Scope scope;
        copyEvents(from, to);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(to.getEvents(), array);
    EXPECT_EQ(drainTags(to), (std::vector<int> { 1, 3, 3 }));

    MidiEventsSource shorter(events.data(), 2);
    copyEvents(shorter, to);
    EXPECT_EQ(to.getCount(), 2);
    EXPECT_EQ(drainTags(to), (std::vector<int> { 1, 3 }));
}

TEST(MidiEventHelpers, DrainEventsStopsAtTheFirstNullEvent)
{
    EventArray events { { 4, 1 }, { 5, 2 }, { 6, 3 } };
    events.pointers[1] = nullptr;
    MidiEventsSource from(events.data(), events.size());
    MidiEventsScheduler to;
    // The null ends the walk after one event; the event at 6 behind it is not moved.
    EXPECT_EQ(drainEvents(from, to), 1);
    EXPECT_EQ(drainScheduler(to), (std::vector<std::pair<int, int>> { { 4, 1 } }));

    EventArray all { { 4, 1 }, { 2, 2 } };
    MidiEventsSource full(all.data(), all.size());
    // The source is read in its own order, 4 then 2, and the scheduler sorts on insertion. It
    // starts empty here because drainScheduler() popped the earlier event.
    EXPECT_EQ(drainEvents(full, to), 2);
    EXPECT_EQ(drainScheduler(to), (std::vector<std::pair<int, int>> { { 2, 2 }, { 4, 1 } }));
}

TEST(MidiEventHelpers, NamesTheNamedControllersOnly)
{
    // A name carries its controller number as a prefix. Gaps such as 3, numbers from 98 on such as
    // 127, and -1 give an empty text.
    const std::pair<int, const char*> cases[] = {
        { 1, "1 - Mod Wheel" }, { 2, "2 - Breath Control" }, { 11, "11 - Expression" }, { 64, "64 - Sustain" },
        { 97, "97 - Data-" },   { 0, "" },                    { 3, "" },                  { 98, "" },
        { 127, "" },            { -1, "" },
    };
    for (const auto& [controller, name] : cases)
        EXPECT_EQ(getControllerName(controller), name) << controller;
}
