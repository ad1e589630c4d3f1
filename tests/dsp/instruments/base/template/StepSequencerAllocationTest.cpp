/*
 * Drives the step sequencer through playing, held-back note-offs, swing, transport stops,
 * recording, shifting and clearing inside one CountingAllocator scope, and expects no allocation.
 * The sink merely counts notes, so it adds no allocations of its own to the result. Setup stays
 * outside the scope.
 */
#include "dsp/instruments/base/template/StepSequencer.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {
class StepSequencerAllocationSink : public Midi::MidiProcessorHandler {
public:
    void noteOn(std::int32_t, std::int32_t, std::int32_t, float) override { ++events; }
    void noteOff(std::int32_t, std::int32_t) override { ++events; }
    vqStreamInfo* getStreamInfo() override { return &info; }
    vqStreamInfo info;
    int events = 0;
};
} // namespace

TEST(StepSequencerAllocation, PlayingRecordingAndEditingAllocateNothing)
{
    StepSequencerAllocationSink sink;
    sink.info.playing = 1;
    sink.info.samplesPerBeat = 1000.0;
    sink.info.songPosition = 0.75;
    Midi::StepSequencer<32, 4> seq(&sink);
    seq.stepLength = 90;
    seq.useGlobalGate = 0;
    seq.prepare(&sink.info);
    // Code 128 is a tie. The lane offset staggers the ties, at steps 0, 4, 8 in lane 0 but 3, 7,
    // 11 in lane 1, so held and new notes mix within a step.
    for (int lane = 0; lane < 4; ++lane)
        for (int s = 0; s < 32; ++s)
            seq.lanes[lane].steps[s].note = (s + lane) % 4 == 0 ? 128 : 48 + s;
    for (int s = 0; s < 32; ++s)
        seq.stepGates[s] = s % 2 == 0 ? 1.0f : 0.6f;
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 12; ++round) {
            seq.deferAllNoteOffs = static_cast<std::uint8_t>(round % 3 == 0);
            seq.swing = 0.1f * static_cast<float>(round % 5);
            // Rounds 3, 7 and 11 record and the others play; the transport stands still in rounds
            // 4 and 9.
            seq.updateMode(round % 4 != 3, round % 4 == 3);
            sink.info.playing = static_cast<std::uint8_t>(round % 5 != 4);
            for (int block = 0; block < 40; ++block) {
                seq.process(128);
                if (seq.record != 0 && block % 7 == 0)
                    seq.recordNote(60 + block % 12, 100, block);
            }
            if (round % 2 == 0)
                seq.shiftRight();
            else
                seq.shiftLeft();
        }
        seq.clear(0.98999f, 2);
        seq.process(128);
        // The count is read while the scope is open and before the test macros, which may allocate
        // themselves.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // Guards against an empty pass in which the sequencer stayed silent and so had nothing to
    // allocate for.
    EXPECT_GT(sink.events, 100);
}
