/*
 * Checks the modulation matrix from its single curves up to whole control ticks. A row combines a
 * source, a depth and an optional control source into one change of a destination, using a curve
 * kind chosen from destination and source. Each tick starts by copying the bases into the
 * destinations, after which the active rows change them one after another. Edits to the rows take
 * effect through a change counter, so the tests raise it whenever they alter a switch.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Matrix.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ysk::Z5M;
namespace Ma2Curves = Ysk::Z5M::ModernAnalogV2MatrixCurves;

namespace {

// A row on the given group-switched settings with every switch on.
void ma2MatrixRow(ModernAnalogV2MatrixRows& rows, int r, int source, int destination, float depth, int control = 0,
                  float controlDepth = 0.0f)
{
    rows.matrixSource[r] = source;
    rows.matrixDest[r] = destination;
    rows.matrixDepth[r] = depth;
    // The kind has to be worked out from the same source and destination as the row, since the
    // matrix reads it from the row when it applies the curve.
    rows.matrixKind[r] = Ma2Curves::rowKind(destination, source, false, false);
    rows.matrixControlSource[r] = control;
    rows.matrixControlKind[r] = Ma2Curves::controlKind(control);
    rows.matrixControlDepth[r] = controlDepth;
    rows.matrixSlotOn[r] = 1;
    // This turns every group on again, so a test that switches a group off has to do so after its
    // last call of this helper.
    for (auto& on : rows.matrixGroupOn)
        on = 1;
    // The raised count tells the matrix to work out again which rows are active.
    ++rows.matrixChangeCount;
}

// Holds a matrix together with the base values that every tick starts from. Amp and pan start
// inside 0 to 1, while pitch is a frequency factor, so 1 means unchanged.
struct Ma2MatrixVoice {
    ModernAnalogV2Matrix matrix;
    float bases[ModernAnalogV2Matrix::kDestinationCount] = {};

    Ma2MatrixVoice()
    {
        bases[Ma2Curves::kAmp] = 0.8f;
        bases[Ma2Curves::kPan] = 0.5f;
        bases[Ma2Curves::kPitch] = 1.0f;
    }
    // The bases have to come first, because the rows change the destinations in place. In the
    // other order the rows' work would be overwritten.
    void tick(const ModernAnalogV2MatrixRows& rows)
    {
        matrix.beginTick(bases);
        matrix.applyRows(rows);
    }
};

} // namespace

TEST(ModernAnalogV2MatrixCurves, EveryCurveKindGivesItsResult)
{
    // Kind 0 adds a × m and holds the result in 0 to 1; kind 6 does the same within −1 to 1. Kind
    // 1 scales by 1 − |a| + |a| × m²: 0.8 × (0.5 + 0.5 × 0.36) = 0.544. Kind 7 scales around 1,
    // with m² above zero and (1 + m)² − 1 below it, so m = −0.5 gives 2 × (1 − 0.5 × 0.75) = 1.25.
    struct Case {
        int kind;
        float b, a, m, expected;
    };
    // Kinds 2, 3 and 4 multiply by a power of two, with 4, 7 and half an octave at full depth.
    // Kind 5 adds the cutoff depth curve, (a⁴ + a) × 3.80045. Kind 8 drops its base: the 7 never
    // reaches the result, and m = 0.75 gives 2^(4 × 0.25) = 2. Kind 9 moves the base towards m, or
    // towards 1 − m for a negative depth. Unknown kinds return the base.
    const Case cases[] = {
        { 0, 0.5f, 0.5f, 0.8f, 0.9f },     { 0, 0.9f, 1.0f, 0.5f, 1.0f },   { 0, 0.1f, -1.0f, 0.5f, 0.0f },
        { 1, 0.8f, 0.5f, 0.6f, 0.544f },   { 1, 0.8f, -0.5f, -0.6f, 0.544f }, { 1, 0.8f, 0.5f, -0.6f, 0.4f },
        { 2, 1.0f, 0.5f, 0.5f, 2.0f },     { 2, 3.0f, -0.25f, 1.0f, 1.5f },
        { 3, 1.0f, 0.5f, 1.0f, 11.313708f },
        { 4, 1.0f, 1.0f, 1.0f, 1.4142135f },
        { 5, 0.0f, 0.5f, 1.0f, 2.1377532f }, { 5, 1.0f, -0.5f, 1.0f, 1.0f - 2.1377532f },
        { 6, 0.5f, 1.0f, 0.8f, 1.0f },     { 6, -0.5f, 1.0f, -0.8f, -1.0f }, { 6, 0.0f, 0.5f, -0.5f, -0.25f },
        { 7, 1.0f, 0.5f, -1.0f, 0.5f },    { 7, 1.0f, 0.5f, 0.0f, 1.0f },   { 7, 1.0f, 0.5f, 1.0f, 1.5f },
        { 7, 2.0f, 0.5f, -0.5f, 1.25f },
        { 8, 7.0f, 1.0f, 0.75f, 2.0f },    { 8, 7.0f, 1.0f, 0.5f, 1.0f },   { 8, 7.0f, 1.0f, 0.0f, 0.25f },
        { 8, 7.0f, 0.5f, 0.75f, 1.4142135f },
        { 9, 0.5f, 1.0f, 0.9f, 0.9f },     { 9, 0.5f, -1.0f, 0.9f, 0.1f },  { 9, 0.5f, 0.5f, 1.0f, 0.75f },
        { 42, 0.3f, 1.0f, 1.0f, 0.3f },    { -1, 0.3f, 1.0f, 1.0f, 0.3f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Ma2Curves::apply(c.kind, c.b, c.a, c.m), c.expected, 1e-5f)
            << "kind " << c.kind << " b " << c.b << " a " << c.a << " m " << c.m;
}

TEST(ModernAnalogV2MatrixCurves, PanCurveStaysInsideItsRangeAndDoesNothingAtDepthZero)
{
    // The route pan starts at 0.5; a negative depth mirrors the positive one.
    for (float a = -1.0f; a <= 1.0f; a += 0.125f)
        for (float m = 0.0f; m <= 1.0f; m += 0.125f) {
            // Steps of 0.125 are exact in binary, so the loops reach both ends and depth 0 without
            // rounding.
            const float y = Ma2Curves::apply(9, 0.5f, a, m);
            EXPECT_GE(y, 0.0f) << a << " " << m;
            EXPECT_LE(y, 1.0f) << a << " " << m;
            EXPECT_NEAR(y - 0.5f, -(Ma2Curves::apply(9, 0.5f, -a, m) - 0.5f), 1e-6f) << a << " " << m;
        }
    // Depth 0 has to return the base itself, hence the exact comparison and the bases away from
    // the middle.
    for (float b : { 0.1f, 0.5f, 0.8f })
        EXPECT_EQ(Ma2Curves::apply(9, b, 0.0f, 0.7f), b);
}

TEST(ModernAnalogV2MatrixCurves, DepthShapingAndControlledAmounts)
{
    // The knob is centred: 0.75 becomes 0.5, and 0.5 to the power 2.5 is about 0.177, with the
    // sign put back afterwards. Small turns near the centre therefore give fine control, while the
    // ends still reach full depth.
    EXPECT_NEAR(Ma2Curves::rowDepth(0.75f), 0.1767767f, 1e-6f);
    EXPECT_NEAR(Ma2Curves::rowDepth(0.25f), -0.1767767f, 1e-6f);
    EXPECT_EQ(Ma2Curves::rowDepth(0.5f), 0.0f);
    EXPECT_EQ(Ma2Curves::rowDepth(1.0f), 1.0f);
    struct Case {
        float D;
        bool hasControl;
        int kind;
        float c, M, expected;
    };
    // A bipolar control is first moved to 0 to 1, so its 0 counts as 0.5 and 0.6 becomes 0.3. A
    // negative control depth works the other way round and leaves the full amount at value 0. A
    // macro adds to the size of D instead of scaling it, and the sign of D returns at the end:
    // −0.5 with 0.25 gives −0.75.
    const Case cases[] = {
        { 0.6f, false, 0, 0.3f, 1.0f, 0.6f },   // no control source
        { 0.6f, true, 0, 0.0f, 1.0f, 0.0f },    // unipolar, depth 1, value 0
        { 0.6f, true, 0, 0.0f, -1.0f, 0.6f },   // depth −1, value 0
        { 0.6f, true, 0, 0.5f, 1.0f, 0.3f },
        { 0.6f, true, 0, 1.0f, 0.5f, 0.6f },
        { 0.6f, true, 1, -1.0f, 1.0f, 0.0f },   // bipolar: −1 is the bottom
        { 0.6f, true, 1, 0.0f, 1.0f, 0.3f },
        { 0.5f, true, 2, 0.5f, 1.0f, 1.0f },    // macro: |D| + c·M held to 0..1
        { 0.5f, true, 2, -1.0f, 1.0f, 0.0f },
        { -0.5f, true, 2, 0.25f, 1.0f, -0.75f },
        { -0.5f, true, 2, -1.0f, 1.0f, 0.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Ma2Curves::controlledAmount(c.D, c.hasControl, c.kind, c.c, c.M), c.expected, 1e-6f)
            << c.D << " " << c.kind << " " << c.c << " " << c.M;
    // These are steps of the control list: none and unknown steps count as unipolar, 3 is a macro,
    // and 13 and 17 are bipolar.
    EXPECT_EQ(Ma2Curves::controlKind(0), 0);
    EXPECT_EQ(Ma2Curves::controlKind(3), 2);
    EXPECT_EQ(Ma2Curves::controlKind(5), 0);
    EXPECT_EQ(Ma2Curves::controlKind(13), 1);
    EXPECT_EQ(Ma2Curves::controlKind(17), 1);
    EXPECT_EQ(Ma2Curves::controlKind(99), 0);
}

TEST(ModernAnalogV2MatrixCurves, RowKindFollowsDestinationAndSource)
{
    struct Case {
        int destination, source;
        bool electric;
        int kind;
    };
    // The source matters as much as the destination: Amp gets kind 7 from a macro, 0 from an LFO
    // and 1 from velocity. The electric flag changes the kind only for some pairs, such as the
    // first oscillator parameter with source 6, which moves from 0 to 1.
    const Case cases[] = {
        { Ma2Curves::kAmp, Ma2Curves::kMacro1, false, 7 },     { Ma2Curves::kAmp, Ma2Curves::kLfo2, false, 0 },
        { Ma2Curves::kAmp, Ma2Curves::kVelo, false, 1 },       { 40, Ma2Curves::kSlopeEnv, false, 0 },
        { Ma2Curves::kPostMix, 3, false, 7 },               { Ma2Curves::kFilt2Mix, Ma2Curves::kKey, false, 1 },
        { Ma2Curves::kCutoff, Ma2Curves::kVelo, false, 5 },    { 8, Ma2Curves::kMacro4, false, 5 },
        { Ma2Curves::kPitch, Ma2Curves::kSeqNote, false, 8 },  { Ma2Curves::kOsc2Pitch, Ma2Curves::kSeqCtrl1, false, 8 },
        { Ma2Curves::kOsc1Pitch, Ma2Curves::kSlopeEnv, false, 3 }, { Ma2Curves::kPitch, Ma2Curves::kLfo1, false, 2 },
        { 19, Ma2Curves::kLfo1, false, 6 },                 { Ma2Curves::kOsc1P1, 6, true, 1 },
        { Ma2Curves::kOsc2P1, Ma2Curves::kLfo1, true, 0 },     { Ma2Curves::kOsc1P1, 6, false, 0 },
        { Ma2Curves::kPan, Ma2Curves::kMacro1, false, 0 },     { 68, Ma2Curves::kVelo, false, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ma2Curves::rowKind(c.destination, c.source, c.electric, c.electric), c.kind)
            << c.destination << " " << c.source;
}

TEST(ModernAnalogV2Matrix, TwoMacroRowsOnAmpComposeMultiplicativelyInRowOrder)
{
    ModernAnalogV2MatrixRows rows;
    ma2MatrixRow(rows, 0, 1, Ma2Curves::kAmp, 0.5f);
    ma2MatrixRow(rows, 3, 2, Ma2Curves::kAmp, 0.8f);
    Ma2MatrixVoice voice;
    voice.matrix.refreshActiveRows(rows);
    voice.matrix.source[1] = -1.0f; // factor 1 − 0.5
    voice.matrix.source[2] = 0.5f;  // factor 0.8 × 0.25 + 1
    voice.tick(rows);
    // The product is 0.48. Had both rows worked from the base and been added up, the result would
    // be 0.56.
    EXPECT_NEAR(voice.matrix.destination[Ma2Curves::kAmp], 0.8f * 0.5f * 1.2f, 1e-6f);
}

TEST(ModernAnalogV2Matrix, PitchRowFromSeqNoteReplacesEarlierRows)
{
    ModernAnalogV2MatrixRows rows;
    ma2MatrixRow(rows, 0, Ma2Curves::kLfo1, Ma2Curves::kPitch, 0.5f);
    ma2MatrixRow(rows, 1, Ma2Curves::kSeqNote, Ma2Curves::kPitch, 1.0f);
    Ma2MatrixVoice voice;
    voice.matrix.refreshActiveRows(rows);
    voice.matrix.source[Ma2Curves::kLfo1] = 1.0f;
    voice.matrix.source[Ma2Curves::kSeqNote] = 0.75f; // step 36 − 24 = 12 semitones
    voice.tick(rows);
    // The sequencer row ignores what stands in the destination, so the factor 4 left by the LFO
    // row disappears and one octave remains.
    EXPECT_NEAR(voice.matrix.destination[Ma2Curves::kPitch], 2.0f, 1e-5f);
    // Without the Seq Note row the LFO row stands.
    rows.matrixSlotOn[1] = 0;
    // Clearing the switch alone would not reach the matrix, which keeps its list of active rows
    // until the count changes.
    ++rows.matrixChangeCount;
    voice.tick(rows);
    EXPECT_NEAR(voice.matrix.destination[Ma2Curves::kPitch], std::exp2(2.0f), 1e-5f);
}

TEST(ModernAnalogV2Matrix, ActiveRowsNeedSourceDestinationAndBothSwitches)
{
    // Rows 0, 5 and 24 are valid. The others each break one rule: no source, an unknown source, a
    // destination too high or negative, and in row 11 an unknown control source, which disables
    // the row instead of letting it run uncontrolled.
    ModernAnalogV2MatrixRows rows;
    ma2MatrixRow(rows, 0, Ma2Curves::kVelo, Ma2Curves::kPan, 0.5f);
    ma2MatrixRow(rows, 5, Ma2Curves::kVelo, Ma2Curves::kPan, 0.5f);
    ma2MatrixRow(rows, 7, Ma2Curves::kSourceNone, Ma2Curves::kPan, 0.5f);
    ma2MatrixRow(rows, 8, 77, Ma2Curves::kPan, 0.5f);
    ma2MatrixRow(rows, 9, Ma2Curves::kVelo, 300, 0.5f);
    ma2MatrixRow(rows, 10, Ma2Curves::kVelo, -2, 0.5f);
    ma2MatrixRow(rows, 11, Ma2Curves::kVelo, Ma2Curves::kPan, 0.5f, 50);
    ma2MatrixRow(rows, 24, Ma2Curves::kVelo, Ma2Curves::kPan, 0.5f);
    ModernAnalogV2Matrix matrix;
    matrix.refreshActiveRows(rows);
    const int expected[] = { 0, 5, 24 };
    int count = 0;
    for (int r = 0; r < ModernAnalogV2MatrixRows::kRowCount; ++r)
        count += matrix.active[r];
    EXPECT_EQ(count, 3);
    for (int r : expected)
        EXPECT_EQ(matrix.active[r], 1) << r;
    // One past the last active row, so a loop can stop there. Row 24 gives 25, and once only row 5
    // is left it falls to 6.
    EXPECT_EQ(matrix.activeEnd, 25);
    // Group 0 is rows 1..5 of matrix 1, group 3 rows 1..5 of matrix 2.
    rows.matrixGroupOn[0] = 0;
    rows.matrixGroupOn[3] = 0;
    ++rows.matrixChangeCount;
    float bases[ModernAnalogV2Matrix::kDestinationCount] = {};
    matrix.beginTick(bases);
    matrix.applyRows(rows); // the change count refreshes the rows
    EXPECT_EQ(matrix.active[0], 0);
    // Row 5 belongs to the next group and has to survive when group 0 goes off.
    EXPECT_EQ(matrix.active[5], 1);
    EXPECT_EQ(matrix.active[24], 0);
    EXPECT_EQ(matrix.activeEnd, 6);
    EXPECT_EQ(ModernAnalogV2MatrixRows::groupOf(4), 0);
    EXPECT_EQ(ModernAnalogV2MatrixRows::groupOf(9), 1);
    EXPECT_EQ(ModernAnalogV2MatrixRows::groupOf(19), 2);
    EXPECT_EQ(ModernAnalogV2MatrixRows::groupOf(20), 3);
    EXPECT_EQ(ModernAnalogV2MatrixRows::groupOf(29), 4);
    EXPECT_EQ(ModernAnalogV2MatrixRows::groupOf(39), 5);
}

TEST(ModernAnalogV2Matrix, ControlSourceScalesTheRowAndBasesReturnEachTick)
{
    ModernAnalogV2MatrixRows rows;
    // Cutoff 1 from the key with the wheel (control step 7) at control depth 1.
    ma2MatrixRow(rows, 2, Ma2Curves::kKey, 8, 0.5f, 7, 1.0f);
    Ma2MatrixVoice voice;
    voice.matrix.refreshActiveRows(rows);
    voice.matrix.source[Ma2Curves::kKey] = 1.0f;
    voice.matrix.source[Ma2Curves::kWheel] = 0.0f;
    voice.tick(rows);
    // With the wheel at 0 and full control depth the row's amount is 0, so the destination keeps
    // its base.
    EXPECT_EQ(voice.matrix.destination[8], 0.0f);
    voice.matrix.source[Ma2Curves::kWheel] = 1.0f;
    voice.tick(rows);
    // The wheel at 1 lets the whole depth of 0.5 through: (0.0625 + 0.5) × 3.80045 = 2.1378.
    EXPECT_NEAR(voice.matrix.destination[8], 2.1377532f, 1e-5f);
    voice.tick(rows); // the base comes back first: no accumulation
    EXPECT_NEAR(voice.matrix.destination[8], 2.1377532f, 1e-5f);
}

TEST(ModernAnalogV2Matrix, StartRowsApplyOnlyMacroRowsOnUnisonDelayAndAttacks)
{
    ModernAnalogV2MatrixRows rows;
    // Rows 0 and 3 meet both conditions. Row 1 has a permitted destination but velocity as its
    // source, and row 2 has a macro but aims at the cutoff, so both must be left out although they
    // are active.
    ma2MatrixRow(rows, 0, 1, Ma2Curves::kEnv1Attack, 0.5f);
    ma2MatrixRow(rows, 1, Ma2Curves::kVelo, Ma2Curves::kEnv2Attack, 0.5f);
    ma2MatrixRow(rows, 2, 2, Ma2Curves::kCutoff, 0.5f);
    ma2MatrixRow(rows, 3, 3, Ma2Curves::kUnisonDelay, 1.0f);
    Ma2MatrixVoice voice;
    voice.bases[Ma2Curves::kEnv1Attack] = 0.2f;
    voice.bases[Ma2Curves::kEnv2Attack] = 0.2f;
    voice.bases[Ma2Curves::kUnisonDelay] = 0.1f;
    voice.matrix.source[1] = voice.matrix.source[2] = voice.matrix.source[3] = 0.5f;
    voice.matrix.source[Ma2Curves::kVelo] = 1.0f;
    // The start rows add to the destinations, so the bases must already be in place; a later
    // beginTick would wipe out what they did.
    voice.matrix.beginTick(voice.bases);
    voice.matrix.refreshActiveRows(rows);
    voice.matrix.applyStartRows(rows);
    // 0.2 + 0.5 × 0.5 = 0.45. The unison delay likewise becomes 0.1 + 1 × 0.5 = 0.6.
    EXPECT_NEAR(voice.matrix.destination[Ma2Curves::kEnv1Attack], 0.45f, 1e-6f);
    EXPECT_EQ(voice.matrix.destination[Ma2Curves::kEnv2Attack], 0.2f);
    EXPECT_EQ(voice.matrix.destination[Ma2Curves::kCutoff], 0.0f);
    EXPECT_NEAR(voice.matrix.destination[Ma2Curves::kUnisonDelay], 0.6f, 1e-6f);
}

TEST(ModernAnalogV2Matrix, ControllerRoutesShareOneCodeAndActOnTheirTargets)
{
    // The wheel and the per-note controllers number their targets differently, but both lists end
    // at code 16. A choice outside a list turns the route off instead of moving to the nearest
    // target.
    EXPECT_EQ(ModernAnalogV2Matrix::wheelTargetCode(0), ModernAnalogV2Matrix::kRouteOff);
    EXPECT_EQ(ModernAnalogV2Matrix::wheelTargetCode(1), ModernAnalogV2Matrix::kRouteVibrato);
    EXPECT_EQ(ModernAnalogV2Matrix::wheelTargetCode(14), 16);
    EXPECT_EQ(ModernAnalogV2Matrix::wheelTargetCode(15), ModernAnalogV2Matrix::kRouteOff);
    EXPECT_EQ(ModernAnalogV2Matrix::perNoteTargetCode(0), ModernAnalogV2Matrix::kRouteVolume);
    EXPECT_EQ(ModernAnalogV2Matrix::perNoteTargetCode(1), ModernAnalogV2Matrix::kRoutePan);
    EXPECT_EQ(ModernAnalogV2Matrix::perNoteTargetCode(2), ModernAnalogV2Matrix::kRouteVibrato);
    EXPECT_EQ(ModernAnalogV2Matrix::perNoteTargetCode(3), ModernAnalogV2Matrix::kRouteTremolo);
    EXPECT_EQ(ModernAnalogV2Matrix::perNoteTargetCode(15), 16);
    EXPECT_EQ(ModernAnalogV2Matrix::perNoteTargetCode(-1), ModernAnalogV2Matrix::kRouteOff);

    float bases[ModernAnalogV2Matrix::kDestinationCount] = {};
    ModernAnalogV2Matrix m;
    m.beginTick(bases);
    m.applyRoute(ModernAnalogV2Matrix::kRouteVolume, 1.0f, 0.5f, 0.0f);
    // The volume follows the square of the value, so 0.5 gives 0.25. Further routes multiply onto
    // it, which is why the tremolo below continues from 0.25.
    EXPECT_NEAR(m.volume, 0.25f, 1e-6f);
    m.applyRoute(ModernAnalogV2Matrix::kRouteTremolo, 0.5f, 1.0f, 1.0f); // the LFO's top: w = 1, no change
    EXPECT_NEAR(m.volume, 0.25f, 1e-6f);
    m.applyRoute(ModernAnalogV2Matrix::kRouteTremolo, 0.5f, 1.0f, -1.0f); // its bottom: half
    EXPECT_NEAR(m.volume, 0.125f, 1e-6f);
    m.applyRoute(ModernAnalogV2Matrix::kRoutePan, 1.0f, 0.8f, 0.0f);
    EXPECT_NEAR(m.routePan, 0.8f, 1e-6f);
    m.applyRoute(ModernAnalogV2Matrix::kRouteVibrato, 0.5f, 1.0f, 1.0f);
    EXPECT_NEAR(m.vibrato, std::exp2(0.25f), 1e-6f);
    m.applyRoute(ModernAnalogV2Matrix::kRouteCutoff2Lfo, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(m.cutoff1Offset, 0.0f);
    EXPECT_NEAR(m.cutoff2Offset, 3.80045f * (0.00390625f + 0.25f), 1e-5f); // amount 0.5 × 0.5
    m.source[2] = 0.7f;
    m.applyRoute(ModernAnalogV2Matrix::kRouteMacro1 + 1, 0.5f, 1.0f, 0.0f);
    // A macro route adds to the value already there: 0.7 + 0.5 would be 1.2 and is held at 1.
    EXPECT_EQ(m.source[2], 1.0f);
    m.applyRoute(ModernAnalogV2Matrix::kRouteMacro1Lfo + 3, 1.0f, 0.5f, -1.0f);
    EXPECT_NEAR(m.source[4], -0.5f, 1e-6f);
    // The copy freezes the state, so that the off code and an unknown code can be shown to change
    // neither volume nor pan.
    const ModernAnalogV2Matrix before = m;
    m.applyRoute(ModernAnalogV2Matrix::kRouteOff, 1.0f, 1.0f, 1.0f);
    m.applyRoute(99, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(m.volume, before.volume);
    EXPECT_EQ(m.routePan, before.routePan);
    m.beginTick(bases);
    // The results of routes last for one tick: beginTick puts factors back to 1, pan to the middle
    // and offsets to 0.
    EXPECT_EQ(m.volume, 1.0f);
    EXPECT_EQ(m.routePan, 0.5f);
    EXPECT_EQ(m.vibrato, 1.0f);
    EXPECT_EQ(m.cutoff2Offset, 0.0f);
}

TEST(ModernAnalogV2Matrix, FortyRowsAndFourRoutesAllocateNothing)
{
    ModernAnalogV2MatrixRows rows;
    // The remainders keep sources in 1 to 32, destinations in 1 to 68 and controls in 0 to 17. As
    // 7 and 68 share no factor, the 40 rows reach 40 different destinations.
    for (int r = 0; r < ModernAnalogV2MatrixRows::kRowCount; ++r)
        ma2MatrixRow(rows, r, 1 + r % 32, 1 + (r * 7) % 68, 0.3f, r % 18, 0.5f);
    Ma2MatrixVoice voice;
    float sum = 0.0f;
    // Rows and voice are built before counting starts, so only the ticks are measured.
    Felu::Test::CountingAllocator::Scope scope;
    for (int tick = 0; tick < 1000; ++tick) {
        for (int s = 0; s < ModernAnalogV2Matrix::kSourceCount; ++s)
            voice.matrix.source[s] = std::sin(0.01f * static_cast<float>(tick + s));
        // Every hundredth tick forces the active rows to be worked out again, so that this path is
        // covered by the count too.
        if (tick % 100 == 0)
            ++rows.matrixChangeCount;
        voice.matrix.beginTick(voice.bases);
        // The routes go before the rows because a macro route changes a source that the rows then
        // read in the same tick. The remainder takes them through every route code.
        for (int route = 0; route < 4; ++route)
            voice.matrix.applyRoute((tick + route) % ModernAnalogV2Matrix::kRouteCodeCount, 0.5f, 0.5f, 0.3f);
        voice.matrix.applyRows(rows);
        sum += voice.matrix.destination[Ma2Curves::kAmp];
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
