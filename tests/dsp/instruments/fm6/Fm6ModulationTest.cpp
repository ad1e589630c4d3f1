/*
 * Exercises the modulation arithmetic on its own, with no engine and no audio: the matrix pass,
 * the shaper curves, the note counters, the LFO, the ramps and the conversions to cycles and
 * control ticks. The matrix tests fill slots and arrays by hand, run fm6ApplyModMatrix over them
 * and read back an offset and a scale per target row. Counters, LFOs and ramps carry state from
 * one step to the next, so those tests set them up first, then step them and compare the readings
 * in sequence. Expected values are written out as numbers or as a second form of the curve.
 */
#include "dsp/instruments/fm6/Fm6Modulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace Ysk::Z5M::FM6;

namespace {

// One enabled slot from the mod wheel onto row `target`, fed the value m through a 0..1 range.
struct Fm6OneSlotMatrix {
    // The constructor fills slot 0 alone. The others keep their defaults, and the offsets expected
    // below hold only while a default slot adds nothing.
    Fm6ModSlot slots[kFm6MatrixSlots];
    Fm6ModArrays arrays;

    // Range, shaper and shaping amount stay at their defaults, so m reaches the type's formula
    // unchanged: the two-slot test meters 0.5 for m = 0.5.
    Fm6OneSlotMatrix(Fm6ModType type, float amount, float m, int target = Fm6Row::kFmScaling)
    {
        slots[0].enabled = true;
        slots[0].source = Fm6Source::kModWheel;
        slots[0].target = target;
        slots[0].type = static_cast<std::uint32_t>(type);
        arrays.amount[0] = amount;
        arrays.source[Fm6Source::kModWheel] = m;
    }
};

} // namespace

TEST(Fm6Modulation, MatrixTypesGiveTheirOffsetAndScale)
{
    // The offset is added and the scale multiplies the row's value. Unipolar pulls the scale down
    // as m falls, and the amount limits how far: amount 0.5 at m = 0 leaves 0.5. Bipolar leaves
    // the scale at 1 and moves the offset by amount × (2m − 1), so m = 0 gives −1 and m = 0.5
    // gives 0.
    const struct {
        Fm6ModType type;
        float amount;
        float m;
        float offset;
        float scale;
    } cases[] = {
        {Fm6ModType::kUnipolar, 1.0f, 0.0f, 0.0f, 0.0f},
        {Fm6ModType::kUnipolar, 1.0f, 1.0f, 0.0f, 1.0f},
        {Fm6ModType::kUnipolar, 0.5f, 0.0f, 0.0f, 0.5f},
        {Fm6ModType::kUnipolarReverse, 1.0f, 0.0f, 1.0f, 0.0f},
        {Fm6ModType::kUnipolarReverse, 1.0f, 1.0f, 0.0f, 1.0f},
        {Fm6ModType::kBipolar, 1.0f, 1.0f, 1.0f, 1.0f},
        {Fm6ModType::kBipolar, 1.0f, 0.0f, -1.0f, 1.0f},
        {Fm6ModType::kBipolar, 0.5f, 0.5f, 0.0f, 1.0f},
        {Fm6ModType::kBipolarScaled, 1.0f, 0.5f, 0.25f, 0.5f},
        {Fm6ModType::kBipolarScaled, 1.0f, 1.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        Fm6OneSlotMatrix matrix(c.type, c.amount, c.m);
        // The last argument takes the meters; with null the pass runs without reporting any.
        fm6ApplyModMatrix(matrix.arrays, matrix.slots, true, false, nullptr);
        EXPECT_FLOAT_EQ(matrix.arrays.offset[Fm6Row::kFmScaling], c.offset) << static_cast<int>(c.type) << " " << c.m;
        EXPECT_FLOAT_EQ(matrix.arrays.scale[Fm6Row::kFmScaling], c.scale) << static_cast<int>(c.type) << " " << c.m;
    }
    // "Unipolar (reverse)" at m = 0 drives any value to the top.
    Fm6OneSlotMatrix reverse(Fm6ModType::kUnipolarReverse, 1.0f, 0.0f);
    fm6ApplyModMatrix(reverse.arrays, reverse.slots, true, false, nullptr);
    // Scale 0 removes the 0.2 and offset 1 takes its place: 0.2 × 0 + 1 = 1, exact in floats,
    // hence the plain comparison.
    EXPECT_EQ(reverse.arrays.modulated(Fm6Row::kFmScaling, 0.2f), 1.0f);
}

TEST(Fm6Modulation, SlotsThatCannotActLeaveTheRowsAlone)
{
    // Each case names the one reason its slot is passed over. Type 4 is the first number past the
    // four types, and source 99 lies beyond the 36 sources. The last four depend on the pass and
    // not on the slot alone: glide and ramp rows are left out of a voice tick, and the envelope
    // source is left out at note start.
    const struct {
        const char* name;
        bool enabled;
        std::uint32_t source;
        std::uint32_t type;
        int target;
        bool enginePass;
        bool noteTimeOnly;
    } cases[] = {
        {"disabled", false, Fm6Source::kModWheel, 0, Fm6Row::kFmScaling, true, false},
        {"source None", true, Fm6Source::kNone, 0, Fm6Row::kFmScaling, true, false},
        {"source out of range", true, 99, 0, Fm6Row::kFmScaling, true, false},
        {"type out of range", true, Fm6Source::kModWheel, 4, Fm6Row::kFmScaling, true, false},
        {"target out of range", true, Fm6Source::kModWheel, 0, 500, true, false},
        {"glide on a voice tick", true, Fm6Source::kModWheel, 0, Fm6Row::kGlideTime, false, false},
        {"ramp 1 time on a voice tick", true, Fm6Source::kModWheel, 0, Fm6Row::kRamp, false, false},
        {"ramp 2 global on a voice tick", true, Fm6Source::kModWheel, 0, Fm6Row::kRamp + 5, false, false},
        {"envelope at note start", true, Fm6Source::kEnvelope, 0, Fm6Row::kFmScaling, false, true},
    };
    for (const auto& c : cases) {
        Fm6ModSlot slots[kFm6MatrixSlots];
        // The fields are set by position: source, target, type, range 0 to 1, switch, shaper 0 and
        // full shaping amount. Reordering Fm6ModSlot would need the same change here.
        slots[0] = Fm6ModSlot{c.source, c.target, c.type, 0.0f, 1.0f, c.enabled, 0, 1.0f};
        Fm6ModArrays arrays;
        arrays.amount[0] = 1.0f;
        for (float& s : arrays.source)
            s = 1.0f;
        // The first flag chooses between the engine's pass and a voice's, the second limits the
        // pass to what may act at note start.
        fm6ApplyModMatrix(arrays, slots, c.enginePass, c.noteTimeOnly, nullptr);
        // Offset 0 and scale 1 are the neutral pair, which leaves a row's value as it is. The
        // ASSERTs end the test at the first row that differs instead of listing them all.
        for (int row = 0; row < Fm6ModArrays::kRows; ++row) {
            ASSERT_EQ(arrays.offset[row], 0.0f) << c.name << " row " << row;
            ASSERT_EQ(arrays.scale[row], 1.0f) << c.name << " row " << row;
        }
    }
    // The sample transpose is modulated on a voice tick; glide is not, but the engine pass takes it.
    Fm6OneSlotMatrix transpose(Fm6ModType::kBipolar, 1.0f, 1.0f, Fm6Row::kSampleTranspose);
    fm6ApplyModMatrix(transpose.arrays, transpose.slots, false, false, nullptr);
    EXPECT_EQ(transpose.arrays.offset[Fm6Row::kSampleTranspose], 1.0f);
    Fm6OneSlotMatrix glide(Fm6ModType::kBipolar, 1.0f, 1.0f, Fm6Row::kGlideTime);
    fm6ApplyModMatrix(glide.arrays, glide.slots, true, false, nullptr);
    EXPECT_EQ(glide.arrays.offset[Fm6Row::kGlideTime], 1.0f);
}

TEST(Fm6Modulation, SlotsOnOneTargetAddUpAndMetersShowTheShapedSource)
{
    Fm6OneSlotMatrix matrix(Fm6ModType::kBipolar, 0.5f, 0.5f);
    // Both slots now read the same source onto the same row, so their offsets have to add up
    // rather than the later slot replacing the earlier one.
    matrix.slots[1] = matrix.slots[0];
    matrix.slots[1].shaper = static_cast<std::uint32_t>(Fm6Shape::kSquare);
    // The amount lives in the arrays and not in the slot, so copying slot 0 did not bring it
    // along.
    matrix.arrays.amount[1] = 1.0f;
    Fm6Meters meters;
    fm6ApplyModMatrix(matrix.arrays, matrix.slots, true, false, &meters);
    // Slot 0: 0.5 × (2 × 0.5 − 1) = 0; slot 1: 1 × (2 × 0.25 − 1) = −0.5.
    EXPECT_FLOAT_EQ(matrix.arrays.offset[Fm6Row::kFmScaling], -0.5f);
    // A meter holds the source after shaping but before type and amount: slot 1 shows 0.5 × 0.5 =
    // 0.25, not the −0.5 it adds to the row.
    EXPECT_FLOAT_EQ(meters.values[0][0].load(), 0.5f);
    EXPECT_FLOAT_EQ(meters.values[1][0].load(), 0.25f);
}

TEST(Fm6Modulation, ShapesFollowTheirCurves)
{
    // The points sit on the quantizing edges 0.25, 0.5 and 0.75, and 0.7499 just under the last,
    // so a comparison that takes the wrong side of an edge shows.
    const float xs[] = {0.0f, 0.2f, 0.25f, 0.5f, 0.7499f, 0.75f, 0.9f, 1.0f};
    const auto sine = [](float x) { return x * x * (3.0f - 2.0f * x); };
    // The curves are plain function pointers, which only lambdas without captures convert to. That
    // is why the sine formula is written out again instead of calling `sine`.
    const struct {
        Fm6Shape shape;
        float (*curve)(float);
    } cases[] = {
        {Fm6Shape::kOff, [](float x) { return x; }},
        {Fm6Shape::kSquare, [](float x) { return x * x; }},
        {Fm6Shape::kCubic, [](float x) { return x * x * x; }},
        {Fm6Shape::kInvSquare, [](float x) { return 1.0f - (1.0f - x) * (1.0f - x); }},
        {Fm6Shape::kInvCubic, [](float x) { return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x); }},
        {Fm6Shape::kSquareRoot, [](float x) { return std::sqrt(x); }},
        {Fm6Shape::kCubeRoot, [](float x) { return std::cbrt(x); }},
        {Fm6Shape::kSine, [](float x) { return x * x * (3.0f - 2.0f * x); }},
        {Fm6Shape::kDoubleSine, [](float x) {
             // The sine curve runs twice, the second time on its own result: 0.25 gives 0.15625,
             // and that gives about 0.0656.
             const float once = x * x * (3.0f - 2.0f * x);
             return once * once * (3.0f - 2.0f * once);
         }},
        {Fm6Shape::kQuantize0025, [](float x) { return x < 0.25f ? 1.0f : 0.0f; }},
        {Fm6Shape::kQuantize0050, [](float x) { return x < 0.5f ? 1.0f : 0.0f; }},
        {Fm6Shape::kQuantize0075, [](float x) { return x < 0.75f ? 1.0f : 0.0f; }},
        {Fm6Shape::kQuantize2550, [](float x) { return x >= 0.25f && x < 0.5f ? 1.0f : 0.0f; }},
        {Fm6Shape::kQuantize5075, [](float x) { return x >= 0.5f && x < 0.75f ? 1.0f : 0.0f; }},
        {Fm6Shape::kQuantize75100, [](float x) { return x >= 0.75f ? 1.0f : 0.0f; }},
    };
    // A shape added to the enum without a case here stops the test.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(Fm6Shape::kCount));
    for (const auto& c : cases)
        for (const float x : xs)
            EXPECT_NEAR(fm6ShapeCurve(static_cast<std::uint32_t>(c.shape), x), c.curve(x), 1e-6f)
                << static_cast<int>(c.shape) << " at " << x;
    EXPECT_EQ(fm6ShapeCurve(static_cast<std::uint32_t>(Fm6Shape::kQuantize75100), 0.75f), 1.0f);
    EXPECT_EQ(fm6ShapeCurve(static_cast<std::uint32_t>(Fm6Shape::kQuantize75100), 0.7499f), 0.0f);
    // An unknown shape number hands x back unchanged, just as kOff does.
    EXPECT_EQ(fm6ShapeCurve(99, 0.3f), 0.3f);
    EXPECT_NEAR(fm6ShapeCurve(static_cast<std::uint32_t>(Fm6Shape::kSine), 0.5f), sine(0.5f), 1e-7f);
}

TEST(Fm6Modulation, NoteCountersStepThroughTheirRange)
{
    // A position is the step divided by range − 1, so range 3 reads 0, 0.5, 1, and the first note
    // gets 0. Wrap jumps from the top back to 0, while ping-pong turns round without repeating the
    // end step. With range 2 both modes give the same sequence.
    const struct {
        Fm6NoteCounter::Mode mode;
        int range;
        std::vector<float> expected;
    } cases[] = {
        {Fm6NoteCounter::kWrap, 2, {0.0f, 1.0f, 0.0f, 1.0f, 0.0f}},
        {Fm6NoteCounter::kPingPong, 2, {0.0f, 1.0f, 0.0f, 1.0f, 0.0f}},
        {Fm6NoteCounter::kWrap, 3, {0.0f, 0.5f, 1.0f, 0.0f, 0.5f}},
        {Fm6NoteCounter::kPingPong, 3, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
        {Fm6NoteCounter::kWrap, 4, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        // The counter remembers its place between notes, so each case needs a new one to begin at
        // 0.
        Fm6NoteCounter counter;
        counter.setRange(c.range);
        counter.mode = c.mode;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(counter.next(), c.expected[i], 1e-5f) << "mode " << c.mode << " range " << c.range << " note " << i;
    }
    Fm6NoteCounter random;
    random.setRange(3);
    random.mode = Fm6NoteCounter::kRandom;
    std::set<float> seen;
    for (int i = 0; i < 200; ++i) {
        random.next();
        seen.insert(random.position);
    }
    // Comparing floats as set members works because 0, 0.5 and 1 are exact in binary; the thirds
    // of range 4 would need a tolerance.
    EXPECT_EQ(seen, (std::set<float>{0.0f, 0.5f, 1.0f}));
    Fm6NoteCounter wide;
    wide.setRange(40);
    // A range above the limit is held at kMaxSteps.
    EXPECT_EQ(wide.steps, Fm6NoteCounter::kMaxSteps);
}

TEST(Fm6Modulation, AnLfoReadsZeroDuringItsDelayThenItsWave)
{
    Fm6Lfo lfo;
    // A control tick is 64 samples, so 48000 Hz has 750 ticks a second and 375 Hz moves 375 / 750
    // = half a cycle in each.
    lfo.setSettings(Fm6Lfo::kSquare, 375.0f, 48000.0f, 0.0f, 1.0f); // a full cycle every two ticks
    // The arguments are the delay and the fade-in, both in ticks. During the delay the LFO reads
    // 0, not its centre of 0.5.
    lfo.start(3, 0);
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(lfo.tick(), 0.0f) << tick;
    const std::vector<float> expected = {1.0f, 0.0f, 1.0f, 0.0f};
    for (const float value : expected)
        EXPECT_EQ(lfo.tick(), value);

    // A fade-in rises over its ticks; the level scales around the centre.
    Fm6Lfo faded;
    // With rate 0 the square stays at its top, so the fade is all that moves. Level 0.5 puts that
    // top at 0.5 + 0.25, and a fade of four ticks adds a quarter of the 0.25 per tick: 0.5,
    // 0.5625, 0.625.
    faded.setSettings(Fm6Lfo::kSquare, 0.0f, 48000.0f, 0.0f, 0.5f);
    faded.start(0, 4);
    EXPECT_FLOAT_EQ(faded.tick(), 0.5f);
    EXPECT_FLOAT_EQ(faded.tick(), 0.5f + 0.25f * 0.25f);
    EXPECT_FLOAT_EQ(faded.tick(), 0.5f + 0.5f * 0.25f);

    // A rate beyond half a cycle per tick is held there; no rate stands still.
    Fm6Lfo fast;
    fast.setSettings(Fm6Lfo::kRampUp, 1e9f, 48000.0f, 0.0f, 1.0f);
    // A whole cycle is 2 units of phase, from −1 to 1, so an increment of 1 is half a cycle.
    EXPECT_FLOAT_EQ(fast.increment, 1.0f);
    fast.setSettings(Fm6Lfo::kRampUp, 0.0f, 48000.0f, 0.0f, 1.0f);
    EXPECT_EQ(fast.increment, 0.0f);
    // A NaN rate counts as standing still; let through, it would turn the phase and the readings
    // after it into NaN.
    fast.setSettings(Fm6Lfo::kRampUp, std::nanf(""), 48000.0f, 0.0f, 1.0f);
    EXPECT_EQ(fast.increment, 0.0f);
}

TEST(Fm6Modulation, LfoWavesAcrossACycle)
{
    // Phase x runs from −1 to 1 and the output from 0 to 1. Ramp up is (x + 1) / 2, so −0.5 gives
    // 0.25 and 0.5 gives 0.75.
    const struct {
        Fm6Lfo::Wave wave;
        float atMinusHalf; // x = −0.5
        float atHalf;      // x = 0.5
    } cases[] = {
        {Fm6Lfo::kRampUp, 0.25f, 0.75f},   {Fm6Lfo::kRampDown, 0.75f, 0.25f}, {Fm6Lfo::kTriangle, 0.5f, 0.5f},
        {Fm6Lfo::kSine, 0.0f, 1.0f},       {Fm6Lfo::kSquare, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        Fm6Lfo lfo;
        lfo.setSettings(c.wave, 375.0f, 48000.0f, 0.0f, 1.0f); // one unit of phase per tick
        lfo.phase = -0.5f;
        lfo.start(0, 0);
        // Set again after start so the case begins at −0.5 whatever start does to the phase. The
        // first tick reads the wave there before moving on by one unit to 0.5.
        lfo.phase = -0.5f;
        EXPECT_FLOAT_EQ(lfo.tick(), c.atMinusHalf) << c.wave;
        EXPECT_FLOAT_EQ(lfo.tick(), c.atHalf) << c.wave;
    }
}

TEST(Fm6Modulation, RampsRiseOverTheirTicksWithTheirCurve)
{
    const int ticks = 4;
    // Curve 1 rises fast at first and −1 slowly: a quarter of the way in they read 1 − 0.75⁴ ≈
    // 0.684 and 0.25⁴ ≈ 0.004, against 0.25 for the straight line.
    const struct {
        float curve;
        float (*expected)(float);
    } cases[] = {
        {0.0f, [](float x) { return x; }},
        {1.0f, [](float x) { return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x) * (1.0f - x); }},
        {-1.0f, [](float x) { return x * x * x * x; }},
    };
    for (const auto& c : cases) {
        Fm6Ramp ramp;
        ramp.curve = c.curve;
        ramp.start(ticks);
        // The bound is inclusive because the first call reads 0: a ramp of 4 ticks reaches 1 on
        // the fifth call and then stays there.
        for (int t = 0; t <= ticks; ++t) {
            const float x = static_cast<float>(t) / ticks;
            EXPECT_NEAR(ramp.tick(), c.expected(x), 1e-6f) << c.curve << " tick " << t;
        }
        EXPECT_EQ(ramp.tick(), 1.0f);
    }
    Fm6Ramp instant;
    // A ramp of no ticks is at its end from the first call.
    instant.start(0);
    EXPECT_EQ(instant.tick(), 1.0f);
}

TEST(Fm6Modulation, DivisionsAndTicks)
{
    // Division 0 is 8/4, one cycle in eight beats, hence 1 / 8 = 0.125. The list ends at 16, and
    // an index off either end gives 0 cycles.
    EXPECT_FLOAT_EQ(fm6CyclesPerBeat(0), 0.125f);
    EXPECT_FLOAT_EQ(fm6CyclesPerBeat(10), 1.0f);
    EXPECT_FLOAT_EQ(fm6CyclesPerBeat(16), 4.0f);
    EXPECT_EQ(fm6CyclesPerBeat(17), 0.0f);
    EXPECT_EQ(fm6CyclesPerBeat(-1), 0.0f);
    // 1000 ms are 48000 samples, and 48000 / 64 = 750 ticks. Negative and NaN times give 0 ticks;
    // converting a NaN straight to int would be undefined.
    EXPECT_EQ(fm6ControlTicks(1000.0f, 48000.0f), 750);
    EXPECT_EQ(fm6ControlTicks(-5.0f, 48000.0f), 0);
    EXPECT_EQ(fm6ControlTicks(std::nanf(""), 48000.0f), 0);
}
