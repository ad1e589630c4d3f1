/*
 * Puts the bassline synth under two kinds of stress. The first test sweeps each parameter through
 * hostile values in a patch and expects finite output; the second plays notes, controllers,
 * parameter changes and voice steals and expects no heap allocation.
 */
#include "dsp/voice-managed-synths/bassline/VintageBassline.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(VintageBasslineSanitized, EveryParameterAtItsEndsAndHostileValuesThroughThePatchStaysFinite)
{
    SynthPatchDriver patch(SynthStream::Settings{44100.0f, 128});
    ASSERT_NE(patch.insert("VintageBassline"), nullptr);
    patch.prepare();
    // The middle value comes last, so each parameter is left at 0.5 before the next one is swept.
    const float values[] = {0.0f, 1.0f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    for (int index = 0; index < VintageBassline::kParameterCount; ++index) {
        for (const float v : values) {
            patch.setParameter(0, index, v);
            patch.midi(0x90, static_cast<std::uint8_t>(30 + index * 3), 127);
            patch.render(512);
            patch.midi(0x80, static_cast<std::uint8_t>(30 + index * 3), 0);
        }
    }
    // Plays the highest key with pitch bend and controller 1 at full on top of the swept settings.
    patch.midi(0xE0, 0x7F, 0x7F);
    patch.midi(0x90, 127, 127);
    patch.midi(0xB0, 1, 127);
    patch.render(8192);
    // Data bytes of a valid message stop at 127, so 0xFF checks that an out-of-range key and
    // velocity do no harm.
    patch.midi(0x90, 0xFF, 0xFF);
    patch.render(8192);
    EXPECT_TRUE(allFiniteAndNormal(patch.out.left));
    EXPECT_TRUE(allFiniteAndNormal(patch.out.right));
}

TEST(VintageBasslineAllocation, TheAudioPathAndTheOwnersCallsAllocateNothing)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), SynthStream::Settings{48000.0f, 256});
    VintageBassline& bass = static_cast<VintageBassline&>(unit.module());
    // Renders before counting starts, so that anything allocated once at the beginning is not held
    // against the audio path.
    unit.render(1024);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            unit.send(SynthMidi::noteOn(40 + round, 100, 10));
            unit.send(SynthMidi::noteOn(47 + round, 90, 100));
            unit.send(SynthMidi::controller(1, 60, 20));
            unit.send(SynthMidi::pitchBend(0.5f, 2, 2, 50));
            unit.send(SynthMidi::noteOff(47 + round, 200));
            unit.block(256);
            SynthMidi::sendRaw(bass, 0x90, 52, 80);
            SynthMidi::sendRaw(bass, 0x80, 52, 0);
            bass.setParameter(VintageBassline::kCutoff, 0.1f * static_cast<float>(round));
            unit.block(256);
            unit.send(SynthMidi::noteOff(40 + round));
            unit.render(4096);
            // Over the six rounds the urgency takes each value from 0 to 4, and the second
            // argument alternates, so both kept and stolen voices occur.
            bass.stealVoice(round % 5, round % 2 == 0);
            if (round == 2)
                unit.send(SynthMidi::controller(123, 0, 30));
            unit.block(256);
        }
        // Read inside the scope, while the counter exists; the check follows outside, where the
        // test framework may allocate.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
