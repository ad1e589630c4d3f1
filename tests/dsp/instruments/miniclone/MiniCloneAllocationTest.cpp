/*
 * Drives a MiniClone through twelve rounds of parameter writes, MIDI and process calls while an
 * allocation counter is in scope, and expects a count of zero. The rig, a first note and the
 * output vectors come before the scope opens, so their own allocations stay out of the count.
 */
#include "dsp/instruments/miniclone/MiniClone.h"

#include "tests/dsp/instruments/miniclone/MiniCloneRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = Ysk::Z5M::MiniCloneParameters;

TEST(MiniCloneAllocation, MidiProcessAndParametersAllocateNothingOncePrepared)
{
    MiniCloneRig rig;
    rig.on(40);
    rig.seconds(0.05);
    std::vector<float> left(MiniCloneRig::kBlock);
    std::vector<float> right(MiniCloneRig::kBlock);
    float* out[2] = { left.data(), right.data() };
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 12; ++round) {
            // The stride runs from 1 to 4 with the round, so rounds 0, 4 and 8 write every row and
            // the others a subset. The values are eighths from 0 to 1: round 1, index 2 gives 11 %
            // 9 = 2, so 0.25.
            for (int index = 0; index < MiniClone::kParameterCount; index += 1 + round % 4)
                rig.clone->setParameter(index, static_cast<float>((index * 5 + round) % 9) / 8.0f);
            for (int k = 0; k < 6; ++k)
                SynthMidi::send(*rig.clone, SynthMidi::noteOn(36 + 7 * k + round, 30 + 15 * k, k * 40));
            SynthMidi::send(*rig.clone, SynthMidi::controller(64, round % 2 == 0 ? 127 : 0, 9));
            SynthMidi::send(*rig.clone, SynthMidi::pitchBend(0.4f, 2, 2, 20));
            SynthMidi::send(*rig.clone, SynthMidi::channelPressure(90, 5));
            SynthMidi::send(*rig.clone, SynthMidi::keyPressure(50, 40));
            SynthMidi::sendRaw(*rig.clone, 0x90, 70, 90);
            SynthMidi::sendRaw(*rig.clone, 0xB0, 1, static_cast<std::uint8_t>(round * 10));
            std::uint64_t flags = 0;
            rig.clone->process(nullptr, out, MiniCloneRig::kBlock, &flags, 0);
            for (int k = 0; k < 6; k += 2)
                SynthMidi::send(*rig.clone, SynthMidi::noteOff(36 + 7 * k + round, k * 30));
            SynthMidi::sendRaw(*rig.clone, 0x90, 70, 0);
            rig.clone->process(nullptr, out, MiniCloneRig::kBlock, &flags, 0);
            rig.clone->stealVoice(round % 4, round % 3 == 0);
            if (round == 5)
                SynthMidi::sendRaw(*rig.clone, 0xB0, 123, 0);
            if (round == 8)
                SynthMidi::sendRaw(*rig.clone, 0xB0, 120, 0);
            rig.clone->process(nullptr, out, MiniCloneRig::kBlock, &flags, 0);
        }
        // Read while the counter is alive; the expectation runs after the scope, so what gtest
        // allocates cannot count.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // The note before the scope accounts for one start, so a second proves that the rounds played
    // notes.
    EXPECT_GT(rig.patch.log.started(), 1);
}
