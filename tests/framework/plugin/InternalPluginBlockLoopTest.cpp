/*
 * Checks how a block is cut into rendered spans by control ticks and MIDI events. A recording
 * instrument logs its spans, ticks and MIDI messages as steps, and these are turned into a short
 * text that is compared with the expected sequence. The countdown to the next tick lives in the
 * instrument and carries over from block to block, so the blocks of a case must run in order on
 * one instrument. Further tests count reads of the event source and allocations during processing.
 */
#include "framework/plugin/InternalPlugin.h"
#include "framework/midi/MidiEventsSource.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/RecordingInstrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vudarar;
using Felu::Test::RecordingInstrument;

namespace {

VstMidiEvent noteAt(int deltaFrames, unsigned char note)
{
    VstMidiEvent event {};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    // 0x90 is the status byte of a note-on on the first MIDI channel; the cast is needed because
    // midiData holds plain chars.
    event.midiData[0] = static_cast<char>(0x90);
    event.midiData[1] = static_cast<char>(note);
    event.midiData[2] = 100;
    return event;
}

// A source over fixed events that counts how it is read.
class CountingSource : public IMidiEventsSource {
public:
    explicit CountingSource(std::vector<VstMidiEvent> list) : events(std::move(list)) {}

    void reset() override
    {
        ++resets;
        position = 0;
    }
    VstMidiEvent* next() override
    {
        // Counts the calls that return null as well, so the tests see each attempt to read and not
        // just the events delivered.
        ++fetches;
        return position < events.size() ? &events[position++] : nullptr;
    }
    std::int64_t getCount() const override { return static_cast<std::int64_t>(events.size()); }

    std::vector<VstMidiEvent> events;
    std::size_t position = 0;
    int resets = 0;
    int fetches = 0;
};

// "S<start>:<length>" for a span, "T" for a tick, "M<note>@<position>" for MIDI.
std::string describe(const std::vector<RecordingInstrument::Step>& steps)
{
    std::string text;
    for (const auto& step : steps) {
        if (!text.empty())
            text += " ";
        switch (step.kind) {
        case RecordingInstrument::Step::Span:
            text += "S" + std::to_string(step.start) + ":" + std::to_string(step.length);
            break;
        case RecordingInstrument::Step::Tick:
            text += "T";
            break;
        case RecordingInstrument::Step::Midi:
            text += "M" + std::to_string(step.bytes[1]) + "@" + std::to_string(step.start);
            break;
        }
    }
    return text;
}

struct LoopCase {
    const char* name;
    std::uint32_t controlPeriod;
    std::vector<VstMidiEvent> events;
    std::vector<int> blocks;
    const char* expected; // blocks separated by " | "
};

std::string runBlocks(const LoopCase& c, bool replacing)
{
    RecordingInstrument instrument(nullptr, nullptr, "loop", 4, c.controlPeriod);
    instrument.start();
    std::string text;
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        // The events belong to the first block; later blocks get an empty source and show what
        // carries over in the instrument alone.
        CountingSource source(b == 0 ? c.events : std::vector<VstMidiEvent> {});
        // Cleared per block so that each block's text holds its own steps, with positions counted
        // from the start of that block.
        instrument.steps.clear();
        if (replacing)
            instrument.processReplacing(source, nullptr, nullptr, c.blocks[b]);
        else
            instrument.process(source, nullptr, nullptr, c.blocks[b]);
        if (b > 0)
            text += " | ";
        text += describe(instrument.steps);
    }
    return text;
}

} // namespace

TEST(InternalPluginBlockLoop, CutsSpansAtControlTicksAndMidiEvents)
{
    // With period 128 and two blocks of 200, the first tick falls at 128 and 72 frames follow,
    // leaving 56 of the period. The second block therefore ticks at 56 and 184 and ends with 16
    // frames. An event cuts a span without moving the grid: at 100 it leaves 28 frames until the
    // tick at 128. Where a tick and an event meet at 16, the tick comes first. An event at -5 is
    // delivered at 0, and in a block of 64 an event at 64 is already too late.
    const LoopCase cases[] = {
        { "period 128, fresh start", 128, {}, { 200, 200 }, "S0:128 T S128:72 | S0:56 T S56:128 T S184:16" },
        { "event at 100", 128, { noteAt(100, 60) }, { 200 }, "S0:100 M60@100 S100:28 T S128:72" },
        { "period 0 renders once per stretch", 0, { noteAt(50, 60), noteAt(120, 61) }, { 200 },
          "S0:50 M60@50 S50:70 M61@120 S120:80" },
        { "period 0 without events", 0, {}, { 200, 64 }, "S0:200 | S0:64" },
        { "two events at one position, one before the block", 0,
          { noteAt(-5, 59), noteAt(0, 60), noteAt(30, 61), noteAt(30, 62) }, { 64 },
          "M59@0 M60@0 S0:30 M61@30 M62@30 S30:34" },
        { "events at or past the end are dropped", 0, { noteAt(10, 60), noteAt(64, 61), noteAt(70, 62) }, { 64 },
          "S0:10 M60@10 S10:54" },
        { "tick on the exact grid across an event", 16, { noteAt(16, 60) }, { 32 }, "S0:16 T M60@16 S16:16 T" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runBlocks(c, true), c.expected) << c.name;
        EXPECT_EQ(runBlocks(c, false), c.expected) << c.name << " (adding)";
    }
}

TEST(InternalPluginBlockLoop, AnEmptyBlockOnlyRewindsTheSourceAndTakesItsFirstEvent)
{
    RecordingInstrument instrument(nullptr, nullptr, "empty", 4, 128);
    instrument.start();
    CountingSource source({ noteAt(0, 60), noteAt(1, 61) });
    instrument.processReplacing(source, nullptr, nullptr, 0);
    EXPECT_EQ(source.resets, 1);
    // The one fetch returns the event at 0, which is not played, since position 0 is already the
    // end of an empty block.
    EXPECT_EQ(source.fetches, 1);
    EXPECT_TRUE(instrument.steps.empty());
}

TEST(InternalPluginBlockLoop, StopsFetchingAfterAnEventBeyondTheBlock)
{
    RecordingInstrument instrument(nullptr, nullptr, "late", 4, 0);
    CountingSource source({ noteAt(100, 60), noteAt(101, 61), noteAt(102, 62) });
    instrument.processReplacing(source, nullptr, nullptr, 64);
    // The event at 100 lies past the 64 frames, and the two behind it are not asked for. This
    // relies on events arriving in time order.
    EXPECT_EQ(source.fetches, 1);
    EXPECT_EQ(describe(instrument.steps), "S0:64");
}

TEST(InternalPluginBlockLoop, RestartResetsTheCountdownToAFullPeriod)
{
    RecordingInstrument instrument(nullptr, nullptr, "restart", 4, 100);
    instrument.start();
    CountingSource source({});
    // Uses 60 of the 100 frames. Without the second start the next block would tick after the
    // remaining 40 instead of after 100.
    instrument.processReplacing(source, nullptr, nullptr, 60);
    instrument.start();
    instrument.steps.clear();
    instrument.processReplacing(source, nullptr, nullptr, 120);
    EXPECT_EQ(describe(instrument.steps), "S0:100 T S100:20");
}

TEST(InternalPluginBlockLoop, AllocatesNothingWhileProcessing)
{
    RecordingInstrument instrument(nullptr, nullptr, "quiet", 4, 32);
    instrument.start();
    VstMidiEvent records[] = { noteAt(3, 60), noteAt(40, 61), noteAt(40, 62) };
    // A VST event list holds pointers to the general event type; the MIDI record begins with the
    // same fields and its type value tells the reader which one it is.
    VstEvent* pointers[] = { reinterpret_cast<VstEvent*>(&records[0]), reinterpret_cast<VstEvent*>(&records[1]),
                             reinterpret_cast<VstEvent*>(&records[2]) };
    MidiEventsSource source(pointers, 3);
    // Marks a parameter dirty so that the first flush inside the counted part has a value to
    // apply.
    instrument.setParameter(1, 0.5f);
    // Opened after the instrument, the events and the source are set up, so that their own
    // allocations stay out of the count.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < 100; ++block) {
        instrument.processReplacing(source, nullptr, nullptr, 128);
        instrument.flushDirtyParameters();
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
