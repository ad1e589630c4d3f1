/*
 * Drives the FM bass with parameter values at and beyond their ends and checks that the output
 * stays finite and free of denormals. One test goes through a patch and raw MIDI, the other drives
 * the unit directly at a high rate with uneven block lengths.
 */
#include "dsp/template-synths/fmbass/FMBass.h"

#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(FMBassSanitized, HostileValuesOnEveryRowThroughThePatchStayFinite)
{
    const float hostile[] = { 1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f };
    for (float value : hostile) {
        // A new patch for each value keeps the state left by one value, such as NaN, from
        // affecting the next.
        SynthPatchDriver patch(SynthStream::Settings{ 48000.0f, 256 });
        ASSERT_NE(patch.insert("FMBass"), nullptr);
        patch.prepare();
        for (int index = 0; index < FMBass::kParameterCount; ++index)
            patch.setParameter(0, index, value);
        // Eight keys an octave apart are held together, from 24 to 108.
        for (int key = 24; key <= 108; key += 12)
            patch.midi(0x90, static_cast<std::uint8_t>(key), 127);
        patch.render(48000 / 2);
        for (int key = 24; key <= 108; key += 12)
            patch.midi(0x80, static_cast<std::uint8_t>(key), 0);
        patch.render(48000 / 4);
        EXPECT_TRUE(allFiniteAndNormal(patch.out.left)) << value;
        EXPECT_TRUE(allFiniteAndNormal(patch.out.right)) << value;
        // Finite output proves little if nothing played, so at least one voice must have started.
        EXPECT_GT(patch.log.started(), 0) << value;
    }
}

TEST(FMBassSanitized, ExtremeSettingsAndBlockLengthsRenderFiniteAudio)
{
    // Every row at 0, then at 1, with the longest prepared block split unevenly.
    for (float value : { 0.0f, 1.0f }) {
        SynthUnit unit(new FMBass(nullptr, nullptr), SynthStream::Settings{ 96000.0f, 4096 });
        for (int index = 0; index < FMBass::kParameterCount; ++index)
            unit.module().setParameter(index, value);
        unit.block(1);
        // Pairs the lowest key at full velocity with the highest key at the lowest velocity that
        // still counts as a note on.
        unit.send(SynthMidi::noteOn(0, 127));
        unit.send(SynthMidi::noteOn(127, 1));
        unit.send(SynthMidi::pitchBend(1.0f, 24, 24));
        for (int n : { 1, 7, 4096, 333, 4096 })
            unit.block(n);
        EXPECT_TRUE(allFiniteAndNormal(unit.out.left)) << value;
        EXPECT_TRUE(allFiniteAndNormal(unit.out.right)) << value;
    }
}
