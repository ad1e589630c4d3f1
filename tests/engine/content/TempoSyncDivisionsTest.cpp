/*
 * Checks the tempo-sync divisions, which turn a control value from 0 to 1 into a note length, rate
 * or label. Rows of factor, enabled flag and label are parsed by ProjectTempoSyncDivisionsManagers
 * into a list of all divisions, a list of enabled ones and a label table. A lookup picks an entry
 * of a list by value, then works from its factor in cycles per beat or the stored reciprocal,
 * while labels come from the table that a TempoSyncView points to. The tests cover the built-in
 * table first, then hand-written project rows, and last the single list class with its editing and
 * JSON forms.
 */
#include "engine/content/TempoSyncDivisions.h"

#include "framework/state/StateJsonWriter.h"
#include "framework/state/ZlibCodec.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Ordered by ascending factor, which means from the longest note to the shortest. OFF comes last
// because its marker is larger than any real factor here.
const std::vector<std::string> kAllLabels = {
    "8", "7 3/4", "7 2/3", "7 1/2", "7 1/3", "7 1/4", "7", "6 3/4", "6 2/3", "6 1/2", "6 1/3", "6 1/4",
    "6", "5 3/4", "5 2/3", "5 1/2", "5 1/3", "5 1/4", "5", "4 3/4", "4 2/3", "4 1/2", "4 1/3", "4 1/4",
    "4", "3 3/4", "3 2/3", "3 1/2", "3 1/3", "3 1/4", "3", "2 3/4", "2 2/3", "2 1/2", "2 1/3", "2 1/4",
    "2", "1 3/4", "1 2/3", "1 1/2", "1 1/3", "1 1/4", "1", "31/32", "23/24", "15/16", "11/12", "29/32",
    "7/8", "27/32", "10/12", "13/16", "19/24", "25/32", "3/4", "23/32", "17/24", "11/16", "2/3", "21/32",
    "5/8", "19/32", "7/12", "9/16", "13/24", "17/32", "1/2", "15/32", "11/24", "7/16", "5/12", "13/32",
    "3/8", "11/32", "1/3", "5/16", "7/24", "9/32", "1/4", "7/32", "5/24", "1/5", "3/16", "1/6",
    "5/32", "1/8", "3/32", "1/12", "1/16", "1/24", "1/32", "1/48", "1/64", "1/96", "1/128", "OFF",
};

// An expected entry of the enabled list; the factor is compared exactly, not within a tolerance.
struct EnabledRow {
    const char* label;
    float factor;
};

// A factor is one divided by the length in beats: "3 1/2" gives 1 / 3.5 = 0.2857143. The row order
// is also the index order that the value lookups depend on.
const std::vector<EnabledRow> kEnabledRows = {
    { "8", 0.125f },        { "6", 0.16666667f },  { "5", 0.2f },          { "4", 0.25f },
    { "3 1/2", 0.2857143f }, { "3", 0.33333334f },  { "2 1/2", 0.40000001f }, { "2", 0.5f },
    { "1 3/4", 0.5714286f }, { "1 2/3", 0.60000002f }, { "1 1/2", 0.66666669f }, { "1 1/3", 0.75f },
    { "1 1/4", 0.80000001f }, { "1", 1.0f },        { "3/4", 1.33333337f },  { "2/3", 1.5f },
    { "1/2", 2.0f },         { "1/3", 3.0f },       { "1/4", 4.0f },         { "1/5", 5.0f },
    { "1/6", 6.0f },         { "1/8", 8.0f },       { "1/12", 12.0f },       { "1/16", 16.0f },
    { "1/24", 24.0f },       { "1/32", 32.0f },
};

constexpr float kTempo = 120.0f;
// Duration lookups take the reciprocal of the tempo, rate lookups the tempo itself.
constexpr float kTempoReciprocal = 1.0f / kTempo;

// Starts each test with the built-in table loaded through setState, the same way project text is
// loaded.
class DefaultDivisions : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on lists that
    // failed to load.
    void SetUp() override { ASSERT_TRUE(divisions.setState(std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText()))); }

    // The view only points to the label table, so it must not outlive the fixture's divisions.
    TempoSyncView view(bool flipTimes = false, bool flipDelays = false) const
    {
        return TempoSyncView { flipTimes, flipDelays, &divisions.getLabels() };
    }
    const TempoSyncDivisionsManager& enabled() const { return divisions.getEnabledDivisions(); }

    ProjectTempoSyncDivisionsManagers divisions;
};

// Resolves each entry's label from its factor, in list order, so comparing the result checks
// sorting and labels at once.
std::vector<std::string> labelsOf(const TempoSyncDivisionsManager& list, const TempoSyncView& view)
{
    std::vector<std::string> labels;
    for (const auto& entry : list.entries())
        labels.push_back(TempoSyncDivisionsManager::getLabelForFactor(entry.factor, view));
    return labels;
}

// The tolerance scales with the expected value: 64 allows 0.000064, 0.015625 only about
// 0.000000016. An expected 0 would demand an exact match.
void expectRelative(float actual, float expected, const std::string& what)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-6f) << what;
}

} // namespace

TEST(TempoSyncDivisionsText, BuiltInTextIsTheCompactDefaultTable)
{
    const auto text = ProjectTempoSyncDivisionsManagers::defaultDivisionsText();
    // Pins the exact length, so a change to any row that alters the text size is noticed even if
    // the samples below still match.
    EXPECT_EQ(text.size(), 2343u);
    EXPECT_EQ(text.substr(0, 19), "[[0.125,true,\"8\"],[");
    EXPECT_NE(text.find("[0.12903225,false,\"7 3/4\"]"), std::string_view::npos);
    EXPECT_NE(text.find("[0.16,false,\"6 1/4\"]"), std::string_view::npos);
    // Whole factors keep a decimal point, so picojson reads them as doubles; a bare 1 would be
    // read as an int64.
    EXPECT_NE(text.find("[1.0,true,\"1\"]"), std::string_view::npos);
    EXPECT_NE(text.find("[1.33333337,true,\"3/4\"]"), std::string_view::npos);
    EXPECT_NE(text.find("[4.0,true,\"1/4\"]"), std::string_view::npos);
    const std::string tail = "[32.0,true,\"1/32\"],[48.0,false,\"1/48\"],[64.0,false,\"1/64\"],[96.0,false,\"1/96\"],"
                             "[128.0,false,\"1/128\"],[99999999999999.0,false,\"OFF\"]]";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Confirms that no spaces follow the commas.
    EXPECT_EQ(text.find(", "), std::string_view::npos);
}

TEST_F(DefaultDivisions, FillBothListsAndEveryLabelInAscendingOrder)
{
    // The full list and the label table hold 96 rows with OFF among them; 26 rows are enabled.
    // Disabled rows keep their labels, so a factor can be named even when it cannot be chosen.
    EXPECT_EQ(divisions.getAllDivisions().size(), 96u);
    EXPECT_EQ(enabled().size(), 26u);
    EXPECT_EQ(divisions.getLabels().size(), 96u);
    EXPECT_EQ(labelsOf(divisions.getAllDivisions(), view()), kAllLabels);

    // Stops before the loop, which indexes both lists by the same position.
    ASSERT_EQ(enabled().size(), kEnabledRows.size());
    for (std::size_t i = 0; i < kEnabledRows.size(); ++i) {
        EXPECT_EQ(enabled().entries()[i].factor, kEnabledRows[i].factor) << kEnabledRows[i].label;
        EXPECT_EQ(TempoSyncDivisionsManager::getLabelForFactor(enabled().entries()[i].factor, view()),
                  kEnabledRows[i].label);
        // The reciprocal is stored as the single-precision quotient, so exact equality is
        // expected.
        EXPECT_EQ(enabled().entries()[i].reciprocal, 1.0f / kEnabledRows[i].factor) << kEnabledRows[i].label;
    }
    const auto& all = divisions.getAllDivisions().entries();
    EXPECT_EQ(all.back().factor, TempoSyncDivisionsManager::kOffMarker);
    // OFF stores 0 instead of the tiny true reciprocal, which makes its duration and beats come
    // out as exactly 0.
    EXPECT_EQ(all.back().reciprocal, 0.0f);
}

TEST_F(DefaultDivisions, ValueChoosesTheDivisionWithHalvesRoundedToEven)
{
    struct Case {
        bool flipTimes;
        float value;
        const char* label;
    };
    // With 26 entries, value 0.5 falls on position 0.5 * 25 = 12.5, and rounding half to even
    // gives 12, "1 1/4". Rounding up would give 13, "1". Without flipTimes the position is (1 -
    // value) * 25, so value 0 picks the last entry, "1/32". The reversal must come before
    // rounding: reversing the rounded 12 would give 13.
    const Case cases[] = {
        { false, 0.0f, "1/32" }, { false, 1.0f, "8" }, { false, 0.5f, "1 1/4" },
        { true, 0.0f, "8" },     { true, 1.0f, "1/32" }, { true, 0.5f, "1 1/4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(enabled().getLabelForValue(view(c.flipTimes), c.value), c.label)
            << "flip " << c.flipTimes << " value " << c.value;
}

TEST_F(DefaultDivisions, RateDurationAndBeatsFollowTheTempo)
{
    struct Case {
        const char* label;
        float hz;
        float seconds;
        float beats;
    };
    // At 120 beats per minute a beat lasts 0.5 s. For "8" the factor 0.125 gives 120 / 60 * 0.125
    // = 0.25 Hz, 0.5 * 8 = 4 s and 8 beats.
    const Case cases[] = { { "1", 2.0f, 0.5f, 1.0f }, { "8", 0.25f, 4.0f, 8.0f }, { "1/4", 8.0f, 0.125f, 0.25f } };
    for (const auto& c : cases) {
        // Goes from label to value first, so the three lookups below are reached the way a control
        // would reach them.
        const float value = enabled().getValueForLabel(view(), c.label);
        expectRelative(enabled().getRateForValue(view(), kTempo, value), c.hz, c.label);
        expectRelative(enabled().getDurationForValue(view(), kTempoReciprocal, value), c.seconds, c.label);
        expectRelative(enabled().getBeatsForValue(view(), value), c.beats, c.label);
    }
}

TEST_F(DefaultDivisions, FlipDelaysReversesOnlyTheDuration)
{
    const auto flipped = view(false, true);
    // Value 0 normally picks "1/32"; with flipDelays the duration lookup picks the other end, "8",
    // which lasts 4 s. The rate, label and beats still follow "1/32", giving 2 * 32 = 64 Hz.
    expectRelative(enabled().getDurationForValue(flipped, kTempoReciprocal, 0.0f), 4.0f, "duration of 8");
    expectRelative(enabled().getRateForValue(flipped, kTempo, 0.0f), 64.0f, "rate of 1/32");
    EXPECT_EQ(enabled().getLabelForValue(flipped, 0.0f), "1/32");
    expectRelative(enabled().getBeatsForValue(flipped, 0.0f), 1.0f / 32.0f, "beats of 1/32");

    // Both flags set cancel out for durations only.
    const auto both = view(true, true);
    // The two reversals bring the duration back to "1/32", 0.5 / 32 = 0.015625 s, while the label
    // obeys flipTimes alone and reads "8".
    expectRelative(enabled().getDurationForValue(both, kTempoReciprocal, 0.0f), 0.015625f, "duration of 1/32");
    EXPECT_EQ(enabled().getLabelForValue(both, 0.0f), "8");
}

TEST_F(DefaultDivisions, ValueForLabelIsTheInverseOfTheLabelLookup)
{
    struct Case {
        const char* label;
        float value;
    };
    // Entry i of 26 has the value 1 - i / 25: "2" is entry 7, giving 0.72, and "1" is entry 13,
    // giving 0.48.
    const Case cases[] = { { "1/32", 0.0f }, { "8", 1.0f }, { "2", 0.72f }, { "1", 1.0f - 13.0f / 25.0f } };
    for (const auto& c : cases) {
        const float value = enabled().getValueForLabel(view(), c.label);
        EXPECT_FLOAT_EQ(value, c.value) << c.label;
        EXPECT_EQ(enabled().getLabelForValue(view(), value), c.label);
    }
    // A label that is not in the enabled list answers 0. That is also the value of "1/32", so a
    // caller cannot take 0 as a sign of failure.
    EXPECT_EQ(enabled().getValueForLabel(view(), "7 3/4"), 0.0f); // a disabled division
    EXPECT_EQ(enabled().getValueForLabel(view(), "nonsense"), 0.0f);

    // Every enabled row must survive the trip to a value and back when flipped, so rounding may
    // not shift any of them to a neighbour.
    for (const auto& row : kEnabledRows) {
        const float value = enabled().getValueForLabel(view(true), row.label);
        EXPECT_EQ(enabled().getLabelForValue(view(true), value), row.label) << "flipped";
    }
}

TEST_F(DefaultDivisions, ValuesOutsideTheRangeAreClampedToTheList)
{
    struct Case {
        float value;
        const char* label;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Infinities end at the nearer end of the list and NaN behaves like 0. The limit has to be
    // applied before a position becomes an index, because converting NaN or an out-of-range float
    // to an integer is undefined in C++.
    const Case cases[] = {
        { -1.0f, "1/32" }, { -1e30f, "1/32" }, { -inf, "1/32" }, { nan, "1/32" },
        { 2.0f, "8" },     { 1e30f, "8" },     { inf, "8" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enabled().getLabelForValue(view(), c.value), c.label) << c.value;
        EXPECT_TRUE(std::isfinite(enabled().getRateForValue(view(), kTempo, c.value))) << c.value;
        EXPECT_TRUE(std::isfinite(enabled().getDurationForValue(view(), kTempoReciprocal, c.value))) << c.value;
    }
}

TEST_F(DefaultDivisions, StateWritesTheDefaultRowsBack)
{
    picojson::value state;
    divisions.getState(state);
    picojson::value expected;
    // picojson::parse returns an error text, so an empty result means success.
    ASSERT_TRUE(picojson::parse(expected, std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText())).empty());

    ASSERT_TRUE(state.is<picojson::array>());
    const auto& rows = state.get<picojson::array>();
    const auto& expectedRows = expected.get<picojson::array>();
    // All rows are written, disabled ones and OFF included, in the order of the built-in text.
    ASSERT_EQ(rows.size(), 96u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i].get<picojson::array>();
        const auto& want = expectedRows[i].get<picojson::array>();
        ASSERT_EQ(row.size(), 3u);
        // Accepts a factor parsed as either int64 or double, as picojson keeps the two apart.
        double wantFactor = want[0].is<std::int64_t>() ? double(want[0].get<std::int64_t>()) : want[0].get<double>();
        // Compared as floats because the lists store floats: OFF is 99999999999999 in the text but
        // comes back as 100000000376832, so the doubles would differ.
        EXPECT_EQ(static_cast<float>(row[0].get<double>()), static_cast<float>(wantFactor)) << i;
        EXPECT_EQ(row[1].get<bool>(), want[1].get<bool>()) << i;
        EXPECT_EQ(row[2].get<std::string>(), want[2].get<std::string>()) << i;
    }
}

TEST_F(DefaultDivisions, OwnListWithOffAddedEndsWithOff)
{
    // A copy is edited here; the project's own enabled list must stay at 26 entries.
    TempoSyncDivisionsManager own(enabled());
    own.addDivision(TempoSyncDivisionsManager::kOffMarker);
    ASSERT_EQ(own.size(), 27u);
    EXPECT_EQ(own.entries().back().factor, TempoSyncDivisionsManager::kOffMarker);
    EXPECT_EQ(TempoSyncDivisionsManager::getLabelForFactor(own.entries().back().factor, view()), "OFF");
    EXPECT_EQ(enabled().size(), 26u);
}

TEST_F(DefaultDivisions, LookupsOnTheAudioThreadAllocateNothing)
{
    // The view is made before counting starts, so only the lookups themselves are measured.
    const auto v = view();
    float sum = 0.0f;
    Felu::Test::CountingAllocator::Scope scope;
    for (int i = 0; i <= 100; ++i) {
        const float value = static_cast<float>(i) / 100.0f;
        sum += enabled().getRateForValue(v, kTempo, value);
        sum += enabled().getDurationForValue(v, kTempoReciprocal, value);
        sum += enabled().getBeatsForValue(v, value);
        // The value is used as a factor here, which tries labels that exist, such as the one for
        // 0.25, as well as factors without a row, such as 0.0. Neither may allocate.
        sum += static_cast<float>(TempoSyncDivisionsManager::getLabelForFactor(value, v).size());
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // Using the sum also keeps the lookups from being dropped as unused work.
    EXPECT_GT(sum, 0.0f);
}

TEST(ProjectTempoSyncDivisions, RowsComeOutSortedWithDuplicatesAndOffLast)
{
    ProjectTempoSyncDivisionsManagers divisions;
    // The rows are out of order, and factor 2 appears twice, once as 2.0 and once as the integer
    // 2.
    ASSERT_TRUE(divisions.setState(std::string(
        R"([[99999999999999.0,true,"OFF"],[2.0,true,"half"],[0.5,true,"two"],[2,true,"again"],[1.0,false,"one"]])")));
    const TempoSyncView view { false, false, &divisions.getLabels() };

    std::vector<float> factors;
    for (const auto& entry : divisions.getAllDivisions().entries())
        factors.push_back(entry.factor);
    // Sorting keeps both entries of factor 2, and the disabled 1.0 appears only in this full list.
    EXPECT_EQ(factors, (std::vector<float> { 0.5f, 1.0f, 2.0f, 2.0f, TempoSyncDivisionsManager::kOffMarker }));

    const auto& enabled = divisions.getEnabledDivisions();
    ASSERT_EQ(enabled.size(), 4u);
    EXPECT_EQ(enabled.entries().back().factor, TempoSyncDivisionsManager::kOffMarker);
    // Labels are keyed by factor, so the later row "again" replaces "half" for both entries.
    EXPECT_EQ(TempoSyncDivisionsManager::getLabelForFactor(2.0f, view), "again");
    // With OFF enabled it is the last entry, so the unflipped value 0 now means OFF, with no
    // duration and no beats.
    EXPECT_EQ(enabled.getLabelForValue(view, 0.0f), "OFF");
    EXPECT_EQ(enabled.getDurationForValue(view, kTempoReciprocal, 0.0f), 0.0f);
    EXPECT_EQ(enabled.getBeatsForValue(view, 0.0f), 0.0f);
}

TEST(ProjectTempoSyncDivisions, EmptyArrayEmptiesAndBadTextKeepsTheLists)
{
    ProjectTempoSyncDivisionsManagers divisions;
    ASSERT_TRUE(divisions.setState(std::string(R"([[1.0,true,"1"],[2.0,false,"1/2"]])")));

    struct Case {
        const char* text;
        bool accepted;
        std::size_t all;
    };
    // The cases run in order on one object. The refused texts must leave the two starting rows in
    // place; "[]" is a valid empty table and has to come last, since it clears them.
    const Case cases[] = {
        { "[[1.0,true,\"1\"", false, 2 },
        { "{\"a\":1}", false, 2 },
        { "", false, 2 },
        { "[]", true, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(divisions.setState(std::string(c.text)), c.accepted) << c.text;
        EXPECT_EQ(divisions.getAllDivisions().size(), c.all) << c.text;
    }
    EXPECT_EQ(divisions.getEnabledDivisions().size(), 0u);
    // Emptying the lists does not clear the label table.
    EXPECT_EQ(divisions.getLabels().size(), 2u);
}

TEST(ProjectTempoSyncDivisions, ReloadDropsAMissingFactorButKeepsItsLabel)
{
    ProjectTempoSyncDivisionsManagers divisions;
    ASSERT_TRUE(divisions.setState(std::string(R"([[1.0,true,"1"],[2.0,true,"1/2"]])")));
    // A reload replaces the lists but only adds to or overwrites the labels: factor 2 leaves both
    // lists yet is still named "1/2", while factor 1 gets its new name "one".
    ASSERT_TRUE(divisions.setState(std::string(R"([[1.0,true,"one"]])")));
    EXPECT_FALSE(divisions.getAllDivisions().hasFactor(2.0f));
    EXPECT_FALSE(divisions.getEnabledDivisions().hasFactor(2.0f));
    const TempoSyncView view { false, false, &divisions.getLabels() };
    EXPECT_EQ(TempoSyncDivisionsManager::getLabelForFactor(2.0f, view), "1/2");
    EXPECT_EQ(TempoSyncDivisionsManager::getLabelForFactor(1.0f, view), "one");
}

TEST(ProjectTempoSyncDivisions, MalformedRowsAreSkipped)
{
    ProjectTempoSyncDivisionsManagers divisions;
    // A row needs exactly a number, a boolean and a string. Wrong types, a short row, a bare
    // string and a row with a fourth member are skipped without failing the load. 1e300 is above
    // the float range but the row is well formed, so it is kept as a disabled division.
    const std::string text = R"([[1.0,"yes","x"],[true,true,"x"],[2.0],"abc",[3.0,true,4],[4.0,true,"kept"],)"
                             R"([5.0,true,"four",1],[1e300,false,"huge"]])";
    ASSERT_TRUE(divisions.setState(text));
    ASSERT_EQ(divisions.getEnabledDivisions().size(), 1u);
    EXPECT_EQ(divisions.getEnabledDivisions().entries()[0].factor, 4.0f);
    // Factor 4 and the huge one remain; only the first is enabled.
    EXPECT_EQ(divisions.getAllDivisions().size(), 2u);
    picojson::value state;
    divisions.getState(state); // a clamped huge factor still writes as a JSON number
    EXPECT_EQ(state.get<picojson::array>().size(), 2u);
}

TEST(ProjectTempoSyncDivisions, CompressedTextIsInflatedFirst)
{
    const auto packed = Vudarar::ZlibCodec::deflateFast(R"([[1.0,true,"1"]])");
    ASSERT_TRUE(packed.has_value());
    ProjectTempoSyncDivisionsManagers divisions;
    // The same setState call takes plain and compressed text, so the caller need not know which it
    // holds.
    ASSERT_TRUE(divisions.setState(*packed));
    EXPECT_EQ(divisions.getEnabledDivisions().size(), 1u);
}

TEST(TempoSyncDivisionsManager, ModuleStateListReadsNonNumbersAsOff)
{
    picojson::value state;
    // The text mixes a real, a string and an integer, each of which must yield one entry. Array
    // order is kept, so the OFF made from "x" stays second instead of moving to the end.
    ASSERT_TRUE(picojson::parse(state, R"([0.25, "x", 4.0, 8])").empty());
    TempoSyncDivisionsManager list;
    ASSERT_TRUE(list.fromJson(state));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.entries()[0].factor, 0.25f);
    EXPECT_EQ(list.entries()[1].factor, TempoSyncDivisionsManager::kOffMarker);
    EXPECT_EQ(list.entries()[1].reciprocal, 0.0f);
    EXPECT_EQ(list.entries()[2].factor, 4.0f);
    EXPECT_EQ(list.entries()[3].factor, 8.0f);
    EXPECT_TRUE(state.get<picojson::array>()[3].is<std::int64_t>()); // the reader did not rewrite the value

    // A value that is no array is refused and the four entries stay.
    EXPECT_FALSE(list.fromJson(picojson::value("abc")));
    EXPECT_EQ(list.size(), 4u);
}

TEST(TempoSyncDivisionsManager, OffIsWrittenAsItsFloatValueAndReadsBackAsOff)
{
    TempoSyncDivisionsManager list;
    // OFF is added first but sorts after 0.5, so it is expected at index 1 below.
    list.addDivision(TempoSyncDivisionsManager::kOffMarker);
    list.addDivision(0.5f);
    picojson::value json;
    list.toJson(json);
    const auto& array = json.get<picojson::array>();
    ASSERT_EQ(array.size(), 2u);
    // Floats of this size are 8388608 apart, and 100000000376832 is the one nearest to
    // 99999999999999.
    EXPECT_EQ(array[1].get<double>(), 100000000376832.0);

    const std::string text = Vudarar::StateJsonWriter::toText(json);
    // The digits must be written in full, so that reading them gives the same float, which is then
    // recognised as OFF with reciprocal 0.
    EXPECT_NE(text.find("100000000376832"), std::string::npos);
    picojson::value parsed;
    ASSERT_TRUE(picojson::parse(parsed, text).empty());
    TempoSyncDivisionsManager back;
    ASSERT_TRUE(back.fromJson(parsed));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.entries()[1].factor, TempoSyncDivisionsManager::kOffMarker);
    EXPECT_EQ(back.entries()[1].reciprocal, 0.0f);
}

TEST(TempoSyncDivisionsManager, EditsKeepTheListSortedAndIgnoreBadIndexes)
{
    TempoSyncDivisionsManager list;
    // Added out of order with a duplicate; the list becomes 1, 1, 2, 4.
    for (float factor : { 4.0f, 1.0f, 2.0f, 1.0f })
        list.addDivision(factor);
    // Index 4 is one past the end, and -1 converted to size_t is the largest index there is. Both
    // must leave the list alone.
    list.removeAt(4);
    list.removeAt(static_cast<std::size_t>(-1));
    EXPECT_EQ(list.size(), 4u);
    // Removes every entry with this factor, so both ones go and 2, 4 remain.
    list.removeFactor(1.0f);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.entries()[0].factor, 2.0f);
    list.removeAt(0);
    EXPECT_EQ(list.entries()[0].factor, 4.0f);

    TempoSyncDivision found;
    EXPECT_TRUE(list.findDivision(4.0f, found));
    EXPECT_EQ(found.reciprocal, 0.25f);
    EXPECT_FALSE(list.findDivision(3.0f, found));
    // OFF is found although the list holds only factor 4, so a true result does not prove that OFF
    // is an entry.
    EXPECT_TRUE(list.findDivision(TempoSyncDivisionsManager::kOffMarker, found));
    EXPECT_EQ(found.reciprocal, 0.0f);
    // The decimal literal narrows to the same float as the marker and so also counts as OFF.
    EXPECT_TRUE(TempoSyncDivision::forFactor(static_cast<float>(99999999999999.0)).reciprocal == 0.0f);

    TempoSyncDivision raw { 3.0f, 7.0f };
    // The odd reciprocal 7 shows that addEntry does not work it out again from the factor, which
    // would give 1/3.
    list.addEntry(raw);
    EXPECT_EQ(list.entries()[0].reciprocal, 7.0f); // added unchanged
}

TEST(TempoSyncDivisionsManager, EmptyListsAndTablesAnswerNeutralValues)
{
    TempoSyncLabelTable labels { { 1.0f, "1" } };
    const TempoSyncView withLabels { false, false, &labels };
    // With no entries there is no last index to scale by, so the numeric lookups answer 0 and the
    // label lookup an empty text.
    TempoSyncDivisionsManager empty;
    EXPECT_EQ(empty.getRateForValue(withLabels, kTempo, 0.5f), 0.0f);
    EXPECT_EQ(empty.getDurationForValue(withLabels, kTempoReciprocal, 0.5f), 0.0f);
    EXPECT_EQ(empty.getBeatsForValue(withLabels, 0.5f), 0.0f);
    EXPECT_EQ(empty.getLabelForValue(withLabels, 0.5f), "");
    EXPECT_EQ(empty.getValueForLabel(withLabels, "1"), 0.0f);

    TempoSyncDivisionsManager one;
    one.addDivision(1.0f);
    // A single entry would make the scale index / (count - 1) divide by zero. It is expected to
    // act as the first entry: 1 unflipped, 0 flipped.
    EXPECT_EQ(one.getValueForLabel(withLabels, "1"), 1.0f);
    EXPECT_EQ(one.getValueForLabel(TempoSyncView { true, false, &labels }, "1"), 0.0f);
    // With one entry any value selects it.
    EXPECT_EQ(one.getLabelForValue(withLabels, 0.3f), "1");

    const TempoSyncLabelTable none;
    // A list with an entry but no label for it answers an empty text, both for an empty table and
    // for a default-made view.
    EXPECT_EQ(one.getLabelForValue(TempoSyncView { false, false, &none }, 0.0f), "");
    EXPECT_EQ(one.getLabelForValue(TempoSyncView {}, 0.0f), "");
}
