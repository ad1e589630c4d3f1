// The ModernAnalogV2 parameter table: its size and order, pinned rows (verbatim display names
// included), default texts, the shapes' labels and defaults, and the dynamic types each
// instance takes from its own settings.
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Descriptors.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Parameters.h"

#include "dsp/instruments/modernanalog/LfoModulator.h"
#include "dsp/instruments/modernanalog/RandomModulator.h"
#include "dsp/instruments/modernanalog/StepModulator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Ysk::Z5M;
namespace P = ModernAnalogV2Index;

namespace {

// The buffer starts zeroed, so a formatter that writes nothing yields an empty string and the
// comparison fails cleanly. Text longer than 63 characters does not fit, so expected texts must
// stay below that.
std::string ma2Text(const vqParameterType* type, float v)
{
    char text[64] = {};
    type->formatValue(text, sizeof text, v);
    return text;
}

// Works like ma2Text but goes through formatValueWithUnit, so an expected text can hold number and
// unit together, as "100 ms" does for the spike time.
std::string ma2TextWithUnit(const vqParameterType* type, float v)
{
    char text[64] = {};
    type->formatValueWithUnit(text, sizeof text, v);
    return text;
}

} // namespace

// A row's position is part of its contract: the other tests reach rows as table()[P::kSomething],
// which holds only while each row's index field equals its place in the array.
TEST(ModernAnalogV2Parameters, TheTableHoldsFiveHundredSeventyEightRowsInOrderWithUniqueIds)
{
    const vqParameterInfo* rows = ModernAnalogV2Parameters::table();
    std::set<std::string> ids;
    for (int i = 0; i < ModernAnalogV2Parameters::kCount; ++i) {
        // These two checks are assertions because a null id would go straight into a std::string
        // below, which is undefined behaviour. The loop has to stop at the first null instead of
        // reporting it and going on.
        ASSERT_NE(rows[i].id, nullptr) << i;
        ASSERT_NE(rows[i].type, nullptr) << i;
        EXPECT_EQ(rows[i].index, static_cast<std::uint32_t>(i));
        EXPECT_EQ(rows[i].hint, 0u);
        EXPECT_EQ(rows[i].flags, 0u);
        EXPECT_STREQ(rows[i].help, "");
        // Defaults are normalised values from 0 to 1. The type turns them into shown units, so a
        // default written in milliseconds or semitones would fail here.
        EXPECT_GE(rows[i].defaultValue, 0.0f);
        EXPECT_LE(rows[i].defaultValue, 1.0f);
        ids.insert(rows[i].id);
    }
    // The set drops repeated ids, so its size equals the row count only if no two rows share an
    // id. Display names are left out of this rule, since several rows share one.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(ModernAnalogV2Parameters::kCount));
}

// Ids and display names are pinned separately because they do not map one to one. Rows 149 and 152
// both show "Mod1 LoopEnd" but have different ids, so a lookup by display name would be ambiguous.
TEST(ModernAnalogV2Parameters, PinnedRowsKeepTheirIdsNamesAndDefaults)
{
    struct Row {
        int index;
        const char* id;
        const char* name;
        float defaultValue;
    };
    // The pins are spread from row 0 to row 577 so that a shift shows up. A row inserted at 100,
    // for instance, would move MixerDrivePost from 104 to 105, and the pins from 104 on would then
    // read their neighbours.
    const Row rows[] = {
        { 0, "Macro1", "Macro 1", 0.5f },
        { 6, "PitchTrack1", "Pitch Track 1", 0.5f },
        { 9, "O1_P1", "O1_P1", 1.0f },
        { 22, "FMOn2", "FM2On", 0.0f },
        { 31, "O2_P6", "O2_P6", 0.0f },
        { 33, "Sub1On", "Sub11On", 1.0f },
        { 52, "NoiseColour", "NoiseColour", 0.67f },
        { 80, "Filter2Input", "Filter1Input", 0.44f },
        { 104, "MixerDrivePost", "MixerDrivePost", 0.0f },
        { 115, "Env2Del", "Env2 Delay", 0.0f },
        { 119, "Env2Sus", "Env2 Sustain", 1.0f },
        { 134, "Env3Curve", "Env3 Curves", 0.35f },
        { 140, "SpikeEnvTime", "SpikeEnvTime", 0.5f },
        { 141, "Mod1Preset", "Mod1 Preset", 0.04f },
        { 149, "Mod1NumSteps", "Mod1 LoopEnd", 0.2f },
        { 152, "Mod1LoopEnd", "Mod1 LoopEnd", 0.2f },
        { 153, "Mod1Step1Length", "Mod1 Step1Length", 0.41f },
        { 210, "Mod2Step7Shape", "Mod2 Step7Shape", 0.0f },
        { 228, "Mod2Step16Shape", "Mod2 Step16Shape", 0.0f },
        { 235, "Rand1Smooth", "Rand1 Smnooth", 0.1f },
        { 244, "Rand2Global", "Random 2 Global", 0.0f },
        { 247, "LFO1Shape", "LFO1 Shape", 1.0f },
        { 255, "MMOn1to5", "Mod On 1", 1.0f },
        { 257, "MMOn11to20", "Mod On 1", 1.0f },
        { 277, "MMOn20", "Mod On 20", 1.0f },
        { 298, "MMDepth1", "MM Depth 1", 0.5f },
        { 308, "MMDepth11", "MM Depth 1", 0.5f },
        { 317, "MMDepth20", "MM Depth 10", 0.5f },
        { 318, "MMDst1", "Mod Dst 1", 0.0f },
        { 377, "MMCtrlMod20", "Mod Ctrl Mod 20", 0.5f },
        { 378, "MM2On1to5", "Mod On 1", 1.0f },
        { 421, "MM2Depth1", "MM 2 Depth 1", 0.5f },
        { 441, "MM2Dst1", "Mod Dst 1", 0.0f },
        { 500, "MM2CtrlMod20", "Mod Ctrl Mod 20", 0.5f },
        { 508, "VibShape", "Vib Fade", 0.0f },
        { 515, "MPEPressDest", "MPE Press Dest", 0.133f },
        { 526, "Polyphonie", "Polyphonie", 1.0f },
        { 527, "BendRangeDown", "PW Range Down", 0.5f },
        { 545, "LockSeq", "Lock Seq", 0.0f },
        { 546, "Unused00", "-", 0.0f },
        { 553, "Rsrvd16", "-", 0.5f },
        { 557, "Rsrvd25", "-", 0.5f },
        { 561, "MacroName1", "MacroName1", 0.0f },
        { 566, "Rsrvd35", "-", 0.5f },
        { 577, "Rsrvd49", "-", 1.0f },
    };
    const vqParameterInfo* table = ModernAnalogV2Parameters::table();
    for (const Row& r : rows) {
        // The index is used unchecked, so a new pin must lie below kCount. The two string checks
        // compare characters, not pointers, and the default allows a few units of float rounding.
        EXPECT_STREQ(table[r.index].id, r.id) << r.index;
        EXPECT_STREQ(table[r.index].name, r.name) << r.index;
        EXPECT_FLOAT_EQ(table[r.index].defaultValue, r.defaultValue) << r.index;
    }
}

// Each entry sends a normalised value through the row's own table type, without any instance
// settings, so these are the texts a row shows before a dynamic type replaces it.
TEST(ModernAnalogV2Parameters, DefaultsAndTypesShowTheirTexts)
{
    const vqParameterInfo* t = ModernAnalogV2Parameters::table();
    struct Shown {
        int index;
        float v;
        const char* text;
    };
    // The texts must match to the character, including the trailing space of "Ladder LP24 ". Row 4
    // shows a control centred on 0.5: that value reads "0" and 1.0 reads "+48". Rows 153 and 227
    // are the first step length of the first step modulator and the sixteenth of the second, since
    // length and shape rows alternate.
    const Shown shown[] = {
        { 153, 0.41f, "1/8" },       // every step length's default
        { 227, 0.41f, "1/8" },
        { 141, 0.04f, "Triangle" },  // the presets' default
        { 515, 0.133f, "Vibrato" },  // the MPE pressure target's default
        { 518, 0.2f, "Tremolo" },
        { 52, 0.67f, "Blue" },
        { 63, 1.0f, "Post Mix" },
        { 66, 0.11f, "Mixer" },
        { 80, 0.44f, "Filt 1 Out" },
        { 67, 0.0f, "Ladder LP24 " },
        { 520, 1.0f, "Poly" },
        { 524, 1.0f, "Max" },
        { 532, 1.0f, "Smart" },
        { 4, 0.5f, "0" },
        { 4, 1.0f, "+48" },
        { 526, 1.0f, "10" },
        { 512, 1.0f, "15" },
        { 513, 0.5f, "24" },
        { 527, 0.5f, "12" },
        { 149, 0.2f, "4" },
        { 150, 0.0f, "Off" },
        { 561, 0.0f, "--" },
        { 548, 1.0f, "-" },
    };
    for (const Shown& s : shown)
        EXPECT_EQ(ma2Text(t[s.index].type, s.v), s.text) << s.index;
    // One variable takes all four counts. Neighbouring expectations differ, so a call that failed
    // to write its count would leave the previous one behind and fail the next check.
    int names = 0;
    // Rows inside a block are addressed as the block's first row plus a field offset. The
    // modulator rows further down use the same scheme, so moving a block means changing only its
    // base constant.
    t[P::kMatrix1 + P::kMatrixSource].type->getValueNames(&names);
    EXPECT_EQ(names, 33);
    t[P::kMatrix1 + P::kMatrixDestination].type->getValueNames(&names);
    EXPECT_EQ(names, 69);
    t[P::kMacroName1].type->getValueNames(&names);
    EXPECT_EQ(names, 112);
    t[P::kMatrix1 + P::kMatrixControlSource].type->getValueNames(&names);
    EXPECT_EQ(names, 18);
}

// Pins both edges of the label table: shape 19 and parameter 5 are the last to have a label, and
// one step beyond either gives null, which callers must check before using the text.
TEST(ModernAnalogV2Parameters, ShapeLabelsAndDefaultsFollowTheShape)
{
    EXPECT_STREQ(ModernAnalogV2Parameters::shapeLabel(0, 0), "Width");
    EXPECT_STREQ(ModernAnalogV2Parameters::shapeLabel(10, 4), "Fdbk");
    EXPECT_STREQ(ModernAnalogV2Parameters::shapeLabel(13, 0), "Voices");
    EXPECT_STREQ(ModernAnalogV2Parameters::shapeLabel(19, 5), "Cl-Dens");
    EXPECT_EQ(ModernAnalogV2Parameters::shapeLabel(19, 6), nullptr);
    EXPECT_EQ(ModernAnalogV2Parameters::shapeLabel(20, 0), nullptr);
    // Building a std::string needs a non-null pointer, so this loop relies on every pair in range
    // having a label. The size must be strictly below kLabelSize to leave room for the terminating
    // zero.
    for (int shape = 0; shape < ModernAnalogV2Parameters::kShapes; ++shape)
        for (int p = 0; p < ModernAnalogV2Parameters::kShapeParameters; ++p)
            EXPECT_LT(std::string(ModernAnalogV2Parameters::shapeLabel(shape, p)).size(),
                      static_cast<std::size_t>(ModernAnalogV2Parameters::kLabelSize));
    // A shape's defaults hold seven values, one more than the six parameters that can have a
    // label, so code that copies them must provide room for seven.
    const float polySaw[7] = { 1, 0.2f, 0, 0, 0, 0, 1 };
    const float pulse[7] = { 0.5f, 0.5f, 0, 0.5f, 0, 0, 0 };
    for (int k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(ModernAnalogV2Parameters::shapeDefaults(12)[k], polySaw[k]) << k;
        EXPECT_FLOAT_EQ(ModernAnalogV2Parameters::shapeDefaults(2)[k], pulse[k]) << k;
    }
    EXPECT_EQ(ModernAnalogV2Parameters::shapeDefaults(-1), nullptr);
}

TEST(ModernAnalogV2Parameters, DynamicTypesFollowTheSettings)
{
    // One context serves the whole test and is changed step by step, so earlier settings stay in
    // force. A check added in the middle sees everything set above it.
    ModernAnalogV2Parameters::TypeContext c;
    // Glide time: a percent in Seq-Legato, a rate in Rate mode, a time otherwise.
    c.glideMode = ModernAnalogV2Parameters::kGlideSeqLegato;
    // Types are compared by address: the accessors must hand out the same shared object each time,
    // and an equal but separate type would fail. Where the wording matters, the test compares
    // formatted text instead.
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kGlideTime, c), ModernAnalogV2Parameters::typePercent());
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kGlideShape, c), ModernAnalogV2Parameters::typeNone());
    c.glideMode = 3;
    c.glideTimeMode = ModernAnalogV2Parameters::kGlideRateMode;
    // The rate runs downwards as the value rises, from 99 octaves per second at 0 to 0.01 at 1, so
    // a higher setting means a slower glide.
    const vqParameterType* rate = ModernAnalogV2Parameters::dynamicType(P::kGlideTime, c);
    EXPECT_EQ(ma2Text(rate, 0.0f), "99.00 oct/s");
    EXPECT_EQ(ma2Text(rate, 1.0f), "0.01 oct/s");
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kGlideShape, c), ModernAnalogV2Parameters::table()[P::kGlideShape].type);
    c.glideTimeMode = 0;
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kGlideTime, c), ModernAnalogV2Parameters::typeEnvelopeTime());
    // The start phase shows "-" while an oscillator is Poly-Saw, Poly-Square, Physical or Electric.
    for (int shape = 0; shape < ModernAnalogV2Parameters::kShapes; ++shape) {
        c.shape[0] = shape;
        // Shapes 12 to 15 are the ones without a start phase. At shape 11 both sides of the
        // comparison below are false and at shape 12 both are true, so a wrong edge of the range
        // fails in either direction.
        const bool phaseless = shape >= 12 && shape <= 15;
        EXPECT_EQ(ma2Text(ModernAnalogV2Parameters::dynamicType(P::kInitPhase1, c), 0.3f) == "-", phaseless) << shape;
        // Only the first oscillator's shape changes in this loop, so the second oscillator's phase
        // row must keep its normal type on every pass. This catches a lookup that reads the wrong
        // oscillator.
        EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kInitPhase2, c), ModernAnalogV2Parameters::typePhase());
    }
    // The Sallen modes of filter 2 take the Sallen distortion names.
    c.filter2ModeStep = 10;
    EXPECT_EQ(ma2Text(ModernAnalogV2Parameters::dynamicType(P::kFilter2DistMode, c), 0.0f), "Soft");
    // Mode steps 9 and 10 are the two sides of the boundary. Row and value stay the same, so the
    // text can change from "Soft" to "Overdrive" only through the filter mode.
    c.filter2ModeStep = 9;
    EXPECT_EQ(ma2Text(ModernAnalogV2Parameters::dynamicType(P::kFilter2DistMode, c), 0.0f), "Overdrive");
    // Spike time in ms in Time mode, periods following an oscillator.
    c.spikeMode = 0;
    EXPECT_EQ(ma2TextWithUnit(ModernAnalogV2Parameters::dynamicType(P::kSpikeEnvTime, c), 1.0f), "100 ms");
    c.spikeMode = 1;
    EXPECT_EQ(ma2Text(ModernAnalogV2Parameters::dynamicType(P::kSpikeEnvTime, c), 1.0f), "8.00");
    // The modulators answer for their own rows.
    StepModulator step;
    step.setParameter(StepModulator::kSync, 0.0f);
    LfoModulator lfo;
    lfo.setParameter(LfoModulator::kSync, 1.0f);
    RandomModulator random;
    random.setParameter(RandomModulator::kMode, 0.0f);
    // The context holds plain pointers, so the modulators must outlive every lookup made with it.
    // Slot 1 answers for the second step modulator's rows, LFO slot 2 for the vibrato rows and
    // random slot 0 for the first random block.
    c.step[1] = &step;
    c.lfo[2] = &lfo;
    c.random[0] = &random;
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kMod2 + StepModulator::kFirstStepLength, c), StepModulator::timeType());
    // Step slot 0 was never filled, so the first step modulator's row falls back to its table type
    // instead of dereferencing a missing modulator.
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kMod1 + StepModulator::kFirstStepLength, c),
              ModernAnalogV2Parameters::table()[P::kMod1 + StepModulator::kFirstStepLength].type);
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kVibRate, c), LfoModulator::divisionType());
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kRand1 + RandomModulator::kRate, c), RandomModulator::timeType());
    // The preset row depends on the bank flag alone: the list switches even though step slot 0 has
    // no modulator.
    c.firstPresetBank[0] = false;
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kMod1, c), StepModulator::secondPresetType());
    // Rows that are not dynamic keep their own type.
    EXPECT_FALSE(ModernAnalogV2Parameters::isDynamic(P::kLevel1));
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(P::kLevel1, c), ModernAnalogV2Parameters::table()[P::kLevel1].type);
    // Both ends of the index range are guarded: -1 and kCount return null, so a caller with an
    // unchecked index has to test the result.
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(-1, c), nullptr);
    EXPECT_EQ(ModernAnalogV2Parameters::dynamicType(ModernAnalogV2Parameters::kCount, c), nullptr);
}

// An instance prepares its row copies from the candidate types known beforehand. If dynamicType
// learns to return a type missing from that list, select falls back to the table type and the loop
// below fails.
TEST(ModernAnalogV2Parameters, EveryDynamicTypeHasItsOwnCopyAndTwoInstancesKeepTheirOwn)
{
    // Every type a dynamic row answers is one of its candidates.
    ModernAnalogV2Descriptors a;
    EXPECT_GT(a.dynamicCount(), 100);
    StepModulator step;
    LfoModulator lfo;
    RandomModulator random;
    // The settings use different divisors and remainders so that they do not all move together.
    // Variant 5, for example, gives shape 10, filter step 9, spike mode 2, the second preset bank,
    // sync on, glide mode 1 and glide time mode 1.
    for (int variant = 0; variant < 8; ++variant) {
        ModernAnalogV2Parameters::TypeContext c;
        c.shape[0] = c.shape[1] = variant * 2;
        // Steps 4 to 11 cross the boundary between 9 and 10 where the distortion names change, so
        // both lists are requested.
        c.filter2ModeStep = variant + 4;
        c.spikeMode = variant % 3;
        c.firstPresetBank[0] = c.firstPresetBank[1] = variant % 2 == 0;
        step.setParameter(StepModulator::kSync, static_cast<float>(variant % 2));
        step.setParameter(StepModulator::kSpeedCont, static_cast<float>(variant / 2 % 2));
        lfo.setParameter(LfoModulator::kSync, static_cast<float>(variant % 2));
        // Modes are set as normalised values, so dividing by 3 maps 0 to 3 onto 0, 1/3, 2/3 and 1.
        random.setParameter(RandomModulator::kMode, static_cast<float>(variant % 4) / 3.0f);
        c.step[0] = c.step[1] = &step;
        c.lfo[0] = c.lfo[1] = c.lfo[2] = &lfo;
        c.random[0] = c.random[1] = &random;
        c.glideMode = variant % 4;
        c.glideTimeMode = variant / 4;
        // The loop covers static rows too. For them dynamicType returns the table type, and select
        // must still give a non-null row carrying it.
        for (int i = 0; i < ModernAnalogV2Parameters::kCount; ++i) {
            const vqParameterType* type = ModernAnalogV2Parameters::dynamicType(i, c);
            EXPECT_EQ(a.select(i, type)->type, type) << i << " " << variant;
        }
    }
    // Two instances with different settings see their own types; the shared row is untouched.
    ModernAnalogV2Descriptors b;
    ModernAnalogV2Parameters::TypeContext legato;
    legato.glideMode = ModernAnalogV2Parameters::kGlideSeqLegato;
    ModernAnalogV2Parameters::TypeContext rate;
    rate.glideMode = 3;
    rate.glideTimeMode = ModernAnalogV2Parameters::kGlideRateMode;
    // Both results are kept while the other instance selects, so the checks below would show it if
    // the two shared storage and the later select changed the earlier row.
    const vqParameterInfo* inA = a.select(P::kGlideTime, ModernAnalogV2Parameters::dynamicType(P::kGlideTime, legato));
    const vqParameterInfo* inB = b.select(P::kGlideTime, ModernAnalogV2Parameters::dynamicType(P::kGlideTime, rate));
    EXPECT_EQ(inA->type, ModernAnalogV2Parameters::typePercent());
    EXPECT_EQ(inB->type, ModernAnalogV2Parameters::typeGlideRate());
    // selected returns the instance's current choice without being given a type again.
    EXPECT_EQ(a.selected(P::kGlideTime)->type, ModernAnalogV2Parameters::typePercent());
    EXPECT_EQ(ModernAnalogV2Parameters::table()[P::kGlideTime].type, ModernAnalogV2Parameters::typeEnvelopeTime());
    // Only the type differs in a selected copy; id and index still come from the shared row, so
    // code that identifies a parameter by them works on either.
    EXPECT_STREQ(inA->id, "GlideTime");
    EXPECT_EQ(inA->index, static_cast<std::uint32_t>(P::kGlideTime));
    // A row that is not dynamic is the shared row; a type a row cannot take shows its own.
    EXPECT_EQ(a.select(P::kLevel1, nullptr), ModernAnalogV2Parameters::table() + P::kLevel1);
    EXPECT_EQ(a.select(P::kGlideTime, ModernAnalogV2Parameters::typePhase())->type, ModernAnalogV2Parameters::typeEnvelopeTime());
    // An index outside the table gives null here as well, so the result needs a check before it is
    // dereferenced.
    EXPECT_EQ(a.select(-3, nullptr), nullptr);
}
