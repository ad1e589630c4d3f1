/*
 * Runs an arpeggiator block by block against a handler that records each note event with its
 * absolute time, then compares notes and times with lists worked out by hand. ArpRun ties the two
 * together: keys go in through press and release, blocks calls process and moves the recorder's
 * clock on, and the query methods filter the recorded events. Keys must be pressed before the
 * blocks in which they should sound. Unless a test changes them, steps last 2000 samples and gates
 * 1000, which is where most of the expected times come from.
 */
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/base/template/Arp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

using namespace Ysk::Z5M;
using Ysk::Z5M::Midi::Arp;

namespace {

struct ArpNote {
    int note;
    bool on;
    std::int64_t offset; // in its block
    std::int64_t time;   // since the first block
    float value;
};

// Records what the arpeggiator hands over, with the time of each event.
class RecordingArpHandler : public Midi::MidiProcessorHandler {
public:
    void noteOn(std::int32_t note, std::int32_t, std::int32_t offset, float value) override
    {
        events.push_back({note, true, offset, blockStart + offset, value});
    }
    void noteOff(std::int32_t note, std::int32_t offset) override
    {
        events.push_back({note, false, offset, blockStart + offset, 0.0f});
    }
    // A null result stands for a host that gives no transport information, the default in these
    // tests.
    vqStreamInfo* getStreamInfo() override { return withInfo ? &info : nullptr; }

    std::vector<ArpNote> events;
    // Must hold the start of the block being processed, since event offsets count from there.
    // ArpRun::blocks advances it only after process returns.
    std::int64_t blockStart = 0;
    bool withInfo = false;
    vqStreamInfo info;
};

struct ArpRun {
    explicit ArpRun(int mode = Arp::kUp, int octaves = 1)
    {
        // The arpeggiator keeps the address of this object's own recorder, so an ArpRun should be
        // used in place and not copied.
        arp.output = &out;
        arp.enabled = true;
        arp.mode = mode;
        arp.octaves = octaves;
    }
    void press(std::initializer_list<int> keys, int offset = 0)
    {
        for (int k : keys)
            arp.noteOn(k, 100, offset);
    }
    void release(std::initializer_list<int> keys)
    {
        for (int k : keys)
            arp.noteOff(k);
    }
    void blocks(std::int64_t frames, std::int64_t length)
    {
        // Runs whole blocks only, so the total is rounded up: 12000 frames in blocks of 512 become
        // 24 blocks, or 12288 samples. Tests therefore trim surplus events before comparing.
        for (std::int64_t done = 0; done < frames; done += length) {
            arp.process(length);
            out.blockStart += length;
        }
    }
    std::vector<int> notesOn() const
    {
        std::vector<int> n;
        for (const ArpNote& e : out.events)
            if (e.on)
                n.push_back(e.note);
        return n;
    }
    std::vector<std::int64_t> times(bool on) const
    {
        std::vector<std::int64_t> t;
        for (const ArpNote& e : out.events)
            if (e.on == on)
                t.push_back(e.time);
        return t;
    }
    std::vector<int> firstNotes(std::size_t n) const
    {
        std::vector<int> all = notesOn();
        // Shortens but never pads, so a run with too few notes gives a shorter list and fails the
        // comparison instead of gaining zeros.
        all.resize(std::min(n, all.size()));
        return all;
    }

    Arp arp;
    RecordingArpHandler out;
};

struct OrderCase {
    const char* what;
    int mode;
    int octaves;
    int stride;
    std::vector<int> keys;
    std::vector<int> expected;
};

} // namespace

TEST(Arp, NoteOrdersFollowTheModeOctavesAndStride)
{
    // The plain up-and-down modes play each turning point once (60, 72, 84, 72), the repeat modes
    // twice (72, 84, 84, 72). Several octaves finish one pass over the keys before lifting it by
    // 12. In the stride 2 case the position goes two on and one back by turns: 0, 2, 1, 3, 2, then
    // 4 wraps to 0 and -1 wraps to 3. When 67 is pressed first in up mode it starts the run, and
    // as the top key it is followed by 60.
    const OrderCase cases[] = {
        {"up, one octave", Arp::kUp, 1, 1, {60, 64, 67}, {60, 64, 67, 60, 64, 67}},
        {"up, two octaves", Arp::kUp, 2, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60}},
        {"up, the first key plays first", Arp::kUp, 1, 1, {67, 60, 64}, {67, 60, 64, 67}},
        {"down, two octaves", Arp::kDown, 2, 1, {67, 64, 60}, {79, 76, 72, 67, 64, 60, 79}},
        {"as played", Arp::kAsPlayed, 1, 1, {64, 60, 67}, {64, 60, 67, 64, 60}},
        {"as played, two octaves", Arp::kAsPlayed, 2, 1, {64, 60}, {64, 60, 76, 72, 64}},
        {"up and down, one note, three octaves", Arp::kUpDown, 3, 1, {60}, {60, 72, 84, 72, 60, 72, 84}},
        {"up and down repeat, one note, three octaves", Arp::kUpDownRepeat, 3, 1, {60},
         {60, 72, 84, 84, 72, 60, 60, 72}},
        {"up and down, a chord", Arp::kUpDown, 1, 1, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67}},
        {"up and down repeat, a chord", Arp::kUpDownRepeat, 1, 1, {60, 64, 67}, {60, 64, 67, 67, 64, 60, 60, 64}},
        {"down and up, a chord", Arp::kDownUp, 1, 1, {67, 64, 60}, {67, 64, 60, 64, 67, 64}},
        {"down and up repeat, a chord", Arp::kDownUpRepeat, 1, 1, {67, 64, 60}, {67, 64, 60, 60, 64, 67, 67}},
        {"stride 2", Arp::kAsPlayed, 1, 2, {60, 62, 64, 65}, {60, 64, 62, 65, 64, 60, 65}},
        {"stride 0 plays every position twice", Arp::kAsPlayed, 1, 0, {60, 62, 64}, {60, 62, 62, 64, 64, 60, 60}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ArpRun run(c.mode, c.octaves);
        run.arp.stride = c.stride;
        for (int k : c.keys)
            run.arp.noteOn(k, 100, 0);
        // One step of 2000 samples per expected note; 500 divides that evenly, so the run ends
        // just before a further note would start.
        run.blocks(2000 * static_cast<std::int64_t>(c.expected.size()), 500);
        EXPECT_EQ(run.firstNotes(c.expected.size()), c.expected);
    }
}

TEST(Arp, RandomOrderStaysWithinTheHeldNotesAndOctaves)
{
    // A fixed seed makes the random order repeatable, so the check that all six notes turn up
    // cannot fail by chance from run to run.
    RandomTesting::seedThisThread(12345);
    ArpRun run(Arp::kRandom, 2);
    run.press({60, 64, 67});
    run.blocks(2000 * 300, 512);
    const std::vector<int> notes = run.notesOn();
    ASSERT_GE(notes.size(), 290u);
    const std::set<int> allowed = {60, 64, 67, 72, 76, 79};
    std::set<int> seen;
    for (int n : notes) {
        EXPECT_TRUE(allowed.count(n) == 1) << n;
        seen.insert(n);
    }
    // Equality also demands that each allowed note was played, both the three keys and their
    // copies 12 higher.
    EXPECT_EQ(seen, allowed);
}

TEST(Arp, RepressingAHeldNoteMovesItToTheEndWithoutRestarting)
{
    ArpRun run(Arp::kAsPlayed);
    run.press({60, 64, 67});
    run.blocks(1000, 500); // 60 sounds
    run.press({60});
    ASSERT_EQ(run.arp.getHeld().size(), 3u);
    EXPECT_EQ(run.arp.getHeld()[0].note, 64);
    EXPECT_EQ(run.arp.getHeld()[2].note, 60);
    run.blocks(7000, 500);
    // The step clock runs on: the next notes come at 2000, 4000 and 6000 as before.
    EXPECT_EQ(run.times(true), (std::vector<std::int64_t>{0, 2000, 4000, 6000}));
    // The list is now 64, 67, 60 but the position carries on at index 1, so 67 comes next, then
    // 60, and 64 only after the wrap.
    EXPECT_EQ(run.notesOn(), (std::vector<int>{60, 67, 60, 64}));
}

TEST(Arp, GateAndStepTimesHoldAcrossBlockBoundaries)
{
    // The sizes cover blocks shorter than a gate, blocks equal to a step, where each step falls on
    // offset 0 of a block, and blocks that hold several steps.
    for (const std::int64_t block : {512, 1500, 64, 2000, 4096}) {
        SCOPED_TRACE(block);
        ArpRun run(Arp::kUp);
        run.press({60, 64, 67});
        run.blocks(12000, block);
        std::vector<std::int64_t> ons = run.times(true);
        std::vector<std::int64_t> offs = run.times(false);
        // Some sizes round the run up past 12000 and record an extra note. A missing event would
        // be padded with 0 here, which the expected times do not contain at that place.
        ons.resize(6);
        offs.resize(6);
        EXPECT_EQ(ons, (std::vector<std::int64_t>{0, 2000, 4000, 6000, 8000, 10000}));
        EXPECT_EQ(offs, (std::vector<std::int64_t>{1000, 3000, 5000, 7000, 9000, 11000}));
        for (const ArpNote& e : run.out.events) {
            EXPECT_GE(e.offset, 0);
            EXPECT_LT(e.offset, block);
        }
    }
    // With 1500-sample blocks, the block at 3000 holds a gate end at 0 and a step at 1000.
    ArpRun run(Arp::kUp);
    run.press({60, 64});
    run.blocks(4500, 1500);
    int inThirdBlock = 0;
    for (const ArpNote& e : run.out.events)
        if (e.time >= 3000 && e.time < 4500) {
            ++inThirdBlock;
            EXPECT_EQ(e.offset, e.on ? 1000 : 0);
        }
    EXPECT_EQ(inThirdBlock, 2);
}

TEST(Arp, SwingAndRhythmPatternsSetTheStepLengths)
{
    struct Case {
        float swing;
        int pattern;
        std::vector<std::int64_t> starts;
    };
    // Swing 0.2 makes the first step 2000 * 1.2 = 2400 samples and the second 1600, so each pair
    // still fills 4000. Pattern 1 has step lengths of 2000, 2000 and 4000, and pattern 3 starts
    // with the long one.
    const Case cases[] = {
        {0.2f, 0, {0, 2400, 4000, 6400, 8000}},
        {0.0f, 1, {0, 2000, 4000, 8000, 10000, 12000}},
        {0.0f, 3, {0, 4000, 6000, 8000, 12000}},
        // A rest starts no note and lasts one plain step.
        {0.0f, 2, {2000, 6000, 10000}},
        {0.0f, 7, {4000, 6000, 12000, 14000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        ArpRun run(Arp::kUp);
        run.arp.swing = c.swing;
        run.arp.pattern = c.pattern;
        run.press({60, 64, 67});
        // The extra sample brings the last expected start inside the run, as a note at time t
        // needs t + 1 samples.
        run.blocks(c.starts.back() + 1, 256);
        std::vector<std::int64_t> ons = run.times(true);
        ons.resize(std::min(ons.size(), c.starts.size()));
        EXPECT_EQ(ons, c.starts);
    }
}

TEST(Arp, HoldLatchesReleasedKeysAndANewChordReplacesThem)
{
    const std::int64_t rate = 44100;
    // 0.02 s at 44100 Hz is 882 samples, so the re-press window set below is 1764.
    const std::int64_t window = static_cast<std::int64_t>(0.02 * rate);
    ArpRun run(Arp::kUp);
    // Stands in for the arpeggiator's owner. Latched keys are pruned before the new key is added,
    // which is how a new chord replaces the old one.
    const auto ownerPress = [&](int key) {
        run.arp.pruneLatched(window, true);
        run.arp.repressWindow = 2 * window;
        run.arp.noteOn(key, 100, 0);
    };
    run.arp.setHold(true);
    ownerPress(60);
    ownerPress(64);
    run.blocks(4096, 512); // beyond the re-press window
    run.release({60, 64});
    run.blocks(8192, 512);
    EXPECT_EQ(run.arp.getHeld().size(), 2u);
    EXPECT_TRUE(run.out.events.back().time > 8000);
    // Drops the events of the first chord, so the loop below sees only notes started after 72 was
    // pressed.
    run.out.events.clear();
    ownerPress(72);
    ownerPress(74); // within 20 ms: the two stay together
    run.blocks(8192, 512);
    EXPECT_EQ(run.arp.getHeld().size(), 2u);
    for (int n : run.notesOn())
        EXPECT_TRUE(n == 72 || n == 74) << n;
    run.blocks(4096, 512);
    run.release({72, 74});
    ASSERT_TRUE(run.arp.isSounding());
    // Hold off with nothing pressed: the run ends in the next block, at the last event's offset.
    std::int64_t lastOffset = 0;
    // Looks only at the block processed last; later events overwrite earlier ones, and the offset
    // stays 0 if that block had none.
    for (const ArpNote& e : run.out.events)
        if (e.time >= run.out.blockStart - 512)
            lastOffset = e.offset;
    run.arp.setHold(false);
    // The held list and the clock are cleared at once, but the sounding note gets its note-off
    // only from the next process call, hence exactly one more event.
    EXPECT_TRUE(run.arp.getHeld().empty());
    EXPECT_EQ(run.arp.getClock(), 0);
    const std::size_t before = run.out.events.size();
    run.blocks(512, 512);
    ASSERT_EQ(run.out.events.size(), before + 1);
    EXPECT_FALSE(run.out.events.back().on);
    EXPECT_EQ(run.out.events.back().offset, lastOffset);
    // Further blocks must add nothing, which shows that the run has ended and not merely paused.
    run.blocks(8192, 512);
    EXPECT_EQ(run.out.events.size(), before + 1);
}

TEST(Arp, ReleasingEveryKeyEndsTheRunInTheNextBlock)
{
    ArpRun run(Arp::kUp);
    run.press({60, 64});
    run.blocks(512, 512);
    run.release({60, 64});
    // The clock returns to 0 as soon as the last key goes, before any block runs.
    EXPECT_EQ(run.arp.getClock(), 0);
    run.blocks(512, 512);
    ASSERT_EQ(run.out.events.size(), 2u);
    EXPECT_FALSE(run.out.events[1].on);
    EXPECT_EQ(run.out.events[1].note, 60);
    EXPECT_FALSE(run.arp.isSounding());
    // A key pressed while a note-off is still due ends it at the key's offset and starts again.
    run.press({62});
    run.release({62});
    // All three calls fall between two blocks, so 62 is already released when the next block runs,
    // and 65 is expected at sample 40 of it.
    run.press({65}, 40);
    run.blocks(512, 512);
    const ArpNote& last = run.out.events.back();
    EXPECT_EQ(last.note, 65);
    EXPECT_EQ(last.offset, 40);
}

TEST(Arp, SyncedStepsMeetTheBeatAndUnusableRatesFallBack)
{
    // "8" at 120 BPM: two steps a beat, beats per sample × rate = 2 beats a second.
    const double rate = 44100.0;
    const double beatsPerSample = 120.0 / (60.0 * rate);
    // 2 beats a second times 2 steps a beat is 4 steps a second, and 44100 / 4 = 11025 samples.
    EXPECT_EQ(Arp::stepLength(rate, beatsPerSample * rate * 2.0, true, 3.0), 11025);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A synced rate that is zero, negative or not finite gives way to the free rate: 44100 / 3 =
    // 14700.
    for (const double synced : {0.0, -4.0, nan, inf})
        EXPECT_EQ(Arp::stepLength(rate, synced, true, 3.0), 14700) << synced;
    // With both rates unusable the length is held at one sample. 1e12 is finite, but 44100 / 1e12
    // is far below one sample and ends at the same floor.
    for (const double free : {-1.0, nan, inf, 1e12})
        EXPECT_EQ(Arp::stepLength(rate, nan, true, free), 1) << free;
    // A free rate of zero means a step that practically never ends, so the length takes the
    // largest 32-bit value. The rate of 1e-9 below reaches the same limit because 4.41e13 samples
    // would not fit.
    EXPECT_EQ(Arp::stepLength(rate, nan, true, 0.0), std::numeric_limits<std::int32_t>::max());
    // With sync off, the valid synced rate of 4 is ignored and the free rate of 2 gives 44100 / 2
    // = 22050.
    EXPECT_EQ(Arp::stepLength(rate, 4.0, false, 2.0), 22050);
    EXPECT_EQ(Arp::stepLength(rate, 4.0, false, 1e-9), std::numeric_limits<std::int32_t>::max());
    // A run that waits for the transport starts on the next beat.
    ArpRun run(Arp::kUp);
    run.out.withInfo = true;
    run.out.info.playing = 1;
    run.out.info.samplesPerBeat = 22050.0;
    // Half a beat in, the next beat is 0.5 * 22050 = 11025 samples away, which is the start time
    // expected below.
    run.out.info.songPosition = 0.5;
    run.arp.syncToTransport = true;
    run.blocks(512, 512);
    // The idle block has moved the recorder's clock to 512; setting it back makes times count from
    // the key press.
    run.out.blockStart = 0;
    run.press({60});
    run.blocks(12000, 512);
    ASSERT_FALSE(run.out.events.empty());
    EXPECT_EQ(run.out.events[0].time, 11025);
}

TEST(Arp, StepSettingsThatWouldStallABlockStillLetEveryBlockEnd)
{
    struct Case {
        std::int32_t samplesPerStep;
        float gate;
        float swing;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers step lengths of zero, below zero and at both 32-bit limits, and gates and swings that
    // are not a number or leave a gate or a swung step without length.
    const Case cases[] = {{0, 0.5f, 0.0f},  {-100, 0.5f, 0.0f}, {std::numeric_limits<std::int32_t>::min(), 0.5f, 0.0f},
                          {2000, nan, 0.0f}, {2000, 0.0f, 0.0f}, {2000, 0.5f, 1.0f},
                          {2000, 0.5f, nan}, {1, 1.0f, 0.0f}, {std::numeric_limits<std::int32_t>::max(), 0.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samplesPerStep);
        ArpRun run(Arp::kUpDown, 3);
        run.arp.samplesPerStep = c.samplesPerStep;
        run.arp.gate = c.gate;
        run.arp.swing = c.swing;
        run.press({60, 64, 67});
        // Returning from here is part of the test: process has to finish each block whatever the
        // settings are.
        run.blocks(2048, 512);
        // At most a note and its end per sample.
        EXPECT_LE(run.out.events.size(), 2u * 2048u + 2u);
        std::int64_t last = -1;
        for (const ArpNote& e : run.out.events) {
            // Times may repeat but not run backwards, since a note can end and the next one start
            // on the same sample. Starting from -1 lets the first event fall at 0.
            EXPECT_GE(e.time, last);
            last = e.time;
        }
    }
}

TEST(Arp, OctaveShiftsNeverSendANoteAboveTheMidiRange)
{
    ArpRun run(Arp::kUp, 3);
    // Three octaves of 120 would be 120, 132 and 144, and only the first is within the range up to
    // 127.
    run.press({120});
    run.blocks(2000 * 12, 512);
    const std::vector<int> notes = run.notesOn();
    ASSERT_FALSE(notes.empty());
    for (int n : notes)
        EXPECT_EQ(n, 120);
    // The lifted steps stay silent for their length: 120 again every third step.
    const std::vector<std::int64_t> ons = run.times(true);
    ASSERT_GE(ons.size(), 3u);
    // One sounding step and two silent ones make 3 * 2000 = 6000 samples.
    EXPECT_EQ(ons[1] - ons[0], 6000);
    for (const ArpNote& e : run.out.events)
        EXPECT_LE(e.note, 127);
}

TEST(Arp, TheHeldListKeepsItsFirstStorage)
{
    ArpRun run(Arp::kAsPlayed);
    const std::size_t capacity = run.arp.getHeld().capacity();
    EXPECT_GE(capacity, static_cast<std::size_t>(Arp::kMaxHeld));
    run.press({0});
    // The address is taken after the first key and compared after 99 more; if the list had grown,
    // its storage would have moved.
    const Arp::Held* storage = run.arp.getHeld().data();
    for (int k = 1; k < 100; ++k)
        run.arp.noteOn(k, 100, 0);
    EXPECT_EQ(run.arp.getHeld().size(), static_cast<std::size_t>(Arp::kMaxHeld));
    EXPECT_EQ(run.arp.getHeld().data(), storage);
    // Keys are pressed in rising order from 0, so this last note shows that a full list turns
    // further keys away and does not drop older ones.
    EXPECT_EQ(run.arp.getHeld().back().note, Arp::kMaxHeld - 1);
    EXPECT_EQ(run.arp.getLowestIndex(), 0);
    EXPECT_EQ(run.arp.getHighestIndex(), Arp::kMaxHeld - 1);
    run.release({0});
    // Removing the first entry shifts the rest down, so the lowest key is again at index 0 but is
    // now note 1.
    EXPECT_EQ(run.arp.getLowestIndex(), 0);
    EXPECT_EQ(run.arp.getHeld()[0].note, 1);
}

TEST(Arp, ADisabledArpeggiatorTracksKeysSilently)
{
    ArpRun run(Arp::kUp);
    run.arp.enabled = false;
    run.press({60, 64});
    run.release({60});
    EXPECT_EQ(run.arp.getHeld().size(), 1u);
    EXPECT_TRUE(run.out.events.empty());
    // Switching on: the owner restarts the run and calls process.
    run.arp.enabled = true;
    run.arp.restart();
    run.blocks(4096, 512);
    // Key 60 was released while the arpeggiator was off, so only 64 is left to play, and it
    // repeats on each step.
    EXPECT_EQ(run.firstNotes(2), (std::vector<int>{64, 64}));
    // The sounding note is ended first, then reset empties the held list; 64 is still pressed at
    // this point.
    run.arp.stopSounding(0);
    run.arp.reset();
    EXPECT_TRUE(run.arp.getHeld().empty());
    EXPECT_FALSE(run.arp.isSounding());
}
