/*
 * Exercises a modulation matrix whose rows each pick a source, a via, a via parameter, a
 * destination and an amount. Setting a row field updates what is derived from it, such as the
 * mapped amount, the mode and the parameter type. prepareRoute() then turns a row into a route
 * bound to input and output floats, and run() applies it once per control tick. The tests check
 * the derived row data directly and run routes by hand to check the arithmetic and the state kept
 * between ticks.
 */
#include "dsp/blocks/modulation/ModMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Ysk::Z5M;

namespace {

constexpr int kFields = ModMatrix::kFieldsPerRow;
constexpr float kControlRate = 44100.0f / 32.0f;

// Rows lie end to end, so a parameter index is the row times the fields per row plus the field.
int indexOf(int row, int field)
{
    return row * kFields + field;
}

std::string textOf(const vqParameterType* type, float v)
{
    char text[32] = {};
    type->formatValue(text, sizeof(text), v);
    return text;
}

std::string unitOf(const vqParameterType* type, float v)
{
    char text[32] = {};
    type->getUnit(text, sizeof(text), v);
    return text;
}

// One row of a matrix with a route the test runs by hand.
struct RouteRig {
    // run() takes no arguments and works through the addresses of x, w and dest given in
    // prepare(). A copied or moved rig would therefore hold a route that still points into the old
    // one.
    ModMatrix matrix;
    ModRoute route;
    float x = 0.0f;
    float w = 0.0f;
    float dest = 0.0f;

    RouteRig(int via, float viaParameter, int destination = ModMatrix::kCutoff, int source = ModMatrix::kModWheel)
    {
        matrix.setControlRate(kControlRate);
        matrix.setRowParameter(indexOf(0, ModMatrix::kSourceField), source, 0.0f);
        matrix.setRowParameter(indexOf(0, ModMatrix::kViaField), via, 0.0f);
        // Choice fields pass their value as the integer argument, while the via parameter and the
        // amount use the float one, in 0 to 1.
        matrix.setRowParameter(indexOf(0, ModMatrix::kViaParameterField), 0, viaParameter);
        matrix.setRowParameter(indexOf(0, ModMatrix::kDestinationField), destination, 0.0f);
        prepare(1.0f);
    }
    void prepare(float amount) { matrix.prepareRoute(route, 0, amount, &x, &w, &dest); }
    // Clearing dest first makes the result the row's own contribution. The route's state is not
    // cleared, so successive calls act as successive ticks.
    float runAdd(float input)
    {
        x = input;
        dest = 0.0f;
        route.run();
        return dest;
    }
};

} // namespace

TEST(ModMatrix, RowsInUseFollowTheLastRowWithADestination)
{
    ModMatrix matrix;
    matrix.setRowParameter(indexOf(5, ModMatrix::kDestinationField), ModMatrix::kPan, 0.0f);
    // The count is the last used row plus one, so empty rows below it are included: row 5 alone
    // gives 6.
    EXPECT_EQ(matrix.getRowsInUse(), 6);
    matrix.setRowParameter(indexOf(2, ModMatrix::kDestinationField), ModMatrix::kPan, 0.0f);
    EXPECT_EQ(matrix.getRowsInUse(), 6);
    matrix.setRowParameter(indexOf(5, ModMatrix::kDestinationField), 0, 0.0f);
    // Clearing row 5 makes the count fall back to row 2, not simply drop by one.
    EXPECT_EQ(matrix.getRowsInUse(), 3);
    matrix.setRowParameter(indexOf(2, ModMatrix::kDestinationField), 0, 0.0f);
    EXPECT_EQ(matrix.getRowsInUse(), 0);
    EXPECT_EQ(matrix.getChangeCounter(), 4);
}

TEST(ModMatrix, AmountsMapByDestination)
{
    struct Case {
        int destination;
        float full;
    };
    const Case cases[] = { { ModMatrix::kPitchDest, std::log(2.0f) }, { ModMatrix::kCutoff, 7.6009f },
                           { ModMatrix::kLfo3Rate, 2.3026f },         { ModMatrix::kLfo4Rate, 2.3026f },
                           { ModMatrix::kAmp, 1.0f },                 { ModMatrix::kReso, 1.0f } };
    for (const Case& c : cases) {
        ModMatrix matrix;
        matrix.setRowParameter(indexOf(0, ModMatrix::kDestinationField), c.destination, 0.0f);
        // The amount starts at its centre, which maps to zero. The float runs from 0 to 1 and maps
        // to minus full up to plus full, so 0.5 means no modulation.
        EXPECT_EQ(matrix.row(0).mappedAmount, 0.0f) << c.destination;
        matrix.setRowParameter(indexOf(0, ModMatrix::kAmountField), 0, 1.0f);
        EXPECT_NEAR(matrix.row(0).mappedAmount, c.full, 1e-4f) << c.destination;
        EXPECT_NEAR(matrix.row(0).mappedAmount, ModMatrix::mapAmount(c.destination, 1.0f), 1e-6f);
        EXPECT_NEAR(ModMatrix::mapAmount(c.destination, 0.0f), -c.full, 1e-4f) << c.destination;
    }
    ModMatrix matrix;
    matrix.setRowParameter(indexOf(0, ModMatrix::kDestinationField), ModMatrix::kPitchDest, 0.0f);
    // The amount's type depends on the destination. For pitch, a full amount of log(2) is a
    // doubling of frequency, shown as 12 semitones.
    const vqParameterType* type = matrix.getParameterType(indexOf(0, ModMatrix::kAmountField));
    EXPECT_EQ(textOf(type, 1.0f), "+12.00");
    EXPECT_EQ(unitOf(type, 1.0f), "semi");
}

TEST(ModMatrix, AmpRowsChooseTheirMode)
{
    struct Case {
        int source;
        int via;
        int mode;
    };
    // On an amplitude row an operation's mode is its via number plus 256 or 512, depending on the
    // source: velocity gives 256 here, the LFO and the key 512. Without an operation the mode is
    // 0, 1 or 2, and both source and via count: velocity alone gives 2, but velocity via the key
    // gives 1.
    const Case cases[] = {
        { ModMatrix::kVelocity, ModMatrix::kScale, ModMatrix::kScale + 256 },
        { ModMatrix::kLfo1, ModMatrix::kScale, ModMatrix::kScale + 512 },
        { ModMatrix::kKey, ModMatrix::kLag, ModMatrix::kLag + 512 },
        { ModMatrix::kLfo2, 0, 1 },
        { ModMatrix::kVelocity, 0, 2 },
        { ModMatrix::kPitchBend, 0, 0 },
        { ModMatrix::kVelocity, ModMatrix::kRandom, 1 },
        { ModMatrix::kVelocity, ModMatrix::kKey, 1 },
        { ModMatrix::kVelocity, ModMatrix::kModWheel, 2 },
    };
    for (const Case& c : cases) {
        ModMatrix matrix;
        matrix.setRowParameter(indexOf(0, ModMatrix::kSourceField), c.source, 0.0f);
        matrix.setRowParameter(indexOf(0, ModMatrix::kViaField), c.via, 0.0f);
        // The destination comes last, so the mode has to be worked out again from the source and
        // via already stored.
        matrix.setRowParameter(indexOf(0, ModMatrix::kDestinationField), ModMatrix::kAmp, 0.0f);
        EXPECT_EQ(matrix.row(0).mode, c.mode) << c.source << " via " << c.via;
    }
    ModMatrix other;
    other.setRowParameter(indexOf(0, ModMatrix::kViaField), ModMatrix::kScale, 0.0f);
    other.setRowParameter(indexOf(0, ModMatrix::kDestinationField), ModMatrix::kPan, 0.0f);
    // For another destination such as pan, the operation's mode is the plain via number.
    EXPECT_EQ(other.row(0).mode, ModMatrix::kScale);
}

TEST(ModMatrix, ParameterTypesFollowTheFieldAndVia)
{
    struct Case {
        int via;
        std::string text; // via parameter at v = 1
        std::string unit;
    };
    // The same stored value of 1 reads as a factor, a number of steps, a time or a percentage
    // depending on the via, so the type has to be fetched after the via is set.
    const Case cases[] = {
        { ModMatrix::kScale, "10.00", "x" },        { ModMatrix::kDrive, "10.00", "x" },
        { ModMatrix::kWrap, "10.00", "x" },         { ModMatrix::kCrossfade, "6/6", "" },
        { ModMatrix::kQuantize, "32", "steps" },    { ModMatrix::kSampleHold, "inf", "" },
        { ModMatrix::kPeakHold, "inf", "" },        { ModMatrix::kOffset, "+100.0", "%" },
        { ModMatrix::kLfo1, "+100.0", "%" },
    };
    for (const Case& c : cases) {
        ModMatrix matrix;
        matrix.setRowParameter(indexOf(3, ModMatrix::kViaField), c.via, 0.0f);
        const vqParameterType* type = matrix.getParameterType(indexOf(3, ModMatrix::kViaParameterField));
        EXPECT_EQ(textOf(type, 1.0f), c.text) << c.via;
        EXPECT_EQ(unitOf(type, 1.0f), c.unit) << c.via;
    }
    ModMatrix matrix;
    // These compare pointers, so the matrix must hand out the same shared type objects as the
    // static functions.
    EXPECT_EQ(matrix.getParameterType(indexOf(0, ModMatrix::kSourceField)), ModMatrix::typeSources());
    EXPECT_EQ(matrix.getParameterType(indexOf(0, ModMatrix::kViaField)), ModMatrix::typeVias());
    EXPECT_EQ(matrix.getParameterType(indexOf(0, ModMatrix::kDestinationField)), ModMatrix::typeDestinations());
    EXPECT_EQ(textOf(ModMatrix::typeTime(), 0.0f), "0.01");
    EXPECT_EQ(unitOf(ModMatrix::typeTime(), 0.5f), "s");
}

TEST(ModMatrix, InfiniteTimesFreezeSampleAndHoldAndFades)
{
    ModMatrix matrix;
    matrix.setControlRate(kControlRate);
    // A value of 0.995 already counts as an infinite time, so the step per tick is 0.
    EXPECT_EQ(matrix.opRate(0.995f), 0.0f);
    // The shortest time is 0.01 s, or 100 per second; divided by 1378.125 ticks per second, that
    // is about 0.073 a tick.
    EXPECT_NEAR(matrix.opRate(0.0f), 100.0f / kControlRate, 1e-6f);

    RouteRig hold(ModMatrix::kSampleHold, 0.995f);
    EXPECT_EQ(hold.runAdd(0.3f), 0.3f);
    // The first run takes 0.3 as its sample, and with a step of 0 the next sample is not due, so
    // 0.9 is ignored.
    EXPECT_EQ(hold.runAdd(0.9f), 0.3f);

    RouteRig fadeIn(ModMatrix::kFadeIn, 0.995f);
    // A frozen fade stays where it starts: a fade-in at silence, a fade-out at full level.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fadeIn.runAdd(1.0f), 0.0f);
    RouteRig fadeOut(ModMatrix::kFadeOut, 0.995f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fadeOut.runAdd(1.0f), 1.0f);
}

TEST(ModMatrix, EachMatrixCountsTimesInItsOwnControlRate)
{
    // Two owners prepared one after the other at different rates: neither takes the other's.
    const float slowRate = 44100.0f / 32.0f;
    const float fastRate = 96000.0f / 32.0f;
    RouteRig slow(ModMatrix::kFadeIn, 0.5f); // a one-second fade
    RouteRig fast(ModMatrix::kFadeIn, 0.5f);
    ModMatrix unprepared;
    slow.matrix.setControlRate(slowRate);
    fast.matrix.setControlRate(fastRate);
    fast.matrix.setControlRate(-1.0f); // refused: the rate stays
    // The tolerance is a thousandth of the expected step, so it is equally strict at both rates.
    EXPECT_NEAR(slow.matrix.opRate(0.5f), 1.0f / slowRate, 1e-3f / slowRate);
    EXPECT_NEAR(fast.matrix.opRate(0.5f), 1.0f / fastRate, 1e-3f / fastRate);
    EXPECT_NEAR(unprepared.opRate(0.5f), 1.0f / kControlRate, 1e-3f / kControlRate); // 44.1 kHz over 32

    // The routes prepared from each run their fade over one second of their own ticks.
    struct Case {
        RouteRig* rig;
        float rate;
    };
    for (const Case& c : { Case { &slow, slowRate }, Case { &fast, fastRate } }) {
        // The constructor has already prepared this via, and preparing the same operation again
        // keeps its state. A value that matches no via forces a fresh start.
        c.rig->route.preparedVia = -1; // prepared afresh with the matrix's own rate
        c.rig->prepare(1.0f);
        // This gives 689 ticks at the slow rate and 1500 at the fast one, so a route using the
        // other matrix's rate would miss the expected level clearly.
        const int halfSecond = static_cast<int>(c.rate * 0.5f);
        float level = 0.0f;
        for (int tick = 0; tick < halfSecond; ++tick)
            level = c.rig->runAdd(1.0f);
        EXPECT_NEAR(level, 0.25f, 0.01f) << c.rate; // s1 = 0.5, level s1²
    }
}

TEST(ModMatrix, ANonFiniteControlRateIsRefused)
{
    // An infinite rate would set every time operation's step to 0 and freeze its fades.
    for (float rate : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() }) {
        ModMatrix matrix;
        matrix.setControlRate(kControlRate);
        // Comparisons with NaN are false, so a plain test for rates at or below zero would not
        // catch it.
        matrix.setControlRate(rate);
        EXPECT_EQ(matrix.getControlRate(), kControlRate) << rate;
        EXPECT_NEAR(matrix.opRate(0.0f), 100.0f / kControlRate, 1e-6f) << rate;
    }
}

TEST(ModMatrix, OperationsComputeTheirAdditiveForms)
{
    struct Case {
        int via;
        float v;
        float x;
        float expected;
    };
    // The via parameter is scaled by each operation in its own way. An offset of 0.75 means +0.5,
    // so 0.25 becomes 0.75; a scale of 1 means ten times, so 0.5 becomes 5. Wrap turns 1.5 into
    // 0.5, reflecting at 1 instead of jumping to -0.5.
    const Case cases[] = {
        { ModMatrix::kSwitch, 0.5f, 0.1f, 1.0f },        { ModMatrix::kSwitch, 0.5f, -0.1f, 0.0f },
        { ModMatrix::kOffset, 0.75f, 0.25f, 0.75f },     { ModMatrix::kScale, 1.0f, 0.5f, 5.0f },
        { ModMatrix::kClipPlus, 0.75f, 0.9f, 0.5f },     { ModMatrix::kClipMinus, 0.25f, -0.9f, -0.5f },
        { ModMatrix::kDrive, 1.0f, 0.5f, 1.0f },         { ModMatrix::kWrap, 0.0f, 0.5f, 0.5f },
        { ModMatrix::kWrap, 0.0f, 1.5f, 0.5f },          { ModMatrix::kCrossfade, 3.0f / 19.0f, 0.5f, 1.0f },
        { ModMatrix::kCrossfade, 3.0f / 19.0f, 0.0f, 0.0f }, { ModMatrix::kCurve, 0.5f, 0.3f, 0.3f },
        { ModMatrix::kExp, 1.0f, 1.0f, 9.0f },           { ModMatrix::kQuantize, 0.0f, 0.3f, 1.0f },
        { ModMatrix::kQuantize, 0.0f, -0.3f, -1.0f },    { ModMatrix::kQuantize, 0.0f, 0.9f, 1.0f },
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps state from one operation out of the next.
        RouteRig rig(c.via, c.v);
        EXPECT_NEAR(rig.runAdd(c.x), c.expected, 1e-4f) << "via " << c.via << " v " << c.v << " x " << c.x;
    }
}

TEST(ModMatrix, SourceViaWithoutOperationScalesTheAmount)
{
    RouteRig rig(ModMatrix::kLfo1, 1.0f); // p = 1
    rig.w = 0.5f;
    rig.prepare(0.25f);
    // The via input times its parameter is added to the amount: 0.5 + 0.25 = 0.75, and times the
    // source of 2 that gives 1.5.
    EXPECT_NEAR(rig.runAdd(2.0f), (0.5f * 1.0f + 0.25f) * 2.0f, 1e-6f);
}

TEST(ModMatrix, MultiplicativeFormsScaleTheDestination)
{
    RouteRig offset(ModMatrix::kOffset, 0.5f, ModMatrix::kAmp, ModMatrix::kVelocity);
    ASSERT_EQ(offset.matrix.row(0).mode, ModMatrix::kOffset + 256);
    offset.prepare(0.5f); // b = 0.5
    offset.x = 1.0f;
    // dest is set by hand instead of through runAdd(), because this form multiplies what is
    // already there and a cleared dest would stay 0.
    offset.dest = 2.0f;
    offset.route.run();
    EXPECT_NEAR(offset.dest, 2.0f * (1.0f * 0.5f + 0.5f), 1e-6f);

    offset.prepare(-0.5f); // unipolar source, negative amount: b = 1
    offset.x = 1.0f;
    offset.dest = 1.0f;
    offset.route.run();
    // The factor is 1 * -0.5 + 1 = 0.5, so a full source with a negative amount lowers the level.
    EXPECT_NEAR(offset.dest, 0.5f, 1e-6f);

    RouteRig fade(ModMatrix::kFadeIn, 0.995f, ModMatrix::kAmp, ModMatrix::kVelocity);
    fade.prepare(1.0f);
    fade.x = 0.2f;
    fade.dest = 1.0f;
    fade.route.run();
    EXPECT_NEAR(fade.dest, 1.0f, 1e-6f); // the frozen fade leaves the level alone
}

TEST(ModMatrix, PreparingTheSameOperationKeepsStateAndSwitchingResetsIt)
{
    RouteRig rig(ModMatrix::kLag, 0.0f);
    rig.x = 0.8f;
    rig.prepare(1.0f);
    rig.runAdd(0.8f);
    rig.runAdd(0.8f);
    const float s1 = rig.route.s1;
    // A reset would load the current x of 0.8 into s1, so an unchanged s1 shows that preparing
    // again left the lag running.
    rig.prepare(1.0f);
    EXPECT_EQ(rig.route.s1, s1);

    struct Case {
        int via;
        float s1;
    };
    // Lag, smooth and peak hold start from the current input, here -0.4, so they do not glide in
    // from an old value. Sample-and-hold and fade-in start at 0, and fade-out starts at full
    // level.
    const Case cases[] = { { ModMatrix::kSampleHold, 0.0f }, { ModMatrix::kFadeIn, 0.0f }, { ModMatrix::kFadeOut, 1.0f },
                           { ModMatrix::kLag, -0.4f },       { ModMatrix::kSmooth, -0.4f }, { ModMatrix::kPeakHold, -0.4f } };
    int previous = ModMatrix::kLag;
    for (const Case& c : cases) {
        if (c.via == previous) {
            rig.matrix.setRowParameter(indexOf(0, ModMatrix::kViaField), ModMatrix::kOffset, 0.0f);
            rig.prepare(1.0f);
        }
        // This marker matches no expected start value, so a missing reset shows at once. x must be
        // set before prepare(), which reads it for some of the operations.
        rig.route.s1 = 123.0f;
        rig.x = -0.4f;
        rig.matrix.setRowParameter(indexOf(0, ModMatrix::kViaField), c.via, 0.0f);
        rig.prepare(1.0f);
        EXPECT_EQ(rig.route.s1, c.s1) << c.via;
        previous = c.via;
    }
    rig.matrix.setRowParameter(indexOf(0, ModMatrix::kViaField), ModMatrix::kDrift, 0.0f);
    rig.route.s1 = 123.0f;
    rig.prepare(1.0f);
    // Drift is checked by range only, with both state values starting equal.
    EXPECT_GE(rig.route.s1, -1.0f);
    EXPECT_LT(rig.route.s1, 1.0f);
    EXPECT_EQ(rig.route.s1, rig.route.s2);
}
