/*
 * Exercises TuningScale as a map between note numbers and frequencies, in both directions and far
 * beyond its table, and as a reader of Scala text and JSON state. A scale is a list of ratios
 * starting at 1.0 and ending with its period, anchored by a base note and a base frequency. The
 * loading cases check that refused input leaves the previous scale untouched. The closing cases
 * check that the shared default scale and the lookups do not allocate.
 */
#include "framework/voices/TuningScale.h"
#include "tests/support/ScaleFixtures.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vudarar;
using Felu::Test::TempDir;

namespace {

using Felu::Test::kFiveStepScale;

// Gives the frequency ratio of an interval in cents, 1200 to the octave: 700 cents give
// 2^(700/1200), about 1.4983.
float cents(float value) { return std::exp2(value / 1200.0f); }

} // namespace

TEST(TuningScale, DefaultScaleMapsNotesToEqualTemperedFrequencies)
{
    const TuningScale scale;
    struct Case {
        float note;
        float hertz;
        float tolerance;
    };
    // Whole octaves from 69 must be exact: -3 lies six octaves below, which gives 440/64, and 129
    // lies five above, which gives 14080. A fractional note is interpolated linearly in hertz, so
    // 69.5 is the mean of its neighbours, about 453.08, and not the geometric middle of about
    // 452.89.
    const Case cases[] = {
        { 69.0f, 440.0f, 0.0f },
        { 81.0f, 880.0f, 0.0f },
        { 57.0f, 220.0f, 0.0f },
        { 60.0f, 261.6256f, 0.001f },
        { 69.5f, 440.0f + (466.1638f - 440.0f) * 0.5f, 0.001f },
        { 45.0f, 110.0f, 0.0f },
        { -3.0f, 440.0f / 64.0f, 0.0f },
        { 129.0f, 14080.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(scale.getNoteFrequency(c.note), c.hertz, c.tolerance) << c.note;
    EXPECT_EQ(scale.getName(), "Equal Temperament");
    EXPECT_EQ(scale.getDescription(), "A440");
    // Twelve steps make thirteen ratios, as the leading 1.0 is counted too.
    EXPECT_EQ(scale.getRatios().size(), 13u);
}

TEST(TuningScale, FoldsNotesOutsideTheTableByWholePeriods)
{
    const TuningScale scale;
    // Each period above or below the table doubles or halves the frequency.
    for (const float note : { 100.5f, 64.25f, 3.75f }) {
        // 48 notes are four periods of twelve, so the factor is 2^4 = 16.
        EXPECT_FLOAT_EQ(scale.getNoteFrequency(note + 48.0f), scale.getNoteFrequency(note) * 16.0f) << note;
        EXPECT_FLOAT_EQ(scale.getNoteFrequency(note - 48.0f), scale.getNoteFrequency(note) / 16.0f) << note;
    }
    // Far notes are computed directly, not one period at a time.
    EXPECT_TRUE(std::isinf(scale.getNoteFrequency(1e9f)));
    EXPECT_EQ(scale.getNoteFrequency(-1e9f), 0.0f);
    // NaN gets a usable pitch, the base frequency, so it does not spread into the caller's sums.
    EXPECT_EQ(scale.getNoteFrequency(std::numeric_limits<float>::quiet_NaN()), 440.0f);
    EXPECT_EQ(scale.getNoteFrequencyByte(200), scale.getNoteFrequency(200.0f));
    EXPECT_EQ(scale.getNoteFrequencyByte(69), 440.0f);
}

TEST(TuningScale, MapsFrequenciesBackToNotes)
{
    const TuningScale scale;
    EXPECT_FLOAT_EQ(scale.getNoteFromFrequency(440.0f), 69.0f);
    // The result is -512, not the note of about -208 that an equal-tempered logarithm would give
    // for so low a frequency.
    EXPECT_FLOAT_EQ(scale.getNoteFromFrequency(0.00005f), -512.0f);
    // The notes lie inside the table as well as below and above it, so the way back has to undo
    // the folding too. The tolerance is a tenth of a cent.
    for (const float note : { -30.0f, 0.0f, 12.5f, 60.25f, 126.0f, 140.0f, 200.0f })
        EXPECT_NEAR(scale.getNoteFromFrequency(scale.getNoteFrequency(note)), note, 0.001f) << note;
    EXPECT_TRUE(std::isinf(scale.getNoteFromFrequency(std::numeric_limits<float>::infinity())));
    EXPECT_FALSE(std::isnan(scale.getNoteFromFrequency(std::numeric_limits<float>::quiet_NaN())));
}

TEST(TuningScale, IntervalRatiosFollowTheScale)
{
    const TuningScale scale;
    EXPECT_EQ(scale.getIntervalRatio(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(scale.getIntervalRatio(12.0f), 2.0f);
    EXPECT_FLOAT_EQ(scale.getIntervalRatio(-12.0f), 0.5f);
    EXPECT_NEAR(scale.getIntervalRatio(7.0f), std::exp2(7.0f / 12.0f), 1e-5f);
}

TEST(TuningScale, TransposesByARatioIntoNoteAndCents)
{
    const TuningScale scale;
    int note = 60;
    float centsOffset = 0.0f;
    // The ratio is 7.5 equal steps: seven whole ones take 60 to 67 and the half is left as cents.
    // The tolerance of one cent leaves room for linear interpolation, which would put the half at
    // about 49.3.
    scale.transposeByRatio(note, centsOffset, std::exp2(7.5f / 12.0f));
    EXPECT_EQ(note, 67);
    EXPECT_NEAR(centsOffset, 50.0f, 1.0f);
}

TEST(TuningScale, TableIsLimitedToTheAudibleRange)
{
    TuningScale scale;
    scale.setBaseFrequency(10000.0f);
    // With 10000 Hz on note 69, note 127 would come to about 285000 Hz, so the table holds the
    // maximum there.
    EXPECT_EQ(scale.getTableFrequency(127), TuningScale::kMaxFrequency);
    EXPECT_FLOAT_EQ(scale.getTableFrequency(69), 10000.0f);
    // A negative frequency is ignored and the one set before stays.
    scale.setBaseFrequency(-5.0f);
    EXPECT_FLOAT_EQ(scale.getBaseFrequency(), 10000.0f);
    scale.setBase(60, 261.0f);
    EXPECT_FLOAT_EQ(scale.getNoteFrequency(60.0f), 261.0f);
}

TEST(TuningScale, LoadsAScalaFileWithCommentsCentsAndRatios)
{
    TempDir dir;
    const auto path = dir.write("sub/five.scl", kFiveStepScale);
    TuningScale scale;
    ASSERT_TRUE(scale.loadScaleFile(path.string()));
    // The name is the file name alone, without its folder.
    EXPECT_EQ(scale.getName(), "five.scl");
    EXPECT_EQ(scale.getDescription(), "Five steps");
    // Ratios keep the order of the file: 1.25 comes after the larger ratio of 700 cents and is not
    // sorted down. The last one, 2.0, is the period.
    const std::vector<float> expected = { 1.0f, cents(200.0f), 1.5f, cents(700.0f), 1.25f, 2.0f };
    ASSERT_EQ(scale.getRatios().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(scale.getRatios()[i], expected[i]) << i;
    EXPECT_EQ(scale.getStepsPerPeriod(), 5);
    EXPECT_EQ(scale.getBaseNote(), 69);
    EXPECT_FLOAT_EQ(scale.getNoteFrequency(69.0f), 440.0f);
    // Steps count from the base note 69: two steps up is ratio 1.5, which gives 660, and five
    // steps up is the whole period, which gives 880.
    EXPECT_FLOAT_EQ(scale.getNoteFrequency(71.0f), 660.0f);
    EXPECT_FLOAT_EQ(scale.getNoteFrequency(74.0f), 880.0f);
}

TEST(TuningScaleSanitized, RefusesMalformedScalaTextAndKeepsTheScale)
{
    // Joined as they are, these two parts make a valid five-step scale, so each case that uses
    // them fails for its own change alone.
    const std::string head = "desc\n5\n";
    const std::string good = "200.0\n3/2\n700.\n5/4\n2/1\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        { "a sixth pitch", head + good + "3/1\n" },
        { "a zero numerator", head + "200.0\n0/3\n700.\n5/4\n2/1\n" },
        { "a zero denominator", head + "200.0\n3/0\n700.\n5/4\n2/1\n" },
        { "an empty line after the description", "desc\n\n5\n" + good },
        { "an empty pitch line", head + "200.0\n\n700.\n5/4\n2/1\n" },
        { "too few pitches", head + "200.0\n3/2\n" },
        { "a negative count", "desc\n-5\n" + good },
        { "a count of zero and nothing after", "desc\n0\n" },
        { "text for a count", "desc\nfive\n" + good },
        { "a pitch that is no number", head + "200.0\nabc\n700.\n5/4\n2/1\n" },
        { "a period of one", "desc\n2\n3/2\n1/1\n" },
        { "a period below one", "desc\n1\n1/2\n" },
        { "no description", "! only a comment\n" },
    };
    for (const auto& c : cases) {
        // A new scale for each case keeps one wrongly accepted text from upsetting the cases after
        // it.
        TuningScale scale;
        EXPECT_FALSE(scale.loadScaleText(c.text, "bad.scl")) << c.what;
        EXPECT_EQ(scale.getName(), "Equal Temperament") << c.what;
        EXPECT_EQ(scale.getRatios().size(), 13u) << c.what;
        EXPECT_FLOAT_EQ(scale.getNoteFrequency(60.0f), 261.6256f) << c.what;
    }
    TuningScale scale;
    EXPECT_FALSE(scale.loadScaleFile("/nonexistent/folder/none.scl"));
}

TEST(TuningScale, ReadsScalaEdgeFormsAsTheirFirstToken)
{
    struct Case {
        const char* what;
        std::string text;
        float secondRatio;
    };
    // Only the first token of a pitch line decides its kind: the period in "just." does not turn
    // 3/2 into cents. A number with neither slash nor period is a whole ratio, so "3" is 3/1. A
    // count of 0 is passed over and the next line is read as the count, while a 0 with nothing
    // after it is refused.
    const Case cases[] = {
        { "a ratio with a remark holding a period", "d\n2\n3/2 fifth, just.\n2/1\n", 1.5f },
        { "cents with a remark", "d\n2\n  701.955 fifth\n2/1\n", cents(701.955f) },
        { "an integer ratio", "d\n2\n3\n4\n", 3.0f },
        { "a zero count read again", "d\n0\n2\n3/2\n2\n", 1.5f },
        { "carriage returns", "d\r\n2\r\n3/2\r\n2/1\r\n", 1.5f },
        { "no final line feed", "d\n2\n3/2\n2/1", 1.5f },
        { "comments between pitches", "d\n2\n3/2\n! note\n2/1\n", 1.5f },
    };
    for (const auto& c : cases) {
        TuningScale scale;
        ASSERT_TRUE(scale.loadScaleText(c.text, "x.scl")) << c.what;
        ASSERT_GE(scale.getRatios().size(), 2u) << c.what;
        EXPECT_FLOAT_EQ(scale.getRatios()[1], c.secondRatio) << c.what;
    }
}

TEST(TuningScale, DescriptionKeepsItsCarriageReturn)
{
    TuningScale scale;
    // An empty line before the description is skipped, and the description ends at the line feed
    // alone, so the carriage return stays in it.
    ASSERT_TRUE(scale.loadScaleText("\nMy scale\r\n1\n2/1\n", "x.scl"));
    EXPECT_EQ(scale.getDescription(), "My scale\r");
}

TEST(TuningScale, StateRoundTripsAndRefusesBadTunings)
{
    TuningScale source;
    ASSERT_TRUE(source.loadScaleText("Five steps\n5\n200.0\n3/2\n700.\n5/4\n2/1\n", "five.scl"));
    // A base other than the default 69 and 440 shows that both parts are stored.
    source.setBase(60, 256.0f);
    picojson::value state;
    source.getState(state);

    TuningScale copy;
    ASSERT_TRUE(copy.setState(state));
    EXPECT_EQ(copy.getName(), "five.scl");
    EXPECT_EQ(copy.getBaseNote(), 60);
    EXPECT_FLOAT_EQ(copy.getBaseFrequency(), 256.0f);
    EXPECT_EQ(copy.getRatios(), source.getRatios());
    // Comparing the whole table shows that setState also rebuilds the frequencies, not just the
    // fields they come from.
    for (int note = 0; note < TuningScale::kNumNotes; ++note)
        EXPECT_EQ(copy.getTableFrequency(note), source.getTableFrequency(note)) << note;

    // The objects also carry a new name, so a setState that stored members before checking them
    // all would leave "changed" behind. Among the causes are integers in place of floating-point
    // ratios, a period of 1.0 and a base note too large for 32 bits.
    const char* const refused[] = {
        R"({"name":"changed","tunings":[1.0,2.0]})",
        R"({"name":"changed","tunings":[1,2,3]})",
        R"({"name":"changed","tunings":[1.0,1.5,1.0]})",
        R"({"name":"changed","tunings":"1.0 2.0"})",
        R"({"name":"changed","baseFrequency":-3.0})",
        R"({"name":"changed","baseNote":99999999999})",
        R"([1.0,2.0])",
    };
    for (const char* text : refused) {
        picojson::value value;
        // The text itself must parse, so that the refusal below comes from the scale.
        ASSERT_TRUE(picojson::parse(value, text).empty()) << text;
        EXPECT_FALSE(copy.setState(value)) << text;
        EXPECT_EQ(copy.getName(), "five.scl") << text;
        EXPECT_EQ(copy.getRatios(), source.getRatios()) << text;
        EXPECT_EQ(copy.getBaseNote(), 60) << text;
    }
}

TEST(TuningScale, DefaultInstanceIsSharedAndEqualTempered)
{
    // Built when the program loaded: no caller's first use (a first note) allocates it.
    Felu::Test::CountingAllocator::Scope scope;
    const TuningScale& first = TuningScale::getDefault();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(&first, &TuningScale::getDefault());
    EXPECT_EQ(first.getNoteFrequency(69.0f), 440.0f);
}

TEST(TuningScale, NoteLookupsDoNotAllocate)
{
    // Built before the scope opens, because the scale's own construction may allocate.
    const TuningScale scale;
    Felu::Test::CountingAllocator::Scope scope;
    float sum = 0.0f;
    // The sweep runs below and above the table, and the frequencies start at -2000, so negative
    // ones are looked up as well.
    for (float note = -200.0f; note < 400.0f; note += 0.37f)
        sum += scale.getNoteFrequency(note) + scale.getNoteFromFrequency(note * 10.0f);
    sum += scale.getNoteFrequencyByte(250) + scale.getIntervalRatio(7.0f);
    EXPECT_EQ(scope.allocations(), 0u);
    // One NaN among the results would carry through to the sum.
    EXPECT_FALSE(std::isnan(sum));
}
