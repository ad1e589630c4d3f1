/*
 * Checks that notes handed to the synth through its handler calls reach the voices at the right
 * frame, and that each reported start is matched by an end. A probe synth counts the frames it has
 * rendered, so the moment a note is dispatched can be compared with the offset it was queued for.
 * Notes go in by direct calls or from an arpeggiator that the probe runs before servicing its
 * voices; the rig then renders blocks and logs requests, starts and ends.
 */
#include "dsp/instruments/base/template/Arp.h"
#include "dsp/instruments/base/template/Z5DaxHandledSynth.h"
#include "tests/dsp/instruments/base/template/ProbeSynth.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kHandledVoices = 8;
constexpr int kHandledBlock = 512;

// Probe voices played through the handler, by hand or by an arpeggiator run once per block.
class HandledProbe : public Z5DaxHandledSynth<kHandledVoices, 0> {
public:
    // The base is built before the voices and the table exist, so both are handed over in the
    // body. Each voice gets its log and name before it is installed.
    HandledProbe() : Z5DaxHandledSynth(nullptr, nullptr, ProbeSynth<1, 0>::kTag)
    {
        for (int i = 0; i < kHandledVoices; ++i) {
            voices[static_cast<std::size_t>(i)].log = &trace;
            voices[static_cast<std::size_t>(i)].name = "v" + std::to_string(i);
            installVoice(i, &voices[static_cast<std::size_t>(i)]);
        }
        declareSynthParameters(table, 1, 1);
        // The arpeggiator plays back into this same object, so its notes take the path of notes
        // sent by hand.
        arp.output = this;
        starts.reserve(4096);
    }
    void applyParameter(int, float) override {}
    void controller(const Z5MidiEvent&) override {}
    void pitchBend(const Z5MidiEvent&) override {}
    void noteOn(const Z5MidiEvent& m) override
    {
        // Runs at dispatch, when the passes before the event are already counted. With 512-frame
        // blocks, an event at 3000 comes after five blocks (2560) and a pass of 440 frames.
        starts.push_back({m.data1, rendered});
        Z5DaxHandledSynth::noteOn(m);
    }
    using Z5DaxHandledSynth::noteOn;
    bool renderVoices(float** in, float** out, std::int64_t n, std::int64_t offset) override
    {
        rendered += n;
        return Z5DaxHandledSynth::renderVoices(in, out, n, offset);
    }
    void serviceVoices(std::int64_t n) override
    {
        // Goes before the base call, so the notes of this step are handed over before the voices
        // are serviced for the same frames.
        if (arp.enabled)
            arp.process(n);
        Z5DaxHandledSynth::serviceVoices(n);
    }

    struct Start {
        int note;
        std::int64_t at;
    };
    Midi::Arp arp;
    ProbeTrace trace;
    std::vector<Start> starts;
    std::int64_t rendered = 0;

private:
    // The base is given the addresses of these elements, so they must not move after construction.
    std::array<ProbeVoice, kHandledVoices> voices;
    vqParameterInfo table[1] = {{"HandledA", "Handled A", nullptr, nullptr, 0, 0, 0.0f, 0}};
};

struct HandledUnit {
    HandledUnit() : unit(new HandledProbe(), SynthStream::Settings{48000.0f, kHandledBlock})
    {
        synth = static_cast<HandledProbe*>(&unit.module());
    }
    SynthUnit unit;
    HandledProbe* synth;
};

} // namespace

TEST(Z5DaxHandledSynth, AHandedNoteStartsItsVoiceAtItsOffset)
{
    HandledUnit u;
    u.synth->noteOn(60, 100, 100, 1.0f);
    u.unit.block(kHandledBlock);
    EXPECT_EQ(u.unit.out.left[99], 0.0f);
    EXPECT_EQ(u.unit.out.left[100], 0.25f);
    EXPECT_EQ(u.unit.log.count(ObserverEvent::kVoiceRequest), 1);
    EXPECT_EQ(u.unit.log.started(), 1);
    // Its end comes through the same queue, at its own offset in a later block.
    u.synth->noteOff(60, 200);
    u.unit.block(kHandledBlock);
    u.unit.render(ProbeVoice::kReleaseFrames + kHandledBlock);
    EXPECT_EQ(u.unit.log.ended(), 1);
    // The release starts at frame 512 + 200 = 712 and lasts kReleaseFrames; one frame of rounding
    // is allowed.
    EXPECT_NEAR(static_cast<double>(synthSilentFrom(u.unit.out.left, 0, 0.0f)),
                static_cast<double>(kHandledBlock + 200 + ProbeVoice::kReleaseFrames), 1.0);
}

TEST(Z5DaxHandledSynth, RefusedOrUnobservedNotesLeaveNoEntryButTheirEndsAreQueued)
{
    {
        // Without the rig there is no observer to grant a voice, so the note-on is not queued
        // while the note-off is.
        HandledProbe bare;
        vqStreamInfo info;
        bare.prepare(&info);
        bare.noteOn(60, 100, 0, 1.0f);
        EXPECT_EQ(bare.getNoteQueue().pendingCount(), 0u);
        bare.noteOff(60, 10);
        EXPECT_EQ(bare.getNoteQueue().pendingCount(), 1u);
    }
    HandledUnit u;
    u.unit.log.setGranting(false);
    u.synth->noteOn(60, 100, 0, 1.0f);
    EXPECT_EQ(u.synth->getNoteQueue().pendingCount(), 0u);
    EXPECT_EQ(u.unit.log.count(ObserverEvent::kVoiceRequest), 1);
    EXPECT_EQ(u.unit.log.started(), 0);
    u.synth->noteOff(60, 0);
    EXPECT_EQ(u.synth->getNoteQueue().pendingCount(), 1u);
    u.unit.render(kHandledBlock);
    EXPECT_EQ(synthPeak(u.unit.out.left, 0, u.unit.out.left.size()), 0.0f);
}

TEST(Z5DaxHandledSynth, TheStreamRecordIsTheSameThroughEitherBase)
{
    HandledUnit u;
    // The same object seen through two bases: both must lead to one record, not to a copy for
    // each.
    Midi::MidiProcessorHandler* handler = u.synth;
    HandledProbe* own = u.synth;
    EXPECT_EQ(handler->getStreamInfo(), own->getStreamInfo());
    EXPECT_EQ(handler->getStreamInfo(), &own->getStreamSnapshot());
    u.unit.info.songPosition = 3.25;
    u.unit.block(kHandledBlock);
    EXPECT_EQ(handler->getStreamInfo()->songPosition, 3.25);
}

TEST(Z5DaxHandledSynth, OnlyNotesTheFullQueueKeptAreReportedAndEachOfThemEnds)
{
    HandledUnit u;
    for (int i = 0; i < 300; ++i)
        u.synth->noteOn(i % 128, 100, i, 1.0f);
    EXPECT_EQ(u.unit.log.count(ObserverEvent::kVoiceRequest), 300);
    // Read before the block is rendered, because rendering takes entries out of the queue.
    const int kept = static_cast<int>(u.synth->getNoteQueue().pendingCount());
    EXPECT_EQ(kept, Z5DaxSynthBase::kQueueSize - 1);
    EXPECT_EQ(u.unit.log.started(), kept);
    u.unit.block(kHandledBlock);
    for (int k = 0; k < 128; ++k)
        u.synth->noteOff(k, 0);
    u.unit.render(ProbeVoice::kReleaseFrames * 3);
    EXPECT_EQ(u.unit.log.ended(), u.unit.log.started());
}

TEST(Z5DaxHandledSynth, AnArpeggiatedChordStartsEachVoiceAtItsStep)
{
    HandledUnit u;
    u.synth->arp.enabled = true;
    u.synth->arp.mode = Midi::Arp::kUp;
    u.synth->arp.samplesPerStep = 3000;
    u.synth->arp.noteOn(60, 100, 0);
    u.synth->arp.noteOn(64, 100, 0);
    u.synth->arp.noteOn(67, 100, 0);
    u.unit.render(12000);
    ASSERT_GE(u.synth->starts.size(), 4u);
    // Steps fall at 0, 3000, 6000 and 9000; the fourth wraps round to the lowest key.
    const int notes[] = {60, 64, 67, 60};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(u.synth->starts[static_cast<std::size_t>(i)].note, notes[i]);
        EXPECT_EQ(u.synth->starts[static_cast<std::size_t>(i)].at, 3000 * i);
    }
    // Must come before the arpeggiator is disabled: from then on it is no longer run, and the
    // final balance needs the end of its last note.
    u.synth->arp.stopSounding(0);
    u.synth->arp.reset();
    u.synth->arp.enabled = false;
    u.unit.render(ProbeVoice::kReleaseFrames * 2);
    EXPECT_EQ(u.unit.log.ended(), u.unit.log.started());
    EXPECT_EQ(u.synth->getActiveVoiceCount(), 0u);
}
