// ModernAnalogV2 parameter application: gains and their switches, phases, glide, MPE and bend
// forwarding to the patch, the matrix slot classification, shape-change defaults and the
// unison delay factors.
#include "tests/dsp/instruments/modernanalog/instrument/ModernAnalogV2TestPatch.h"

#include "dsp/host/Z5Patch.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = ModernAnalogV2Index;

namespace {

// Gives the tests the instrument's applied settings, the values derived from the normalised
// parameters, so that both sides of a setParameter call can be compared. It dereferences synth,
// which must not be null.
struct Ma2SettingsPatch : Ma2TestPatch {
    const ModernAnalogV2Settings& s() const { return synth->getSettings(); }
};

} // namespace

TEST(ModernAnalogV2Settings, LevelsFollowTheirSwitchesAndPhasesTheirRandomTop)
{
    Ma2SettingsPatch p;
    ASSERT_NE(p.synth, nullptr);
    // The gain is the square of the level: 0.7 × 0.7 = 0.49. The switch zeroes only the derived
    // gain and leaves the stored level at 0.7, which is why switching back on restores 0.49.
    p.synth->setParameter(P::kLevel1, 0.7f);
    EXPECT_FLOAT_EQ(p.s().oscGain[0], 0.49f);
    p.synth->setParameter(P::kOsc1On, 0.0f);
    EXPECT_EQ(p.s().oscGain[0], 0.0f);
    p.synth->setParameter(P::kOsc1On, 1.0f);
    EXPECT_FLOAT_EQ(p.s().oscGain[0], 0.49f);
    EXPECT_FLOAT_EQ(p.synth->getParameter(P::kLevel1), 0.7f);
    // Exactly 1.0 yields the marker -1 instead of a phase; below the top the value maps to a real
    // phase, here 0.495 to 0.5.
    p.synth->setParameter(P::kInitPhase1, 1.0f);
    EXPECT_EQ(p.s().initPhase[0], -1.0f);
    p.synth->setParameter(P::kInitPhase1, 0.495f);
    EXPECT_FLOAT_EQ(p.s().initPhase[0], 0.5f);
    p.synth->setParameter(P::kTune1, 0.75f); // +24
    // 24 semitones are two octaves, so the ratio is 2^(24/12) = 4.
    EXPECT_FLOAT_EQ(p.s().tuneRatio[0], 4.0f);
    EXPECT_EQ(p.s().tuneSemitones[0], 24);
}

TEST(ModernAnalogV2Settings, GlideMaximumAndTheControlTargetsShareTheirNumbering)
{
    Ma2SettingsPatch p;
    p.synth->setParameter(P::kGlideMax, 1.0f);
    EXPECT_EQ(p.s().glideMaxSemitones, 1089.0f);
    // The parameter is stepped: 12/13 is step 12, which gives 24 semitones, while the last step
    // jumps to 1089 and the first gives 1.
    p.synth->setParameter(P::kGlideMax, 12.0f / 13.0f);
    EXPECT_EQ(p.s().glideMaxSemitones, 24.0f);
    p.synth->setParameter(P::kGlideMax, 0.0f);
    EXPECT_EQ(p.s().glideMaxSemitones, 1.0f);
    struct Case {
        float v;
        int target;
    };
    // MPE list: Volume 0, Pan 1, Vibrato (step 2) 3, Tremolo 4, Macro 4 LFO (step 15) 16.
    const Case mpe[] = { { 0.0f, 0 }, { 1.0f / 15.0f, 1 }, { 0.133f, 3 }, { 0.2f, 4 }, { 1.0f, 16 } };
    // The value is rounded to a step, not truncated: 0.133 × 15 = 1.995 has to land on step 2.
    // From step 2 on, the targets checked here are one higher than the step (2 gives 3, 15 gives
    // 16), so a step must not be used as a target directly.
    for (const Case& k : mpe) {
        p.synth->setParameter(P::kMpePressDest, k.v);
        EXPECT_EQ(p.s().mpePressTarget, k.target) << k.v;
        p.synth->setParameter(P::kMpeCcDest, k.v);
        EXPECT_EQ(p.s().mpeCcTarget, k.target) << k.v;
    }
    // The wheel's "Vibrato" (step 1) is the same internal target.
    p.synth->setParameter(503, 1.0f / 14.0f);
    // The wheel's list is divided by 14 and the MPE lists by 15, and Vibrato sits at different
    // steps in them, so only the translated targets can be compared.
    EXPECT_EQ(p.s().wheelTarget, 3);
}

TEST(ModernAnalogV2Settings, BendRangesAndMpeZonesReachThePatch)
{
    Ma2SettingsPatch p;
    // The ranges are set on the instrument, part 0, but read back from the patch, which must hold
    // the same normalised values.
    p.driver.setParameter(0, P::kBendRangeUp, 7.0f / 24.0f);
    p.driver.setParameter(0, P::kBendRangeDown, 1.0f);
    EXPECT_FLOAT_EQ(p.driver.patch.getParameter(Z5Patch::kBendRangeUp), 7.0f / 24.0f);
    EXPECT_FLOAT_EQ(p.driver.patch.getParameter(Z5Patch::kBendRangeDown), 1.0f);
    p.synth->setParameter(512, 0.5f); // 8 channels
    p.synth->setParameter(510, 1.0f);
    // The MPE change only marks a reset as pending; the next processed block carries it out and
    // clears the mark.
    EXPECT_TRUE(p.synth->isResetPending());
    p.driver.block(64);
    EXPECT_FALSE(p.synth->isResetPending());
}

TEST(ModernAnalogV2Settings, MatrixSlotsAreClassifiedByDestinationAndSource)
{
    struct Case {
        int dest;
        int source;
        int shape1;
        int kind;
    };
    const Case cases[] = {
        { 38, 2, 0, ModernAnalogV2Settings::kSlotLevelByMacro }, // Osc1 Mix from Macro2
        { 38, 0, 0, ModernAnalogV2Settings::kSlotLevel },        // ... from None
        { 1, 10, 0, ModernAnalogV2Settings::kSlotPlain },        // Amp from LFO1
        { 57, 8, 0, ModernAnalogV2Settings::kSlotPlain },        // Post Mix from Slope Env
        { 9, 2, 0, ModernAnalogV2Settings::kSlotCutoff },        // Cutoff 2 whatever the source
        { 9, 30, 0, ModernAnalogV2Settings::kSlotCutoff },
        { 3, 29, 0, ModernAnalogV2Settings::kSlotPitchBySequencer },
        { 23, 8, 0, ModernAnalogV2Settings::kSlotPitchBySlope },
        { 30, 16, 0, ModernAnalogV2Settings::kSlotPitch },
        { 20, 1, 0, ModernAnalogV2Settings::kSlotRate },
        { 24, 6, 15, ModernAnalogV2Settings::kSlotLevel },       // Osc1 P1 of Electric from Env2
        { 24, 10, 15, ModernAnalogV2Settings::kSlotPlain },
        { 24, 6, 0, ModernAnalogV2Settings::kSlotPlain },
        { 0, 3, 0, ModernAnalogV2Settings::kSlotPlain },
    };
    // A cutoff destination ignores its source, while level and pitch destinations are split
    // further by it: 38 from Macro2 differs from 38 from None. Destination 24 also depends on the
    // oscillator's shape: from Env2 it is a level slot under shape 15 but plain under shape 0.
    for (const Case& k : cases)
        EXPECT_EQ(ModernAnalogV2Settings::classify(k.dest, k.source, k.shape1, 0), k.kind) << k.dest << " " << k.source;
    // Through the parameters: a source change re-classifies without touching the destination.
    Ma2SettingsPatch p;
    const int slot = 4;
    p.synth->setParameter(P::kMatrix2 + P::kMatrixDestination + slot, 38.0f / 68.0f);
    p.synth->setParameter(P::kMatrix2 + P::kMatrixSource + slot, 2.0f / 32.0f);
    // Both matrices share one array, with the second starting at index 20, so slot 4 of Matrix 2
    // is entry 24.
    EXPECT_EQ(p.s().matrixKind[20 + slot], ModernAnalogV2Settings::kSlotLevelByMacro);
    // Taken after both writes above, so that the later increase can only come from the source
    // change.
    const std::uint32_t changes = p.s().matrixChangeCount;
    p.synth->setParameter(P::kMatrix2 + P::kMatrixSource + slot, 0.0f);
    EXPECT_EQ(p.s().matrixKind[20 + slot], ModernAnalogV2Settings::kSlotLevel);
    EXPECT_GT(p.s().matrixChangeCount, changes);
    p.synth->setParameter(P::kMatrix1 + P::kMatrixDepth, 1.0f);
    EXPECT_FLOAT_EQ(p.s().matrixDepth[0], 1.0f);
    // The depth is bipolar and curved: 0.25 maps to 2 × 0.25 - 1 = -0.5, whose magnitude is raised
    // to 2.5 and given its sign back, about -0.177.
    p.synth->setParameter(P::kMatrix1 + P::kMatrixDepth, 0.25f);
    EXPECT_NEAR(p.s().matrixDepth[0], -std::pow(0.5f, 2.5f), 1e-6f);
}

TEST(ModernAnalogV2Settings, AShapeChosenByHandTakesItsDefaultsAndALoadKeepsTheValues)
{
    Ma2SettingsPatch p;
    p.synth->setParameter(P::kShape1, 12.0f / 19.0f); // Poly-Saw
    const float expected[6] = { 1, 0.2f, 0, 0, 0, 0 };
    for (int c = 0; c < 6; ++c)
        EXPECT_FLOAT_EQ(p.synth->getParameter(P::kO1P1 + c), expected[c]) << c;
    EXPECT_EQ(p.synth->getParameter(P::kWide1), 1.0f);
    EXPECT_EQ(p.s().initPhaseAllowed[0], 0);
    // While loading, the shape keeps the stored values and asks for a re-classification when
    // Electric comes or goes.
    p.synth->setParameter(P::kO1P1 + 1, 0.9f);
    // The two messages bracket a load. Between them a shape change must not write its defaults, or
    // it would overwrite parameters that the preset has already restored, such as the 0.9 set
    // above.
    p.synth->setData(ModernAnalogV2::kPresetLoadingId, nullptr, 0);
    p.synth->setParameter(P::kShape1, 15.0f / 19.0f); // Electric
    p.synth->setData(ModernAnalogV2::kPresetLoadedId, nullptr, 0);
    EXPECT_FLOAT_EQ(p.synth->getParameter(P::kO1P1 + 1), 0.9f);
    // Electric changes the kind of slots aimed at the oscillator's parameters, so their
    // classification is stale until idle() redoes it.
    EXPECT_TRUE(p.synth->isReclassifyRequested());
    p.synth->idle();
    EXPECT_FALSE(p.synth->isReclassifyRequested());
}

TEST(ModernAnalogV2Settings, UnisonDelayFactorsMirrorAboutACommonCentre)
{
    Ma2SettingsPatch p;
    for (int round = 0; round < 20; ++round) {
        // Index 2 has to come first in each round: it draws the scale that the factors for 3 to 10
        // are then multiplied by.
        const float scale = p.synth->randomUnisonDelayFactor(2);
        EXPECT_GE(scale, 0.75f);
        EXPECT_LE(scale, 1.25f);
        float f[11] = {};
        for (int k = 3; k <= 10; ++k)
            f[k] = p.synth->randomUnisonDelayFactor(k);
        // The scale cancels out of each pair's balance: with a scale of 0.8, factors 7 and 9 add
        // up to 0.75 whichever way they lie about their centre.
        EXPECT_NEAR(f[7] + f[9], 0.9375f * scale, 1e-5f);
        EXPECT_NEAR(f[8] + f[10], 0.8125f * scale, 1e-5f);
        EXPECT_NEAR(f[3] + f[5], 0.875f * scale, 1e-5f);
        EXPECT_NEAR(f[4] + f[6], 0.625f * scale, 1e-5f);
    }
    // 0 and 11 lie just outside the indices that have a factor and give 0.
    EXPECT_EQ(p.synth->randomUnisonDelayFactor(0), 0.0f);
    EXPECT_EQ(p.synth->randomUnisonDelayFactor(11), 0.0f);
    // The static form has no random scale, so the pair adds up to the bare 0.9375.
    EXPECT_FLOAT_EQ(ModernAnalogV2::unisonDelayFactor(7) + ModernAnalogV2::unisonDelayFactor(9), 0.9375f);
}
