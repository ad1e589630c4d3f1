/*
 * Checks how a multisample reads, edits, writes and loads its list of regions. States go in as
 * JSON through setState or loadFromFile, on a project with two expansions, and the tests then look
 * at the published list, the round robin table, the path and the loaded data. Edits go through the
 * multisample by index. The list is shared with reader threads: a walk holds a ReaderScope on
 * readers, and a writer that has replaced the list waits for such walks before it returns.
 */
#include "engine/modules/sampler/mapping/MultiSample.h"

#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "framework/state/JsonParser.h"
#include "framework/threading/ReaderCount.h"
#include "tests/engine/modules/sampler/mapping/RegionTestSupport.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Felu::Test;
using Vor::MIDINote;
using Vor::MIDIVelocity;
using Vor::MultiSample;
using Vor::Region;
using Vor::RoundRobinList;

namespace {

// A parse error is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the test then goes on with whatever the parser left.
picojson::value parse(const std::string& text)
{
    picojson::value value;
    std::string error;
    EXPECT_TRUE(Vudarar::JsonParser::parse(text, value, error)) << text << ": " << error;
    return value;
}

// Splits the keyboard at note 60 without overlap, at every velocity. There is no name, so the path
// comes from mspath. Tests rely on the split, the order and the count of two.
constexpr const char* kTwoRegions =
    R"({"mspath":"multisamples/Keys.mvcm","r":[{"l":0,"L":59,"v":0,"V":127,"P":"Piano/C4.mvcs"},)"
    R"({"l":60,"L":127,"v":0,"V":127,"P":"Long/S.mvcs"}]})";

std::vector<int> indices(const MultiSample& multi)
{
    std::vector<int> out;
    for (const auto& region : multi.getRegions())
        out.push_back(static_cast<int>(region->roundRobinIndex.load()));
    return out;
}

class MultiSampleFixture : public TwoExpansionProject {
protected:
    void writeMain(const std::string& relative, const std::string& text) { dir.write("main/" + relative, text); }
};

} // namespace

TEST(RoundRobinList, KeepsTheModeOfNoneOnceListed)
{
    RoundRobinList list;
    list.setMode("None", 3);
    list.setMode("A", 1);
    // Cleared because the calls above added entries. From here the flag tells whether a call took
    // effect: None keeps 3 when offered 1, while A goes from 1 to 4.
    list.changed = false;
    list.setMode("None", 1);
    EXPECT_EQ(list.getMode("None"), 3u);
    EXPECT_FALSE(list.changed) << "an ignored change is no change";
    list.setMode("A", 4);
    EXPECT_EQ(list.getMode("A"), 4u);
    EXPECT_TRUE(list.changed);
}

TEST_F(MultiSampleFixture, TakesItsPathFromTheNameBeforeTheStoredPath)
{
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.setState(parse(R"({"name":"Strings","mspath":"multisamples/Other.mvcm","r":[]})")));
    EXPECT_EQ(multi.getPath(), "multisamples/Strings.mvcm");
    // This state has no name, so its stored path is used as it stands, and the name Strings from
    // the state before must not linger.
    ASSERT_TRUE(multi.setState(parse(R"({"mspath":"multisamples/Other.mvcm","r":[]})")));
    EXPECT_EQ(multi.getPath(), "multisamples/Other.mvcm");
}

TEST_F(MultiSampleFixture, NumbersRoundRobinGroupsInListOrder)
{
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.setState(parse(R"({"r":[]})")));
    EXPECT_EQ(multi.roundRobins.modes, (std::map<std::string, std::uint32_t> { { "None", 0 } }));

    // Each group counts for itself from 0 in list order: A, B, no group, A, B, A become 0, 0, 0,
    // 1, 1, 2.
    ASSERT_TRUE(multi.setState(parse(R"({"r":[{"rr":"A"},{"rr":"B"},{},{"rr":"A"},{"rr":"B"},{"rr":"A"}],)"
                                     R"("roundRobins":{"None":3,"A":1,"B":"x"}})")));
    EXPECT_EQ(multi.roundRobins.getMode("None"), 3u);
    EXPECT_EQ(multi.roundRobins.modes.count("B"), 0u) << "a mode that is no integer is not taken";
    EXPECT_EQ(indices(multi), (std::vector<int> { 0, 0, 0, 1, 1, 2 }));

    // Counting six regions can never give 7, so finding it after the renumbering shows that the
    // ungrouped region was skipped.
    multi.regionAt(2).roundRobinIndex = 7;
    multi.renumberRoundRobins();
    EXPECT_EQ(multi.regionAt(2).roundRobinIndex.load(), 7u) << "a region without a group keeps its index";
}

TEST_F(MultiSampleFixture, TakesOnlyARealNumberAsItsGain)
{
    struct Case {
        const char* gain;
        float expectedGain;
        float expectedDb;
    };
    // -6.0 gives 10^(-6/20), about 0.501. The integer -6 and the string are passed over and leave
    // the defaults, gain 1 and 0 dB, so a whole number of decibels must still be stored as a real.
    const Case cases[] = { { "-6.0", 0.501f, -6.0f }, { "-6", 1.0f, 0.0f }, { "\"-6\"", 1.0f, 0.0f } };
    for (const auto& c : cases) {
        MultiSample multi(&project.project);
        ASSERT_TRUE(multi.setState(parse(std::string(R"({"r":[],"gainDB":)") + c.gain + "}"))) << c.gain;
        EXPECT_NEAR(multi.gain.load(), c.expectedGain, 1e-3f) << c.gain;
        EXPECT_FLOAT_EQ(multi.gainDB.load(), c.expectedDb) << c.gain;
    }
}

TEST_F(MultiSampleFixture, RefusedStatesKeepTheCurrentList)
{
    struct Case {
        const char* name;
        std::string text;
        const char* path; // as the refused state leaves it
    };
    std::string tooMany = R"({"r":[)";
    // The loop includes kMaxRegions itself, so the text holds one region more than the limit.
    for (std::size_t i = 0; i <= MultiSample::kMaxRegions; ++i)
        tooMany += i == 0 ? "{}" : ",{}";
    tooMany += "]}";
    // The list is looked for before the name is taken: without one, X is ignored and the path
    // stays Keys. The elements are read after the path is set, so a bad element refuses the state
    // yet leaves the path at X. The regions survive either way.
    const Case cases[] = {
        { "no region list", R"({"name":"X"})", "multisamples/Keys.mvcm" },
        { "regions not a list", R"({"r":{}})", "multisamples/Keys.mvcm" },
        { "an element that is no object", R"({"name":"X","r":[{},3]})", "multisamples/X.mvcm" },
        { "a mistyped region", R"({"r":[{"P":1}]})", "multisamples/Keys.mvcm" },
        { "too many regions", tooMany, "multisamples/Keys.mvcm" },
        { "not an object", "[1]", "multisamples/Keys.mvcm" },
    };
    for (const auto& c : cases) {
        MultiSample multi(&project.project);
        ASSERT_TRUE(multi.setState(parse(kTwoRegions)));
        const Region* first = multi.getRegions().front().get();
        EXPECT_FALSE(multi.setState(parse(c.text))) << c.name;
        ASSERT_EQ(multi.getRegions().size(), 2u) << c.name;
        EXPECT_EQ(multi.getRegions().front().get(), first) << c.name;
        EXPECT_EQ(multi.getPath(), c.path) << c.name;
    }
}

TEST_F(MultiSampleFixture, WritesItsStateWithoutAName)
{
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.setState(parse(R"({"name":"Keys","r":[{"rr":"A"}],"roundRobins":{"A":2},)"
                                     R"("crossfadeNotes":true,"crossfadeVelocities":1,"gainDB":-3})")));
    EXPECT_TRUE(multi.crossfadeNotes.load());
    EXPECT_FALSE(multi.crossfadeVelocities.load()) << "only a boolean switches a crossfade on";
    multi.setGainDB(-6.0f);
    picojson::value state;
    multi.getState(state);
    const auto& object = state.get<picojson::object>();
    std::set<std::string> keys;
    for (const auto& entry : object)
        keys.insert(entry.first);
    EXPECT_EQ(keys, (std::set<std::string> { "mspath", "r", "roundRobins", "crossfadeVelocities", "crossfadeNotes",
                                             "gainDB" }));
    EXPECT_EQ(object.at("mspath").get<std::string>(), "multisamples/Keys.mvcm");
    EXPECT_EQ(object.at("roundRobins").get("None").get<std::int64_t>(), 0);
    EXPECT_EQ(object.at("roundRobins").get("A").get<std::int64_t>(), 2);
    // The gain must stay a real although -6 is a whole number: setState passes over an integer
    // gain, and back would then play at gain 1 instead of 0.501.
    EXPECT_FALSE(object.at("gainDB").is<std::int64_t>());
    EXPECT_DOUBLE_EQ(object.at("gainDB").get<double>(), -6.0);

    MultiSample back(&project.project);
    ASSERT_TRUE(back.setState(state));
    EXPECT_NEAR(back.gain.load(), 0.501f, 1e-3f);
    EXPECT_EQ(back.getRegions().size(), 1u);
}

TEST_F(MultiSampleFixture, KeepsASecondExpansionRegionThroughItsState)
{
    MultiSample multi(&project.project);
    Region region;
    // Both expansions hold a Piano/C4.mvcs, with 1000 frames in the main one and 2000 in the
    // second. The frame count therefore tells which one the restored region resolved to.
    region.setSamplePath("<EXP2>/Piano/C4.mvcs", &project.project);
    multi.addRegion(region, 0, true);
    picojson::value state;
    multi.getState(state);
    MultiSample back(&project.project);
    ASSERT_TRUE(back.setState(state));
    EXPECT_EQ(back.regionAt(0).getExpansion(), secondExpansion());
    ASSERT_NE(back.regionAt(0).getMetaData(), nullptr);
    EXPECT_EQ(back.regionAt(0).getMetaData()->numFrames, 2000);
}

TEST_F(MultiSampleFixture, LoadsFilesFromTheRootOrTheMultisampleFolder)
{
    // The three files have the same content and the same mspath, so the differing paths expected
    // below must follow from where each file was found.
    writeMain("Root.mvcm", kTwoRegions);
    writeMain("multisamples/Keys.mvcm", kTwoRegions);
    writeMain("multisamples/Deep/Pad.mvcm", kTwoRegions);
    struct Case {
        const char* path;
        const char* expectedPath;
    };
    // Files are found at the root or below multisamples/. Keys gains the extension, Keys.txt has
    // its own replaced, and the backslash before Pad becomes a slash.
    const Case cases[] = {
        { "Root.mvcm", "Root.mvcm" },
        { "Keys", "multisamples/Keys.mvcm" },
        { "Keys.txt", "multisamples/Keys.mvcm" },
        { "Deep\\Pad.mvcm", "multisamples/Deep/Pad.mvcm" },
    };
    for (const auto& c : cases) {
        MultiSample multi(&project.project);
        ASSERT_TRUE(multi.loadFromFile(mainExpansion(), c.path, 0, true)) << c.path;
        EXPECT_EQ(multi.getPath(), c.expectedPath) << c.path;
        EXPECT_EQ(multi.getRegions().size(), 2u) << c.path;
        EXPECT_TRUE(multi.samplesLoaded) << c.path;
        EXPECT_NE(multi.regionAt(0).getLoadedData().sampleData, nullptr) << c.path;
    }
    MultiSample multi(&project.project);
    EXPECT_FALSE(multi.loadFromFile(nullptr, "Keys", 0, true));
}

TEST_F(MultiSampleFixture, RefusedFilesLeaveTheLoadedMultisampleAlone)
{
    writeMain("multisamples/Keys.mvcm", kTwoRegions);
    writeMain("multisamples/Broken.mvcm", "{\"r\":[");
    writeMain("multisamples/NoRegions.mvcm", R"({"name":"NoRegions"})");
    writeMain("multisamples/Empty.mvcm", "");
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.loadFromFile(mainExpansion(), "Keys", 0, false));
    const Region* first = multi.getRegions().front().get();
    const auto head = multi.regionAt(1).getLoadedData().preloadedData;
    ASSERT_NE(head, nullptr);
    // A failure must be noticed before anything is replaced or unloaded: no such file, a list cut
    // short, valid JSON without a region list, and an empty file.
    for (const char* path : { "Missing", "Broken", "NoRegions", "Empty" }) {
        EXPECT_FALSE(multi.loadFromFile(mainExpansion(), path, 0, false)) << path;
        EXPECT_EQ(multi.getRegions().front().get(), first) << path;
        EXPECT_EQ(multi.getPath(), "multisamples/Keys.mvcm") << path;
        EXPECT_TRUE(multi.samplesLoaded) << path;
        EXPECT_EQ(multi.regionAt(1).getLoadedData().preloadedData, head) << path << ": the sound stays loaded";
    }
}

TEST_F(MultiSampleFixture, LoadsAndUnloadsTheSamplesOfEveryRegion)
{
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.setState(parse(kTwoRegions)));
    // The last argument chooses how samples are held: false keeps a head for streaming in
    // preloadedData, true puts the sample in sampleData.
    multi.loadSamples(0, false);
    EXPECT_TRUE(multi.samplesLoaded);
    EXPECT_EQ(multi.samplesPending, 0u);
    ASSERT_NE(multi.regionAt(1).getLoadedData().preloadedData, nullptr);
    multi.unloadSamples();
    EXPECT_FALSE(multi.samplesLoaded);
    EXPECT_EQ(multi.regionAt(1).getLoadedData().preloadedData, nullptr);

    project.project.loadSamplesInBackground = true; // no loader runs: the samples stay pending
    multi.loadSamples(42, true);
    // samplesLoaded is already true while a sample is pending, so it does not promise finished
    // data. Code that needs the frames has to ask isReady.
    EXPECT_TRUE(multi.samplesLoaded);
    EXPECT_EQ(multi.samplesPending, 1u);
    ASSERT_NE(multi.regionAt(0).getLoadedData().sampleData, nullptr);
    EXPECT_FALSE(multi.regionAt(0).getLoadedData().sampleData->isReady());
}

TEST_F(MultiSampleFixture, EditsRegionsByIndex)
{
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.setState(parse(kTwoRegions)));
    multi.modified = false;
    Region released(MIDINote(10), MIDINote(20), MIDIVelocity(1), MIDIVelocity(127), mainExpansion());
    released.setSamplePath("Piano/C4.mvcs", &project.project);
    released.trigger = Region::kTriggerRelease;
    released.roundRobinGroup = "A";
    multi.addRegion(released, 0, true);
    ASSERT_EQ(multi.getRegions().size(), 3u);
    EXPECT_TRUE(multi.modified);
    EXPECT_TRUE(multi.hasReleaseRegions.load());
    EXPECT_NE(multi.regionAt(2).getLoadedData().sampleData, nullptr) << "an added region is loaded before it is published";
    EXPECT_EQ(multi.regionAt(2).sampleEnd.load(), 1000);

    // The single setters run after the range setters and override one bound each: notes 40..50
    // become 41..50, and velocities 5..6 become 5..7.
    Region* live = multi.getRegions()[1].get();
    multi.setNoteRange(1, MIDINote(40), MIDINote(50));
    multi.setVelocityRange(1, MIDIVelocity(5), MIDIVelocity(6));
    multi.setLowNote(1, MIDINote(41));
    multi.setHighVelocity(1, MIDIVelocity(7));
    EXPECT_EQ(multi.getRegions()[1].get(), live) << "setters change the live region";
    EXPECT_EQ(live->lowNote.get(), 41);
    EXPECT_EQ(live->highNote.get(), 50);
    EXPECT_EQ(live->lowVelocity.get(), 5);
    EXPECT_EQ(live->highVelocity.get(), 7);
    EXPECT_TRUE(live->modified);
    // With three regions, 3 is the first index past the end. This setter throws there, while
    // removeRegion ignores an index such as 9.
    EXPECT_THROW(multi.setLowNote(3, MIDINote(1)), std::out_of_range);

    multi.removeRegion(2);
    EXPECT_EQ(multi.getRegions().size(), 2u);
    EXPECT_FALSE(multi.hasReleaseRegions.load());
    multi.removeRegion(9);
    EXPECT_EQ(multi.getRegions().size(), 2u);

    multi.clear();
    EXPECT_TRUE(multi.getRegions().empty());
    EXPECT_TRUE(multi.getPath().empty());
    EXPECT_TRUE(multi.roundRobins.modes.empty());
}

TEST_F(MultiSampleFixture, CountsSampleDataInSixtyFourBits)
{
    // The size is the product of c, d and e: 2 * 24 * 100000000 = 4800000000, above the 32-bit
    // maximum of 4294967295. C4 adds 16 * 1000. The metadata is enough for this; no samples are
    // loaded.
    dir.write("main/samples/Big.mvcs", R"({"P":"Big.mvcr","c":2,"d":24,"e":100000000})");
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.setState(parse(R"({"r":[{"P":"Big.mvcs"},{"P":"Piano/C4.mvcs"}]})")));
    ASSERT_NE(multi.regionAt(0).getMetaData(), nullptr);
    ASSERT_EQ(multi.regionAt(0).getMetaData()->numFrames, 100000000);
    EXPECT_EQ(multi.getSampleDataSize(), 4800000000ull + 16ull * 1000ull);
}

TEST_F(MultiSampleFixture, AddRegionReturnsOnlyAfterARunningWalkEnded)
{
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.setState(parse(kTwoRegions)));
    std::atomic<bool> walking { false };
    std::atomic<bool> returned { false };
    // Starts as true, so the test fails unless the walker has stored a false.
    std::atomic<bool> returnedDuringWalk { true };
    std::size_t sizeSeenFirst = 0;
    std::thread walker([&] {
        // The scope opens before the list is fetched, because it is what holds the writer back
        // while the list is in use. sizeSeenFirst needs no atomic, as it is read after the join.
        ReaderScope scope(multi.readers);
        const auto* list = &multi.getRegions();
        sizeSeenFirst = list->size();
        walking = true;
        // The writer has published once the list changes; it now waits for this walk.
        while (&multi.getRegions() == list) {
        }
        returnedDuringWalk = returned.load();
    });
    // Wait until the walker is inside its scope; otherwise addRegion could finish before the walk
    // began and the test would prove nothing.
    while (!walking.load()) {
    }
    Region region(mainExpansion());
    multi.addRegion(region, 0, true);
    returned = true;
    walker.join();
    EXPECT_FALSE(returnedDuringWalk.load());
    EXPECT_EQ(sizeSeenFirst, 2u);
    EXPECT_EQ(multi.getRegions().size(), 3u);
}

TEST_F(MultiSampleFixture, WalkingTheListAllocatesNothing)
{
    MultiSample multi(&project.project);
    ASSERT_TRUE(multi.setState(parse(kTwoRegions)));
    multi.loadSamples(0, true);
    int seen = 0;
    // Counting starts after the samples are loaded and covers entering the reader scope, copying
    // the loaded data and leaving the scope. Note 60 lies in the second region alone, so a count
    // of 1 also shows that the loop did its work.
    CountingAllocator::Scope scope;
    {
        ReaderScope reading(multi.readers);
        for (const auto& region : multi.getRegions()) {
            const auto loaded = region->getLoadedData();
            if (region->contains(60, 100) && loaded.sampleData)
                ++seen;
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(seen, 1);
}
