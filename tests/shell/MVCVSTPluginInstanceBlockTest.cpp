/*
 * Runs audio and MIDI blocks through hosted instances and checks what reaches the effect and what
 * comes back to the host. For each block the instance updates the time info, sends MIDI as an
 * event list, lets the effect process, and then replaces the host's MIDI with what the engine
 * sent. The tests observe this from the effect's side, through scripted opcode handlers and
 * process callbacks. prepareToPlay sets sizes and storage up in advance, so several tests count
 * allocations during processing and expect none.
 */
#include "tests/shell/ShellFixture.h"
#include "tests/support/CountingAllocator.h"

#include <cmath>

namespace Felu::Test {
namespace {

// Plain copies of an event's fields, since the list passed to the effect is reused from block to
// block.
struct SeenEvent {
    VstInt32 type = 0;
    VstInt32 byteSize = 0;
    VstInt32 deltaFrames = 0;
};

class ScriptedPlayHead : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    // Empty means that the play head has no position to give, which differs from a position whose
    // fields are all unset.
    juce::Optional<PositionInfo> position;
};

class HostedBlocks : public ShellTest {
protected:
    // Records every event list the effect receives.
    void recordEventLists()
    {
        fake.handle(effProcessEvents, [this](const FakeVstEffect::Call& call) -> VstIntPtr {
            std::vector<SeenEvent> seen;
            const auto* events = static_cast<const VstEvents*>(call.ptr);
            for (int i = 0; i < events->numEvents; ++i)
                seen.push_back({events->events[i]->type, events->events[i]->byteSize, events->events[i]->deltaFrames});
            // Empty lists are stored too, so the number of entries equals the number of messages
            // sent.
            lists.push_back(seen);
            return 1;
        });
    }

    // Asks for the time the way an effect does, through the host callback. The reference points at
    // the instance's live data, so a test can keep it and see later blocks change it.
    const VstTimeInfo& timeInfo() { return *reinterpret_cast<const VstTimeInfo*>(fake.callHost(audioMasterGetTime)); }

    std::unique_ptr<juce::MVCVSTPluginInstance> createSynth(int blockSize = 512)
    {
        // The synth flag makes the instance want MIDI, without which no event lists are sent.
        fake.setFlags(effFlagsCanReplacing | effFlagsIsSynth);
        return create(fake, blockSize);
    }

    std::vector<std::vector<SeenEvent>> lists;
};

// Adds one note-on per position. The positions may lie outside a block, which the clamping test
// relies on.
juce::MidiBuffer notesAt(std::initializer_list<int> positions)
{
    juce::MidiBuffer midi;
    for (const auto position : positions)
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), position);
    return midi;
}

} // namespace

TEST_F(HostedBlocks, ClampsMidiPositionsIntoTheBlock)
{
    auto instance = createSynth();
    instance->prepareToPlay(44100.0, 512);
    recordEventLists();

    juce::AudioBuffer<float> buffer(2, 512);
    // In a block of 512 samples the valid offsets are 0 to 511, so -5 becomes 0, 0 stays, and 600
    // becomes 511.
    auto midi = notesAt({-5, 0, 600});
    instance->processBlock(buffer, midi);

    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 3u);
    EXPECT_EQ(lists[0][0].deltaFrames, 0);
    EXPECT_EQ(lists[0][1].deltaFrames, 0);
    EXPECT_EQ(lists[0][2].deltaFrames, 511);
}

TEST_F(HostedBlocks, PlacesNoEventBeforeTheStartOfAnEmptyBlock)
{
    auto instance = createSynth();
    instance->prepareToPlay(44100.0, 512);
    recordEventLists();

    // With no samples, the last valid offset works out as -1. Clamping to that alone would give a
    // negative offset, so the lower limit of 0 has to win.
    juce::AudioBuffer<float> buffer(2, 0);
    auto midi = notesAt({0, 3});
    instance->processBlock(buffer, midi);

    ASSERT_EQ(lists.size(), 1u);
    for (const auto& event : lists[0])
        EXPECT_GE(event.deltaFrames, 0);
}

TEST_F(HostedBlocks, SendsTheEventListEveryBlockOnlyWhenMidiIsWanted)
{
    {
        auto instance = createSynth();
        instance->prepareToPlay(44100.0, 512);
        // Room for the events is made during prepareToPlay, before any block arrives.
        EXPECT_EQ(instance->getEventsToEngine().capacity(), 288);

        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer none;
        instance->processBlock(buffer, none);
        instance->processBlock(buffer, none);
        // Two blocks without MIDI still give two messages, so the effect gets a list for each
        // block, even an empty one.
        EXPECT_EQ(fake.count(effProcessEvents), 2u);

        instance->releaseResources();
        EXPECT_EQ(instance->getEventsToEngine().capacity(), 0);
    }

    FakeVstEffect plain;
    auto instance = create(plain);
    instance->prepareToPlay(44100.0, 512);
    // This effect has no synth flag and reports no MIDI capability, so no list is allocated, and
    // the note offered below is not passed on.
    EXPECT_EQ(instance->getEventsToEngine().capacity(), 0);
    EXPECT_EQ(instance->getEventsToEngine().events(), nullptr);

    juce::AudioBuffer<float> buffer(2, 64);
    auto midi = notesAt({1});
    instance->processBlock(buffer, midi);
    EXPECT_EQ(plain.count(effProcessEvents), 0u);
}

TEST_F(HostedBlocks, GrowsTheListForABusyBlockAndReusesItWithoutAllocating)
{
    auto instance = createSynth();
    instance->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);

    juce::MidiBuffer busy;
    for (int i = 0; i < 300; ++i)
        busy.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), i);
    instance->processBlock(buffer, busy);
    // 300 events exceed the 288 places made by prepareToPlay, so the list grows to 320 within the
    // block.
    EXPECT_EQ(instance->getEventsToEngine().capacity(), 320);

    auto few = notesAt({1, 2, 3});
    // Reserved before counting starts, so that growth of the test's own MIDI buffer cannot be
    // blamed on processBlock.
    few.ensureSize(4096);
    Felu::Test::CountingAllocator::Scope scope;
    instance->processBlock(buffer, few);
    EXPECT_EQ(scope.allocations(), 0u);
    // The size falls to 3 while the larger storage is kept, which is why the smaller block
    // allocates nothing.
    EXPECT_EQ(instance->getEventsToEngine().size(), 3);
}

TEST_F(HostedBlocks, PrepareResetsTheTimeInfo)
{
    auto instance = create(fake);
    // The rate differs from the 44100 used at creation, so finding 48000 in the time info shows
    // that it came from this call.
    instance->prepareToPlay(48000.0, 256);

    const auto& time = timeInfo();
    EXPECT_EQ(time.tempo, 120.0);
    EXPECT_EQ(time.timeSigNumerator, 4);
    EXPECT_EQ(time.timeSigDenominator, 4);
    EXPECT_EQ(time.sampleRate, 48000.0);
    EXPECT_EQ(time.flags, 448);
}

TEST_F(HostedBlocks, FillsTheTimeInfoFromThePlayHead)
{
    auto instance = create(fake);
    instance->prepareToPlay(44100.0, 512);
    ScriptedPlayHead head;
    instance->setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;

    juce::AudioPlayHead::PositionInfo full;
    full.setTimeInSamples(1000);
    full.setTimeInSeconds(2.0);
    full.setTimeSignature(juce::AudioPlayHead::TimeSignature{3, 8});
    full.setPpqPosition(12.5);
    full.setPpqPositionOfLastBarStart(12.0);
    full.setHostTimeNs(5);
    full.setBpm(140.0);
    full.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(25));
    full.setLoopPoints(juce::AudioPlayHead::LoopPoints{4.0, 8.0});
    full.setIsPlaying(true);
    full.setIsRecording(true);
    full.setIsLooping(true);
    head.position = full;
    instance->processBlock(buffer, midi);

    const auto& time = timeInfo();
    EXPECT_EQ(time.samplePos, 1000.0);
    EXPECT_EQ(time.timeSigNumerator, 3);
    EXPECT_EQ(time.timeSigDenominator, 8);
    EXPECT_EQ(time.ppqPos, 12.5);
    EXPECT_EQ(time.barStartPos, 12.0);
    EXPECT_EQ(time.tempo, 140.0);
    EXPECT_EQ(time.cycleStartPos, 4.0);
    EXPECT_EQ(time.cycleEndPos, 8.0);
    EXPECT_EQ(time.smpteFrameRate, kVstSmpte25fps);
    // SMPTE offsets count in 1/80 of a frame: 2 seconds at 25 frames per second are 50 frames, and
    // 50 times 80 is 4000.
    EXPECT_EQ(time.smpteOffset, 4000);
    // The final 1 is the transport-changed flag, set because the transport went from stopped to
    // playing.
    for (const auto flag : {8192, 512, 2048, 256, 1024, 16384, 4096, 2, 8, 4, 1})
        EXPECT_NE(time.flags & flag, 0) << flag;

    // The same fields absent: flags cleared, values kept, frame rate and offset 0.
    head.position = juce::AudioPlayHead::PositionInfo{};
    instance->processBlock(buffer, midi);
    // The flag 1 is left out of this list, because stopping is itself a change and sets it again,
    // as the next check shows.
    for (const auto flag : {8192, 512, 2048, 256, 1024, 16384, 4096, 2, 8, 4})
        EXPECT_EQ(time.flags & flag, 0) << flag;
    EXPECT_NE(time.flags & kVstTransportChanged, 0);
    EXPECT_EQ(time.samplePos, 1000.0);
    EXPECT_EQ(time.timeSigNumerator, 3);
    EXPECT_EQ(time.ppqPos, 12.5);
    EXPECT_EQ(time.tempo, 140.0);
    EXPECT_EQ(time.cycleEndPos, 8.0);
    EXPECT_EQ(time.smpteFrameRate, 0);
    EXPECT_EQ(time.smpteOffset, 0);

    // Playing in two consecutive blocks: changed only in the first.
    juce::AudioPlayHead::PositionInfo playing;
    playing.setIsPlaying(true);
    head.position = playing;
    instance->processBlock(buffer, midi);
    // 3 is the changed flag 1 plus the playing flag 2. In the next block nothing changes, so 2
    // remains.
    EXPECT_EQ(time.flags & (kVstTransportChanged | kVstTransportPlaying), 3);
    instance->processBlock(buffer, midi);
    EXPECT_EQ(time.flags & (kVstTransportChanged | kVstTransportPlaying), 2);

    // No position, then no play head: only the clock moves.
    head.position = {};
    // Plain auto makes a copy, although time is a reference. With another reference the
    // comparisons below would hold whatever the blocks did.
    const auto before = time;
    instance->processBlock(buffer, midi);
    instance->setPlayHead(nullptr);
    instance->processBlock(buffer, midi);
    EXPECT_EQ(time.flags, before.flags);
    EXPECT_EQ(time.samplePos, before.samplePos);
    EXPECT_EQ(time.tempo, before.tempo);
}

TEST_F(HostedBlocks, MapsFrameRatesToTheirCodes)
{
    struct Case {
        int base;
        bool pulledDown, drop;
        VstInt32 code;
    };
    // The base rate alone does not decide the code, as pull-down and drop select different ones
    // for the same base. A base of 48 has no code of its own and falls back to 0, the same as 24.
    const Case cases[] = {{24, false, false, 0}, {24, true, false, 10}, {25, false, false, 1},
                          {25, true, false, 11}, {30, false, false, 3}, {30, false, true, 5},
                          {30, true, false, 2},  {30, true, true, 4},   {60, false, false, 13},
                          {60, true, false, 12}, {48, false, false, 0}};

    auto instance = create(fake);
    instance->prepareToPlay(44100.0, 512);
    ScriptedPlayHead head;
    instance->setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer midi;

    for (const auto& c : cases) {
        juce::AudioPlayHead::PositionInfo position;
        position.setFrameRate(
            juce::AudioPlayHead::FrameRate().withBaseRate(c.base).withPullDown(c.pulledDown).withDrop(c.drop));
        position.setTimeInSeconds(1.5);
        head.position = position;
        instance->processBlock(buffer, midi);
        EXPECT_EQ(timeInfo().smpteFrameRate, c.code) << c.base << " " << c.pulledDown << " " << c.drop;
        EXPECT_NE(timeInfo().flags & kVstSmpteValid, 0);
        if (c.base == 30 && c.pulledDown && c.drop) {
            // Pull-down turns 30 into 30 / 1.001, about 29.97 frames per second. 1.5 seconds times
            // 29.97 times 80 gives about 3596.4, stored as the whole number 3596. Without
            // pull-down it would be 3600.
            EXPECT_EQ(timeInfo().smpteOffset, 3596);
        }
    }
}

TEST_F(HostedBlocks, ProcessesInPlaceAndFillsMissingChannelsFromScratch)
{
    std::vector<float*> inputs, outputs;
    float** inputArray = nullptr;
    float** outputArray = nullptr;
    std::vector<float> firstSamples;
    fake.onProcess([&](float** in, float** out, VstInt32) {
        inputArray = in;
        outputArray = out;
        outputs.assign(out, out + 4);
        firstSamples.clear();
        for (int c = 0; c < 4; ++c)
            firstSamples.push_back(out[c] != nullptr ? out[c][0] : -1.0f);
    });

    {
        auto instance = create(fake);
        instance->prepareToPlay(44100.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        instance->processBlock(buffer, midi);
        // The effect writes straight into the host's buffer, so there is no copy afterwards.
        EXPECT_EQ(outputs[0], buffer.getWritePointer(0));
        EXPECT_EQ(outputs[1], buffer.getWritePointer(1));
        // The channels may share memory, but the two arrays of channel pointers must be separate.
        EXPECT_NE(inputArray, outputArray);
    }

    FakeVstEffect wide;
    // Four outputs meet a buffer of two channels, so outputs 2 and 3 have to come from scratch
    // memory.
    wide.setChannels(0, 4);
    wide.onProcess([&](float**, float** out, VstInt32 frames) {
        outputs.assign(out, out + 4);
        firstSamples.clear();
        for (int c = 0; c < 4; ++c) {
            // The sample is read before the mark is written, so in the second block it shows
            // whether the mark from the first was wiped.
            firstSamples.push_back(out[c][frames - 1]);
            out[c][frames - 1] = 7.0f; // leaves a mark in the scratch channels
        }
    });
    auto instance = create(wide);
    instance->prepareToPlay(44100.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);
    instance->processBlock(buffer, midi);
    EXPECT_EQ(outputs[0], buffer.getWritePointer(0));
    EXPECT_NE(outputs[2], buffer.getWritePointer(0));
    // Each missing channel needs scratch memory of its own, or the effect would overwrite one
    // output with another.
    EXPECT_NE(outputs[2], outputs[3]);
    EXPECT_EQ(firstSamples[2], 0.0f); // cleared again before the second block
    EXPECT_EQ(firstSamples[3], 0.0f);
}

TEST_F(HostedBlocks, AccumulatingEffectsWriteIntoAClearedBufferThatIsCopiedBack)
{
    // Without effFlagsCanReplacing the effect is run through the accumulating call, which adds to
    // its outputs instead of overwriting them.
    fake.setFlags(0);
    float** seenOutputs = nullptr;
    fake.onProcess([&](float**, float** out, VstInt32 frames) {
        seenOutputs = out;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] += (float) (c + 1);
    });
    auto instance = create(fake);
    instance->prepareToPlay(44100.0, 32);

    juce::AudioBuffer<float> buffer(2, 32);
    // The contents of a new AudioBuffer are undefined, so the input is set to silence before one
    // sample is given a value.
    buffer.applyGain(0.0f);
    buffer.setSample(0, 0, 100.0f);
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);

    ASSERT_NE(seenOutputs, nullptr);
    EXPECT_NE(seenOutputs[0], buffer.getWritePointer(0));
    // The effect adds 1 to channel 0. Accumulating on top of the input would give 101, so a result
    // of 1 shows that it wrote into a cleared buffer.
    EXPECT_EQ(buffer.getSample(0, 0), 1.0f);
    EXPECT_EQ(buffer.getSample(1, 31), 2.0f);
    ASSERT_EQ(fake.processCalls().size(), 1u);
    EXPECT_EQ(fake.processCalls()[0].kind, FakeVstEffect::ProcessKind::Accumulating);
}

TEST_F(HostedBlocks, DoubleBuffersGoToDoubleProcessing)
{
    fake.setFlags(effFlagsCanReplacing | effFlagsCanDoubleReplacing);
    double** seen = nullptr;
    fake.onProcessDouble([&](double**, double** out, VstInt32) { seen = out; });
    auto instance = create(fake);
    // The precision has to be chosen before prepareToPlay, which passes it on to the effect.
    instance->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    fake.clearCalls();
    instance->prepareToPlay(44100.0, 64);
    ASSERT_EQ(fake.callsOf(effSetProcessPrecision).size(), 1u);
    // The value 1 asks for 64-bit processing.
    EXPECT_EQ(fake.callsOf(effSetProcessPrecision)[0].value, 1);

    juce::AudioBuffer<double> buffer(2, 64);
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);
    ASSERT_EQ(fake.processCalls().size(), 1u);
    EXPECT_EQ(fake.processCalls()[0].kind, FakeVstEffect::ProcessKind::DoubleReplacing);
    ASSERT_NE(seen, nullptr);
    // The double samples are processed in place too, without being converted to float.
    EXPECT_EQ(seen[1], buffer.getWritePointer(1));
}

TEST_F(HostedBlocks, SendsBypassChangesOnlyWhenTheStateChanges)
{
    // With this capability the instance offers a bypass parameter and leaves the bypassing to the
    // effect.
    fake.setCanDo("bypass", 1);
    auto instance = create(fake);
    instance->prepareToPlay(44100.0, 64);
    ASSERT_NE(instance->getBypassParameter(), nullptr);
    fake.clearCalls();

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    instance->processBlockBypassed(buffer, midi);
    instance->processBlockBypassed(buffer, midi);
    instance->processBlockBypassed(buffer, midi);
    const auto bypassCalls = fake.callsOf(effSetBypass);
    ASSERT_EQ(bypassCalls.size(), 1u);
    EXPECT_EQ(bypassCalls[0].value, 1);
    // Bypassed blocks still go to the effect, which is expected to pass the sound through by
    // itself.
    EXPECT_EQ(fake.processCalls().size(), 3u);

    instance->processBlock(buffer, midi);
    instance->processBlock(buffer, midi);
    ASSERT_EQ(fake.callsOf(effSetBypass).size(), 2u);
    // The first normal block switches bypass off with the value 0. The second sends nothing, so
    // the total stays at two.
    EXPECT_EQ(fake.callsOf(effSetBypass)[1].value, 0);
}

TEST_F(HostedBlocks, BypassWithoutSupportPassesInputsAndMidiUntouched)
{
    fake.setChannels(2, 4);
    auto instance = create(fake);
    instance->prepareToPlay(44100.0, 16);
    fake.clearCalls();
    ASSERT_EQ(instance->getBypassParameter(), nullptr);

    juce::AudioBuffer<float> buffer(4, 16);
    // Channels hold 1, 2, 3 and 4, so it is visible which were kept. The effect has two inputs:
    // channels 0 and 1 pass through, while 2 and 3 are outputs without an input and are cleared.
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), (float) (c + 1), 16);
    auto midi = notesAt({3});
    instance->processBlockBypassed(buffer, midi);

    EXPECT_EQ(buffer.getSample(0, 5), 1.0f);
    EXPECT_EQ(buffer.getSample(1, 5), 2.0f);
    EXPECT_EQ(buffer.getSample(2, 5), 0.0f);
    EXPECT_EQ(buffer.getSample(3, 5), 0.0f);
    EXPECT_EQ(midi.getNumEvents(), 1);
    EXPECT_TRUE(fake.processCalls().empty());
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(HostedBlocks, SplitsBlocksLongerThanThePreparedSize)
{
    auto instance = createSynth();
    instance->prepareToPlay(44100.0, 512);
    recordEventLists();
    fake.onProcess([this](float**, float** out, VstInt32 frames) {
        // Writing the reported position into the samples makes the output show whether the time
        // info advanced for each piece.
        const auto position = timeInfo().samplePos;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = (float) (position + i);
    });
    fake.clearCalls();

    juce::AudioBuffer<float> whole(2, 1200);
    auto midi = notesAt({600});
    midi.ensureSize(4096);
    instance->processBlock(whole, midi);

    const auto processCalls = fake.processCalls();
    ASSERT_EQ(processCalls.size(), 3u);
    EXPECT_EQ(processCalls[0].sampleFrames, 512);
    EXPECT_EQ(processCalls[1].sampleFrames, 512);
    // 1200 samples are split into 512, 512 and the remaining 176.
    EXPECT_EQ(processCalls[2].sampleFrames, 176);
    EXPECT_EQ(fake.count(effProcessEvents), 3u);
    // The split uses the prepared size, so the effect is not told about a new one, not even for
    // the short last piece.
    EXPECT_EQ(fake.count(effSetBlockSize), 0u);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_TRUE(lists[0].empty());
    ASSERT_EQ(lists[1].size(), 1u);
    // The note at 600 falls in the second piece, which starts at 512, so its offset there is 600 -
    // 512 = 88.
    EXPECT_EQ(lists[1][0].deltaFrames, 88);
    EXPECT_TRUE(lists[2].empty());

    // The same as three blocks rendered one after another.
    FakeVstEffect separate;
    separate.setFlags(effFlagsCanReplacing | effFlagsIsSynth);
    auto reference = create(separate);
    reference->prepareToPlay(44100.0, 512);
    ScriptedPlayHead head;
    reference->setPlayHead(&head);
    separate.onProcess([&separate](float**, float** out, VstInt32 frames) {
        const auto position = reinterpret_cast<const VstTimeInfo*>(separate.callHost(audioMasterGetTime))->samplePos;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = (float) (position + i);
    });
    juce::AudioBuffer<float> expected(2, 1200);
    for (const int start : {0, 512, 1024}) {
        juce::AudioPlayHead::PositionInfo position;
        // The play head supplies the start positions 0, 512 and 1024, which the split run above
        // had to work out without a play head.
        position.setTimeInSamples(start);
        head.position = position;
        const auto length = juce::jmin(512, 1200 - start);
        // This buffer refers to the memory of expected and does not copy it, so each part is
        // rendered directly into its place in the whole.
        juce::AudioBuffer<float> part(expected.getArrayOfWritePointers(), 2, start, length);
        juce::MidiBuffer none;
        reference->processBlock(part, none);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1200; ++i)
            ASSERT_EQ(whole.getSample(c, i), expected.getSample(c, i)) << c << " " << i;

    // Splitting allocates nothing.
    fake.clearScript(effProcessEvents);
    // The recording handlers are replaced first, because storing event lists would allocate and
    // spoil the count.
    fake.onProcess([](float**, float**, VstInt32) {});
    auto again = notesAt({600});
    again.ensureSize(4096);
    Felu::Test::CountingAllocator::Scope scope;
    instance->processBlock(whole, again);
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST_F(HostedBlocks, HandsBackOnlyTheMidiTheEngineSent)
{
    auto instance = createSynth();
    instance->prepareToPlay(44100.0, 64);

    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.deltaFrames = 5;
    note.midiData[0] = (char) 0x80;
    note.midiData[1] = 61;
    // A list of one event. A MIDI event is passed as a general VstEvent, and its type field tells
    // the receiver what it really is.
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&note), nullptr}};
    // The note is sent from inside the process call, so it has to appear in the MIDI of that same
    // block.
    fake.onProcess([&](float**, float**, VstInt32) { fake.callHost(audioMasterProcessEvents, 0, 0, &list); });

    juce::AudioBuffer<float> buffer(2, 64);
    auto midi = notesAt({1, 2});
    instance->processBlock(buffer, midi);
    // The two incoming notes are gone and only the engine's note-off at position 5 is left, so
    // input MIDI is not echoed to the host.
    ASSERT_EQ(midi.getNumEvents(), 1);
    const auto sent = *midi.begin();
    EXPECT_EQ(sent.samplePosition, 5);
    EXPECT_TRUE(sent.getMessage().isNoteOff());

    juce::MidiBuffer second;
    fake.onProcess([](float**, float**, VstInt32) {});
    instance->processBlock(buffer, second);
    // With a silent engine the buffer stays empty, so the note from the previous block is not
    // delivered twice.
    EXPECT_TRUE(second.isEmpty());
}

TEST_F(HostedBlocks, ABlockBeforeInitialisingClearsTheOutputsAndHandsBackEngineMidi)
{
    const FakeVstEffect::ScopedEntryPoint entry(fake);
    juce::ModuleHandle::Ptr module = new juce::ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);
    // Created without the initialising step, which leaves the instance in the state a block could
    // meet before it is ready.
    std::unique_ptr<juce::MVCVSTPluginInstance> instance(
        juce::MVCVSTPluginFormat::createInstance(module, 512, {}, "RUVO1", 44100.0));
    ASSERT_NE(instance, nullptr);
    // The host callback finds the instance through this field, and it is filled by hand because
    // the MIDI below arrives before initialising.
    instance->getEffect()->resvd2 = reinterpret_cast<VstIntPtr>(instance.get());

    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.midiData[0] = (char) 0x90;
    note.midiData[1] = 64;
    note.midiData[2] = 1;
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&note), nullptr}};
    fake.callHost(audioMasterProcessEvents, 0, 0, &list);

    juce::AudioBuffer<float> buffer(2, 32);
    buffer.applyGain(0.0f);
    // A non-zero last sample on the second channel shows that the whole buffer is cleared, not
    // just its beginning.
    buffer.setSample(1, 31, 3.0f);
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 32), 0.0f);
    // The note was sent outside any block and is held until the next one hands it over.
    EXPECT_EQ(midi.getNumEvents(), 1);
    EXPECT_TRUE(fake.processCalls().empty());
}

TEST_F(HostedBlocks, PrepareReleaseAndResetSendTheirOpcodes)
{
    fake.setInitialDelay(37);
    auto instance = create(fake);
    fake.clearCalls();

    instance->prepareToPlay(48000.0, 8);
    const auto opcodes = fake.opcodes();
    EXPECT_GE(findRun(opcodes, {effSetSpeakerArrangement}), 0);
    EXPECT_EQ(fake.callsOf(effSetSampleRate).back().opt, 48000.0f);
    // A prepared size of 8 is sent as 16, whereas the 256 used below goes through unchanged.
    EXPECT_EQ(fake.callsOf(effSetBlockSize).back().value, 16);
    EXPECT_EQ(fake.count(effSetProcessPrecision), 0u);
    ASSERT_EQ(fake.callsOf(effMainsChanged).size(), 1u);
    EXPECT_EQ(fake.callsOf(effMainsChanged)[0].value, 1);
    // The effect is switched on and configured before processing is announced, so effStartProcess
    // has to come last.
    EXPECT_EQ(opcodes.back(), effStartProcess);
    EXPECT_EQ(instance->getLatencySamples(), 37);

    fake.clearCalls();
    instance->prepareToPlay(44100.0, 256);
    // The effect is already on, so preparing again updates the block size without switching it on
    // a second time.
    EXPECT_EQ(fake.count(effMainsChanged), 0u);
    EXPECT_EQ(fake.callsOf(effSetBlockSize).back().value, 256);

    fake.clearCalls();
    instance->reset();
    // A reset switches the effect off and on again, value 0 and then 1, and leaves it running.
    EXPECT_EQ(fake.opcodes(), (std::vector<VstInt32>{effMainsChanged, effMainsChanged}));
    EXPECT_EQ(fake.calls()[0].value, 0);
    EXPECT_EQ(fake.calls()[1].value, 1);

    fake.clearCalls();
    instance->releaseResources();
    // The reverse of preparing: processing stops first, then the effect is switched off.
    EXPECT_EQ(fake.opcodes(), (std::vector<VstInt32>{effStopProcess, effMainsChanged}));
    EXPECT_EQ(fake.calls()[1].value, 0);

    fake.clearCalls();
    instance->reset();
    // After a release the effect is off, and a reset must not switch it back on.
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(HostedBlocks, TogglesTheFirstParameterAtPrepareOnlyWithoutAnEditor)
{
    fake.setNumParams(2);
    fake.setParameterValue(0, 0.25f);
    auto instance = create(fake);
    instance->prepareToPlay(44100.0, 64);
    const auto sets = fake.parameterSets();
    // The first parameter is moved to 1 and then put back to 0.25, so the toggle leaves its value
    // as it was.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].value, 1.0f);
    EXPECT_EQ(sets[1].value, 0.25f);

    FakeVstEffect withEditor;
    withEditor.setFlags(effFlagsCanReplacing | effFlagsHasEditor);
    withEditor.setNumParams(2);
    auto other = create(withEditor);
    other->prepareToPlay(44100.0, 64);
    // An effect with an editor gets no such toggle, even though it has parameters.
    EXPECT_TRUE(withEditor.parameterSets().empty());
}

TEST_F(HostedBlocks, ThousandBlocksWithMidiBothWaysAllocateNothing)
{
    auto instance = createSynth();
    instance->prepareToPlay(44100.0, 512);

    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.midiData[0] = (char) 0x90;
    note.midiData[1] = 64;
    note.midiData[2] = 1;
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&note), nullptr}};
    fake.onProcess([&](float**, float**, VstInt32) { fake.callHost(audioMasterProcessEvents, 0, 0, &list); });

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    // Refills the buffer before each block, because processBlock has replaced its contents with
    // the engine's MIDI. Clearing a MidiBuffer keeps its storage, so the refill allocates nothing
    // either.
    const auto fill = [&midi] {
        midi.clear();
        for (const int position : {0, 100, 300})
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), position);
    };
    fill();
    instance->processBlock(buffer, midi); // warm-up
    // Drops the warm-up block from the record, so the final count covers the measured 1000 blocks
    // alone.
    fake.clearCalls();

    // Counting begins after the warm-up, so storage that grows once on the first block is not held
    // against the steady state.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < 1000; ++block) {
        fill();
        instance->processBlock(buffer, midi);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(fake.processCalls().size(), 1000u);
}

} // namespace Felu::Test
