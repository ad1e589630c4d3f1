/*
 * Feeds a synth hosted in a patch with out-of-range parameter values, NaN and odd MIDI data, then
 * checks that the held values lie in 0 to 1 and that the output is finite and bounded. A second
 * test removes one of two sounding parts, keeps rendering with an idle call in between, and checks
 * the part count and the started notes.
 */
#include "dsp/instruments/demo/Z5DaxSynthDemo.h"

#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(Z5DaxSynthDemoSanitized, HostileValuesAndMessagesThroughThePatchStayFiniteAndInRange)
{
    SynthPatchDriver patch(SynthStream::Settings{44100.0f, 256});
    ASSERT_NE(patch.insert("DaxSynthDemo"), nullptr);
    patch.prepare();
    vqDSP* demo = patch.part(0);
    const float hostile[] = {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN()};
    for (int index = 0; index < Z5DaxSynthDemo::kParameterCount; ++index) {
        for (const float v : hostile) {
            patch.midi(0x90, static_cast<std::uint8_t>(40 + index), 100);
            patch.setParameter(0, index, v);
            const float held = demo->getParameter(index);
            // Both comparisons are false for NaN, so a NaN let through fails here as well.
            EXPECT_TRUE(held >= 0.0f && held <= 1.0f) << index << " took " << v;
            patch.render(1024);
        }
    }
    // Data bytes a MIDI wire would never carry, extreme bends and controllers.
    patch.midi(0x90, 0xFF, 0xFF);
    patch.midi(0x90, 0, 1);
    patch.midi(0xE0, 0x7F, 0x7F);
    patch.midi(0xB0, 0xFF, 0xFF);
    patch.render(8192);
    patch.midi(0xE0, 0, 0);
    patch.midi(0xB0, 120, 0);
    patch.render(4096);
    EXPECT_TRUE(allFiniteAndNormal(patch.out.left));
    EXPECT_TRUE(allFiniteAndNormal(patch.out.right));
    EXPECT_LE(synthPeak(patch.out.left, 0, patch.out.left.size()), 64 * 0.5f);
}

TEST(Z5DaxSynthDemoSanitized, APartRemovedWhileItsNotesSoundLeavesNothingBehind)
{
    SynthPatchDriver patch;
    ASSERT_NE(patch.insert("DaxSynthDemo"), nullptr);
    ASSERT_NE(patch.insert("DaxSynthDemo"), nullptr);
    patch.prepare();
    for (int k = 0; k < 20; ++k)
        patch.midi(0x90, static_cast<std::uint8_t>(50 + k), 100);
    patch.render(2048);
    EXPECT_TRUE(patch.patch.removePart(0));
    patch.render(2048);
    patch.patch.idle();
    patch.render(2048);
    EXPECT_EQ(patch.patch.getNumParts(), 1);
    // The notes go to both parts: 20 notes × 2 parts = 40 starts. The count still includes those
    // of the removed part, and nothing new may start after the removal.
    EXPECT_EQ(patch.log.started(), 40);
}
