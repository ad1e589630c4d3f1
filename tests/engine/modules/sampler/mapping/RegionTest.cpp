/*
 * Checks a single region: its bounds, its JSON form, the frames it plays and the sample data it
 * loads. The first tests work on regions without a project, read from short JSON texts or built
 * from bounds. The last two use a project with two expansions, where a region's path must be
 * resolved to an expansion and then to its metadata before a sample can load. Loaded data is
 * shared through the process-wide InMemorySampleDataRegistry and SamplePreloader, which the tests
 * ask whether a sample is still held.
 */
#include "engine/modules/sampler/mapping/Region.h"

#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "framework/state/JsonParser.h"
#include "tests/engine/modules/sampler/mapping/RegionTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Felu::Test;
using Vor::MIDINote;
using Vor::MIDIVelocity;
using Vor::Region;
using Vor::SampleMetaData;

namespace {

picojson::value parseRegion(const std::string& text)
{
    picojson::value value;
    std::string error;
    EXPECT_TRUE(Vudarar::JsonParser::parse(text, value, error)) << text << ": " << error;
    return value;
}

namespace RegionTestHelpers {
// Reads the state but resolves nothing, so the region has a path and perhaps an expansion id, yet
// neither an expansion nor metadata. Tests that need those call resolveExpansion afterwards.
Region parsedRegion(const std::string& text)
{
    Region region;
    EXPECT_TRUE(region.setState(parseRegion(text))) << text;
    return region;
}
} // namespace RegionTestHelpers

Region bounds(int lowNote, int highNote, int lowVelocity, int highVelocity)
{
    return Region(MIDINote(lowNote), MIDINote(highNote), MIDIVelocity(lowVelocity), MIDIVelocity(highVelocity), nullptr);
}

} // namespace

TEST(MIDINote, ClampsWhenSetAndKeepsTheNoNoteConstant)
{
    // set clamps to 0..127, so -5 becomes 0 and setting can never produce the -1 of kNoMIDINote.
    // Code that wants no note has to use the constant.
    MIDINote note;
    note.set(300);
    EXPECT_EQ(note.get(), 127);
    note.set(-5);
    EXPECT_EQ(note.get(), 0);
    EXPECT_EQ(Vor::kNoMIDINote.get(), -1);
    EXPECT_FALSE(MIDINote::isValid(-1));
    EXPECT_FALSE(MIDINote::isValid(128));
    EXPECT_TRUE(MIDINote::isValid(127));
}

TEST(Region, ReadsTheRegionTable)
{
    using RegionTestHelpers::parsedRegion;
    const Region plain = parsedRegion(R"({"l":36,"L":48,"v":1,"V":127,"P":"x.mvcs"})");
    EXPECT_EQ(plain.pan.load(), 50u);
    EXPECT_EQ(plain.rootKey.load(), -1);
    EXPECT_EQ(plain.transpose.load(), 0);
    EXPECT_EQ(plain.lowNote.get(), 36);
    EXPECT_EQ(plain.highNote.get(), 48);
    EXPECT_EQ(plain.loopIndex.load(), -1);

    // Without a root key the stored transpose changes its sign, so 2 reads as -2; with rk present
    // it is taken as written.
    EXPECT_EQ(parsedRegion(R"({"t":2})").transpose.load(), -2);
    const Region rooted = parsedRegion(R"({"t":2,"rk":60})");
    EXPECT_EQ(rooted.transpose.load(), 2);
    EXPECT_EQ(rooted.rootKey.load(), 60);

    // A bound read from JSON is cut to its low byte and not clamped as in MIDINote::set: 300 - 256
    // = 44, not 127.
    EXPECT_EQ(parsedRegion(R"({"L":300})").highNote.get(), 44);
    EXPECT_EQ(parsedRegion(R"({})").highNote.get(), 0) << "absent bounds read as 0";

    // The decibels are accepted under either key, and d may be an integer: -6 dB is 10^(-6/20),
    // about 0.501, in both cases.
    EXPECT_NEAR(parsedRegion(R"({"dB":-6.0})").gain.load(), 0.501f, 1e-3f);
    EXPECT_NEAR(parsedRegion(R"({"d":-6})").gain.load(), 0.501f, 1e-3f);

    // A path under p gets samples/ put in front, while one under P is kept as it is and wins when
    // both are present.
    EXPECT_EQ(parsedRegion(R"({"p":"x.mvcr"})").getSamplePath(), "samples/x.mvcr");
    EXPECT_EQ(parsedRegion(R"({"P":"a.mvcs","p":"x.mvcr"})").getSamplePath(), "a.mvcs");

    const Region ungrouped = parsedRegion("{}");
    EXPECT_EQ(ungrouped.roundRobinGroup, "None");
    EXPECT_FALSE(ungrouped.hasRoundRobinGroup());
    EXPECT_FALSE(parsedRegion(R"({"rr":""})").hasRoundRobinGroup());
    EXPECT_TRUE(parsedRegion(R"({"rr":"A"})").hasRoundRobinGroup());

    // The part in angle brackets is split off as the expansion id, and the slash after it goes
    // too. Reading a state does not count as a modification.
    const Region prefixed = parsedRegion(R"({"P":"<ABCD>/Piano/C4.mvcs"})");
    EXPECT_EQ(prefixed.getExpansionId(), "ABCD");
    EXPECT_EQ(prefixed.getSamplePath(), "Piano/C4.mvcs");
    EXPECT_FALSE(prefixed.modified);
}

TEST(Region, RefusesValuesThatAreNotRegionObjects)
{
    // Three values are no objects, and four objects have one field of the wrong type. A refusal
    // must come before any field is taken: absent bounds read as 0, so a region checked too late
    // would show low note 0 instead of 10.
    const char* refused[] = { "[]", "3", "\"text\"", R"({"l":"low"})", R"({"P":4})", R"({"i":1})", R"({"rr":[]})" };
    for (const char* text : refused) {
        Region region = RegionTestHelpers::parsedRegion(R"({"l":10,"L":20,"P":"keep.mvcs"})");
        EXPECT_FALSE(region.setState(parseRegion(text))) << text;
        EXPECT_EQ(region.lowNote.get(), 10) << text;
        EXPECT_EQ(region.highNote.get(), 20) << text;
        EXPECT_EQ(region.getSamplePath(), "keep.mvcs") << text;
    }
}

TEST(Region, WritesEveryKeyButTheOldOnesWithUnsignedPanTriggerAndGroup)
{
    // Negative values show which fields are written unsigned: -1 in c comes out as 2^32 - 1 =
    // 4294967295, and g and x follow the same way, while S keeps its -4. The numbers are read as
    // 64-bit integers because they do not fit a signed 32-bit one.
    Region region = RegionTestHelpers::parsedRegion(R"({"c":-1,"g":-2,"x":-3,"S":-4,"dB":-6.5,"i":true,"rr":"A","P":"x.mvcs"})");
    picojson::value state;
    region.getState(state);
    const auto& object = state.get<picojson::object>();
    std::set<std::string> keys;
    for (const auto& entry : object)
        keys.insert(entry.first);
    // The keys d and p, which setState still reads, are missing here; their values are written as
    // dB and P.
    const std::set<std::string> expected { "l", "L", "v", "V", "t", "f", "dB", "c", "li", "rk", "S",
                                           "E", "SS", "SE", "g", "rr", "x", "P", "i" };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(object.at("c").get<std::int64_t>(), 4294967295LL);
    EXPECT_EQ(object.at("g").get<std::int64_t>(), 4294967294LL);
    EXPECT_EQ(object.at("x").get<std::int64_t>(), 4294967293LL);
    EXPECT_EQ(object.at("S").get<std::int64_t>(), -4);
    EXPECT_FALSE(object.at("dB").is<std::int64_t>());
    EXPECT_DOUBLE_EQ(object.at("dB").get<double>(), -6.5);
    EXPECT_EQ(object.at("P").get<std::string>(), "x.mvcs");

    Region back;
    ASSERT_TRUE(back.setState(state));
    EXPECT_EQ(back.pan.load(), region.pan.load());
    EXPECT_EQ(back.transpose.load(), region.transpose.load()) << "a written region has a root key, so no sign change";
    EXPECT_TRUE(back.isReversed());
}

TEST(Region, ContainsItsBoundsIncluded)
{
    // Velocity 0 lies just below the low bound of 1, and note 49 just above the high bound of 48.
    // The notes 36 and 48 themselves belong to the region.
    EXPECT_FALSE(bounds(0, 127, 1, 127).contains(60, 0));
    EXPECT_TRUE(bounds(36, 48, 1, 127).contains(48, 127));
    EXPECT_TRUE(bounds(36, 48, 1, 127).contains(36, 1));
    EXPECT_FALSE(bounds(36, 48, 1, 127).contains(49, 64));
}

TEST(Region, OverlapsOnlyPartially)
{
    struct Case {
        int low, high, otherLow, otherHigh;
        bool overlap;
    };
    // Overlap here means that each range reaches beyond the other and they share more than one
    // value. 1..80 and 60..127 do so in either order; 1..80 and 80..127 meet in 80 alone, 30..60
    // lies inside 1..127, and equal ranges do not count.
    const Case cases[] = {
        { 1, 80, 60, 127, true }, { 60, 127, 1, 80, true },  { 1, 80, 80, 127, false },
        { 1, 127, 30, 60, false }, { 30, 60, 1, 127, false }, { 1, 80, 1, 80, false },
    };
    for (const auto& c : cases) {
        const Region a = bounds(c.low, c.high, c.low, c.high);
        const Region b = bounds(c.otherLow, c.otherHigh, c.otherLow, c.otherHigh);
        EXPECT_EQ(a.velocityOverlaps(b), c.overlap) << c.low << ".." << c.high << " / " << c.otherLow << ".." << c.otherHigh;
        EXPECT_EQ(a.noteOverlaps(b), c.overlap) << c.low << ".." << c.high << " / " << c.otherLow << ".." << c.otherHigh;
    }
}

TEST(Region, PlaysInsideTheSampleAndItsSlices)
{
    SampleMetaData record(nullptr);
    record.numFrames = 1000;
    struct Case {
        const char* name;
        bool sliced;
        std::vector<std::int32_t> points;
        std::int32_t start, end, sliceStart, sliceEnd;
        std::int32_t expectedStart, expectedEnd;
    };
    const std::vector<std::int32_t> points { 100, 200, 300 };
    // Without slices, start is held in 0..1000 and end between start and 1000, so 500..400 becomes
    // the empty range 500..500. With slices the indexes pick from 100, 200, 300: slices 1 to 2
    // give 200..300, and an end index past the list means the end of the sample. A start index
    // past the list falls back to the last point, and negative indexes to the first. A sliced
    // sample without points plays whole, whatever start and end say.
    const Case cases[] = {
        { "end past the sample", false, {}, 0, 5000, 0, 0, 0, 1000 },
        { "end before start", false, {}, 500, 400, 0, 0, 500, 500 },
        { "negative start and end", false, {}, -50, -10, 0, 0, 0, 0 },
        { "negative start", false, {}, -50, 600, 0, 0, 0, 600 },
        { "start past the sample", false, {}, 4000, 5000, 0, 0, 1000, 1000 },
        { "no slice points", true, {}, 5, 6, 1, 2, 0, 1000 },
        { "one slice", true, points, 0, 0, 1, 2, 200, 300 },
        { "to the end", true, points, 0, 0, 1, 3, 200, 1000 },
        { "end index past the list", true, points, 0, 0, 1, 9, 200, 1000 },
        { "start index past the list", true, points, 0, 0, 7, 9, 300, 1000 },
        { "end before start", true, points, 0, 0, 2, 0, 300, 300 },
        { "negative slice start", true, points, 0, 0, -3, 2, 100, 300 },
        { "negative slice end", true, points, 0, 0, 0, -1, 100, 100 },
    };
    for (const auto& c : cases) {
        record.useSlicedLoops = c.sliced;
        record.slicePoints = c.points;
        Region region;
        region.sampleStart = c.start;
        region.sampleEnd = c.end;
        region.sliceStart = c.sliceStart;
        region.sliceEnd = c.sliceEnd;
        // -1 is no expected result, so a bound that getPlayRange fails to write is noticed.
        std::int32_t start = -1;
        std::int32_t end = -1;
        region.getPlayRange(&record, start, end);
        EXPECT_EQ(start, c.expectedStart) << c.name;
        EXPECT_EQ(end, c.expectedEnd) << c.name;
    }
}

TEST(Region, PreloadsAReversedRegionFromBeforeItsEnd)
{
    Region region;
    // A reversed region begins at its end, so its preload starts 8192 frames before that: 20000 -
    // 8192 = 11808. An end of 5000 would give a negative frame and is held at 0. Played forward,
    // the start itself counts.
    region.setReverse(true);
    region.setSampleEnd(5000);
    EXPECT_EQ(region.getPreloadStart(), 0);
    region.setSampleEnd(20000);
    EXPECT_EQ(region.getPreloadStart(), 11808);
    region.setReverse(false);
    region.setSampleStart(300);
    EXPECT_EQ(region.getPreloadStart(), 300);
    region.setSampleStart(-300);
    EXPECT_EQ(region.getPreloadStart(), 0) << "a negative start preloads from the first frame";
}

TEST(Region, AsksForAReloadOnlyWhenTheActiveEndChanges)
{
    struct Case {
        const char* name;
        bool reversed;
        bool changeStart;
        bool reload;
    };
    // The active end is where playback begins: the sample end when reversed, the sample start
    // otherwise. Moving the other end changes the region but leaves the loaded data usable.
    const Case cases[] = {
        { "reversed start", true, true, false },
        { "reversed end", true, false, true },
        { "forward start", false, true, true },
        { "forward end", false, false, false },
    };
    for (const auto& c : cases) {
        Region region;
        region.setReverse(c.reversed);
        // Both flags are cleared after setReverse, so that what they show afterwards comes from
        // the one setter under test.
        region.needsLoad = false;
        region.modified = false;
        if (c.changeStart)
            region.setSampleStart(100);
        else
            region.setSampleEnd(100);
        EXPECT_EQ(region.needsLoad, c.reload) << c.name;
        EXPECT_TRUE(region.modified) << c.name;
    }
    Region region;
    region.needsLoad = false;
    region.modified = false;
    region.setSampleStart(0);
    EXPECT_FALSE(region.modified) << "an unchanged value is no change";
}

TEST_F(TwoExpansionProject, ResolvesPrefixedPathsAndKeepsTheSecondExpansionThroughItsState)
{
    Region region;
    region.setSamplePath("<EXP2>/Piano/C4.mvcs", &project.project);
    EXPECT_EQ(region.getExpansion(), secondExpansion());
    EXPECT_EQ(region.getSamplePath(), "Piano/C4.mvcs");
    ASSERT_NE(region.getMetaData(), nullptr);
    EXPECT_EQ(region.getMetaData()->numFrames, 2000);

    picojson::value state;
    region.getState(state);
    EXPECT_EQ(state.get("P").get<std::string>(), "<EXP2>/Piano/C4.mvcs");
    Region back;
    ASSERT_TRUE(back.setState(state));
    // setState stores only the id and path. The expansion has to be resolved first, because the
    // metadata is looked up in it.
    back.resolveExpansion(&project.project);
    back.resolveMetaData();
    EXPECT_EQ(back.getExpansion(), secondExpansion());
    // The pointers are compared, not the contents: two regions on the same sample share one
    // metadata record.
    EXPECT_EQ(back.getMetaData(), region.getMetaData());

    Region unknown;
    unknown.setSamplePath("<ZZZZ>/Piano/C4.mvcs", &project.project);
    EXPECT_EQ(unknown.getExpansion(), mainExpansion()) << "an unknown id resolves to the first expansion";
    Region unprefixed = RegionTestHelpers::parsedRegion(R"({"P":"Piano/C4.mvcs"})");
    unprefixed.resolveExpansion(&project.project);
    EXPECT_EQ(unprefixed.getExpansion(), mainExpansion());
}

TEST_F(TwoExpansionProject, LoadsTheSampleItsModeNeeds)
{
    Region memory(mainExpansion());
    memory.setSamplePath("Piano/C4.mvcs", &project.project);
    memory.loadSample(&project.project, 0, true);
    EXPECT_FALSE(memory.needsLoad);
    const auto memoryData = memory.getLoadedData();
    ASSERT_NE(memoryData.sampleData, nullptr);
    // The region holds the very object that the registry knows for this metadata, so another
    // region with the same sample can find it there.
    EXPECT_EQ(memoryData.sampleData, Vor::InMemorySampleDataRegistry::instance().findLive(memory.getMetaData()));
    EXPECT_EQ(memoryData.preloadedData, nullptr);
    std::int32_t start = -1;
    std::int32_t end = -1;
    memory.getPlayRange(memory.getMetaData(), start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1000) << "a start and end of 0 become the whole sample";

    Region streaming(mainExpansion());
    streaming.setSamplePath("Long/S.mvcs", &project.project);
    streaming.loadSample(&project.project, 0, false);
    auto streamed = streaming.getLoadedData();
    ASSERT_NE(streamed.preloadedData, nullptr);
    EXPECT_EQ(streamed.preloadedData, Vor::SamplePreloader::instance().find(streaming.getMetaData(), 0));
    EXPECT_EQ(streamed.preloadedData->getNumFrames(), Vor::SamplePreloader::kHeadFrames);
    EXPECT_EQ(streamed.sampleData, nullptr);
    // The local copy has to go before the release. It would otherwise keep the head in use, and
    // find could not come back empty.
    streamed = {};
    streaming.releasePreloadedData();
    EXPECT_EQ(streaming.getLoadedData().preloadedData, nullptr);
    EXPECT_EQ(Vor::SamplePreloader::instance().find(streaming.getMetaData(), 0), nullptr);

    // This region never had its expansion resolved, so there is nothing to load from. The call
    // still clears needsLoad and leaves the data null, so callers must check for null even after
    // loading.
    Region homeless = RegionTestHelpers::parsedRegion(R"({"P":"Piano/C4.mvcs"})");
    homeless.loadSample(&project.project, 0, true);
    EXPECT_FALSE(homeless.needsLoad);
    EXPECT_EQ(homeless.getLoadedData().sampleData, nullptr);

    // A copy takes the metadata and the end of 1000 that loading filled in, but not the loaded
    // data, and so asks for its own load.
    Region copy(memory);
    EXPECT_TRUE(copy.needsLoad);
    EXPECT_EQ(copy.getLoadedData().sampleData, nullptr);
    EXPECT_EQ(copy.getMetaData(), memory.getMetaData());
    EXPECT_EQ(copy.sampleEnd.load(), 1000);
}
