/*
 * Changes the mode of a pitch shifter held by a patch while it is sounding, and checks that the
 * gap this causes begins and ends through rendering alone.
 */
#include "dsp/effects/pitch/PitchShifter.h"
#include "tests/dsp/effects/modulation/ModulationPatchRig.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(PitchPatch, APatchsPitchShifterSoundsAgainWithin50MillisecondsOfAModeChangeWithoutIdle)
{
    ModulationPatchRig host;
    ASSERT_TRUE(host.insert("PitchShifter"));
    vqDSP* part = host.patch.getPartModule(0);
    ModulationRig rig(44100.0f, 128);
    part->setParameter(PitchShifter::kShift, PitchShifter::typeShift()->fromPlain(-4.0f));
    part->prepare(&rig.info);
    rig.render(*part, rig.sine(300.0, 0.5f, 0.2));
    part->setParameter(PitchShifter::kMode, PitchShifter::typeModes()->fromStep(PitchShifter::kBeats));
    // Nobody calls the patch's idle: the silence still ends and the 50 ms after the change
    // end with sound.
    const ModulationSignal out = rig.render(*part, rig.sine(300.0, 0.5f, 0.1));
    const auto fiftyMs = rig.frames(0.05);
    EXPECT_GT(rmsLinear(out.left, fiftyMs - rig.frames(0.005), fiftyMs), 0.01);
    // From 15 to 35 ms the output must be exactly zero, which shows that the change went through
    // its silent state; the check above covers the return of sound, from 45 to 50 ms.
    EXPECT_EQ(rmsLinear(out.left, rig.frames(0.015), rig.frames(0.035)), 0.0);
}
