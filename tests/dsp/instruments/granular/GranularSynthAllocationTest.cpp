/*
 * Checks that playing the granular synth allocates no memory on the calling thread. One unit is
 * set up and warmed up, then six rounds of notes, parameter changes, controller messages and
 * rendered blocks run inside a counting scope. A second scope plays one more note after a new
 * sample and window have been installed between the two scopes, where allocating is allowed.
 */
#include "tests/dsp/instruments/granular/GranularTestKit.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace GranularTest;

TEST(GranularSynthAllocation, NotesGrainsTicksParameterChangesAndHandOversAllocateNothingOnTheAudioThread)
{
    auto unit = granularUnit(48000.0f, 256, 96000, 2);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(kGrainInterval, 0.0f); // dense clouds
    s.setParameter(kSteadyState, 1.0f);
    s.setParameter(slotRow(0, kSlotSource), stepValue(s, slotRow(0, kSlotSource), ModulationTargetHandler::kLfo1));
    s.setParameter(slotRow(0, kSlotTarget), stepValue(s, slotRow(0, kSlotTarget), kFilterCutoff));
    s.setParameter(slotRow(0, kSlotEnabled), 1.0f);
    // Rendering before the scope opens keeps whatever the first blocks set up out of the count.
    unit->render(1024);
    // The next sample and window are made on the idle thread beforehand.
    auto next = sineBuffer(500, 1, 220.0f, 48000.0f, 0.25f);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            for (int k = 0; k < 8; ++k)
                unit->send(SynthMidi::noteOn(48 + 3 * k + round, 100, 5 * k));
            s.setParameter(kSamplePlaybackMode, round % 2 == 0 ? 1.0f : 0.0f);
            s.setParameter(lfoRow(0, kLfoShape), static_cast<float>(round) / 7.0f);
            s.setParameter(lfoSwitchRow(0, kLfoSync), round % 2 == 0 ? 1.0f : 0.0f);
            s.setParameter(kPolyphony, static_cast<float>(round % 9) / 8.0f);
            s.setParameter(kNoiseColor, static_cast<float>(round % 3) / 2.0f);
            s.setParameter(kNoiseLevel, 0.5f);
            unit->send(SynthMidi::pitchBend(0.4f, 2, 2, 10));
            unit->send(SynthMidi::controller(1, 30 * round, 12));
            unit->send(SynthMidi::channelPressure(60));
            unit->send(SynthMidi::keyPressure(50, 20));
            unit->block(256);
            unit->block(256);
            // Only even k are released, so in round 0 keys 48, 54, 60 and 66 go up while 51, 57,
            // 63 and 69 stay held. Round 3 then strikes 51 again while it is down.
            for (int k = 0; k < 8; k += 2)
                unit->send(SynthMidi::noteOff(48 + 3 * k + round));
            unit->block(256);
            allocations = CountingAllocator::threadAllocations();
        }
    }
    EXPECT_EQ(allocations, 0u);
    s.replaceSample(std::move(next));
    s.rebuildWindow();
    {
        CountingAllocator::Scope scope;
        unit->send(SynthMidi::noteOn(60));
        unit->block(256);
        unit->block(256);
        EXPECT_EQ(CountingAllocator::threadAllocations(), 0u) << "after the hand-overs";
    }
}
