/*
 * Renders FMBass with its rows at both ends of their range, the lowest and highest keys and uneven
 * block lengths, and requires finite, non-denormal output.
 */
#include "dsp/instruments/fmbass/FMBass.h"

#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(FMBassSanitized, ExtremeSettingsAndBlockLengthsRenderFiniteAudio)
{
    // Every row at 0, then at 1, with the longest prepared block split unevenly.
    for (float value : { 0.0f, 1.0f }) {
        SynthUnit unit(new FMBass(nullptr, nullptr), SynthStream::Settings{ 96000.0f, 4096 });
        for (int index = 0; index < FMBass::kParameterCount; ++index)
            unit.module().setParameter(index, value);
        // A one-sample block runs with the extreme rows before the first notes arrive.
        unit.block(1);
        unit.send(SynthMidi::noteOn(0, 127));
        unit.send(SynthMidi::noteOn(127, 1));
        unit.send(SynthMidi::pitchBend(1.0f, 24, 24));
        // Lengths of 1 and 7 are shorter than a control period, while 4096 fills the prepared
        // maximum and must not overrun it.
        for (int n : { 1, 7, 4096, 333, 4096 })
            unit.block(n);
        EXPECT_TRUE(allFiniteAndNormal(unit.out.left)) << value;
        EXPECT_TRUE(allFiniteAndNormal(unit.out.right)) << value;
    }
}
