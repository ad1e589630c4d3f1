/*
 * Checks which regions a selector picks for a note and with what gain. Regions without samples are
 * filled into a multisample that has no project, the selector is rebuilt from it, and select is
 * called with a note, a velocity and a trigger kind. A selection pairs region pointers with gains,
 * and the tests turn the pointers back into list indexes to compare them. The selector carries
 * round robin positions from one select to the next, so the order and number of calls matter in
 * those tests.
 */
#include "engine/modules/sampler/mapping/RegionSelector.h"

#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "framework/voices/SharedRandom.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Sampler::RegionSelector;
using Vor::MultiSample;
using Vor::Region;
using Vor::RoundRobinList;

namespace {

// The defaults cover every note and velocity, so a default region matches whatever is played. The
// member order counts, because roundRobinOfThree and the group of one fill the struct by position.
struct RegionSpec {
    std::int32_t lowNote = 0;
    std::int32_t highNote = 127;
    std::int32_t lowVelocity = 0;
    std::int32_t highVelocity = 127;
    std::uint32_t trigger = 0;
    std::string group;
    std::uint32_t roundRobinIndex = 0;
};

RegionSpec span(std::int32_t lowNote, std::int32_t highNote, std::int32_t lowVelocity = 0,
                std::int32_t highVelocity = 127, std::uint32_t trigger = 0)
{
    RegionSpec spec;
    spec.lowNote = lowNote;
    spec.highNote = highNote;
    spec.lowVelocity = lowVelocity;
    spec.highVelocity = highVelocity;
    spec.trigger = trigger;
    return spec;
}

// A multisample of regions without samples (selection reads only their bounds).
void fill(MultiSample& multi, const std::vector<RegionSpec>& specs)
{
    // Regions are appended, so a second fill of the same multisample continues the indexes where
    // the first one stopped.
    for (const RegionSpec& spec : specs) {
        Region region;
        region.setLowNote(spec.lowNote);
        region.setHighNote(spec.highNote);
        region.setLowVelocity(spec.lowVelocity);
        region.setHighVelocity(spec.highVelocity);
        region.trigger = spec.trigger;
        region.roundRobinGroup = spec.group;
        region.roundRobinIndex = spec.roundRobinIndex;
        multi.addRegion(region, 0, true);
    }
}

// Index in the multisample of each selected region.
std::vector<std::size_t> indexesOf(const MultiSample& multi, const RegionSelector::Selection& selection)
{
    // The order is that of the selection, not of the multisample. Pointers can be compared because
    // the selector hands out the multisample's own regions, not copies.
    std::vector<std::size_t> indexes;
    for (const auto& [region, gain] : selection)
        for (std::size_t i = 0; i < multi.getRegions().size(); ++i)
            if (multi.getRegions()[i].get() == region)
                indexes.push_back(i);
    return indexes;
}

std::vector<RegionSpec> roundRobinOfThree(const std::string& group)
{
    // The three regions have equal bounds and differ in their index alone, so nothing but the
    // round robin can decide which of them plays.
    return { { 0, 127, 0, 127, 0, group, 0 }, { 0, 127, 0, 127, 0, group, 1 }, { 0, 127, 0, 127, 0, group, 2 } };
}

} // namespace

TEST(RegionSelector, RoundRobinsStepThroughTheirGroupByMode)
{
    struct Case {
        std::uint32_t mode;
        std::vector<std::size_t> played;
    };
    // Every mode starts at region 0. Backward then wraps to the last one, and back and forth turns
    // round without repeating an end: 0, 1, 2, 1, 0, 1. It needs six notes to show both turns, the
    // others four to show their wrap.
    const Case cases[] = {
        { RoundRobinList::kModeForward, { 0, 1, 2, 0 } },
        { RoundRobinList::kModeBackward, { 0, 2, 1, 0 } },
        { RoundRobinList::kModeBackAndForth, { 0, 1, 2, 1, 0, 1 } },
    };
    for (const Case& c : cases) {
        MultiSample multi(nullptr);
        fill(multi, roundRobinOfThree("rr"));
        multi.roundRobins.setMode("rr", c.mode);
        RegionSelector selector;
        selector.rebuild(multi);
        ASSERT_EQ(selector.getRoundRobinStates().at("rr").count, 3u);
        std::vector<std::size_t> played;
        for (std::size_t note = 0; note < c.played.size(); ++note) {
            const auto indexes = indexesOf(multi, selector.select(multi, 60, 100, RegionSelector::kTriggerSoleNote));
            ASSERT_EQ(indexes.size(), 1u) << "mode " << c.mode;
            played.push_back(indexes[0]);
        }
        EXPECT_EQ(played, c.played) << "mode " << c.mode;
    }
}

// Restarted (the instance prepared again), every mode plays from its first region as a new
// selector does, whatever the notes before left.
TEST(RegionSelector, RestartedRoundRobinsPlayFromTheirFirstRegionAgain)
{
    for (const std::uint32_t mode :
         { RoundRobinList::kModeForward, RoundRobinList::kModeBackward, RoundRobinList::kModeBackAndForth }) {
        MultiSample multi(nullptr);
        fill(multi, roundRobinOfThree("rr"));
        multi.roundRobins.setMode("rr", mode);
        RegionSelector selector;
        selector.rebuild(multi);
        const auto playFour = [&] {
            std::vector<std::size_t> played;
            for (int note = 0; note < 4; ++note)
                for (std::size_t index : indexesOf(multi, selector.select(multi, 60, 100, RegionSelector::kTriggerSoleNote)))
                    played.push_back(index);
            return played;
        };
        const std::vector<std::size_t> first = playFour();
        // One more note moves every mode off its start. Back and forth repeats after four notes
        // (0, 1, 2, 1), so after playFour alone it would stand at its first region again, and the
        // comparison below would pass even without a restart.
        selector.select(multi, 60, 100, RegionSelector::kTriggerSoleNote);
        selector.restartRoundRobins();
        // A restart resets the position but keeps the group's size, so no rebuild is needed after
        // it.
        EXPECT_EQ(selector.getRoundRobinStates().at("rr").count, 3u) << "mode " << mode;
        EXPECT_EQ(playFour(), first) << "mode " << mode;
    }
}

TEST(RegionSelector, ARandomGroupOfOneAlwaysPlaysItsRegionAndAnOffGroupPlaysAll)
{
    // The shared random state is printed, not set, so the draws differ between runs and the log
    // shows where a failing run began.
    const std::uint64_t seed = Vudarar::sharedRandomState.getState();
    std::printf("shared random state at start: %llu\n", static_cast<unsigned long long>(seed));
    MultiSample multi(nullptr);
    // The group of one takes index 0 and the second group 1 to 3. A random choice among one region
    // can only be that region, and a group that is off adds its three regions to every note.
    fill(multi, { { 0, 127, 0, 127, 0, "one", 0 } });
    fill(multi, roundRobinOfThree("off"));
    multi.roundRobins.setMode("one", RoundRobinList::kModeRandom);
    multi.roundRobins.setMode("off", RoundRobinList::kModeOff);
    RegionSelector selector;
    selector.rebuild(multi);
    for (int note = 0; note < 3; ++note)
        EXPECT_EQ(indexesOf(multi, selector.select(multi, 60, 100, RegionSelector::kTriggerSoleNote)),
                  (std::vector<std::size_t> { 0, 1, 2, 3 }));
    for (std::uint32_t n : { 1u, 2u, 3u, 256u })
        for (int draw = 0; draw < 50; ++draw)
            EXPECT_LT(RegionSelector::randomBelow(n), n);
}

TEST(RegionSelector, TriggerKindsChooseTheirRegions)
{
    MultiSample multi(nullptr);
    // Each region's index equals its trigger value, so the expected lists read as trigger values
    // too. Trigger 0 answers to both kinds of note but not to a release, 2 needs a sole note, 3
    // needs other notes and 1 answers to the release.
    fill(multi, { span(0, 127, 0, 127, 0), span(0, 127, 0, 127, 1), span(0, 127, 0, 127, 2), span(0, 127, 0, 127, 3) });
    RegionSelector selector;
    selector.rebuild(multi);
    struct Case {
        std::uint32_t kind;
        std::vector<std::size_t> regions;
    };
    const Case cases[] = {
        { RegionSelector::kTriggerSoleNote, { 0, 2 } },
        { RegionSelector::kTriggerWithOthers, { 0, 3 } },
        { RegionSelector::kTriggerRelease, { 1 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(indexesOf(multi, selector.select(multi, 60, 100, c.kind)), c.regions) << "kind " << c.kind;
}

TEST(RegionSelector, StaggeredVelocityLayersCrossfadeAsAnEqualPowerPair)
{
    struct Case {
        const char* name;
        std::vector<RegionSpec> regions;
        bool crossfade;
        std::vector<float> gains;
    };
    // Velocity 70 lies in the range 60..80 that both layers share. The two gains add up to 1 and
    // belong to the lower and the upper layer, so they swap places when the list order does. A
    // layer nested inside another is no partial overlap, and both keep full gain.
    const Case cases[] = {
        { "lower first", { span(0, 127, 0, 80), span(0, 127, 60, 127) }, true, { 0.52734375f, 0.47265625f } },
        { "upper first", { span(0, 127, 60, 127), span(0, 127, 0, 80) }, true, { 0.47265625f, 0.52734375f } },
        { "nested", { span(0, 127, 0, 127), span(0, 127, 60, 90) }, true, { 1.0f, 1.0f } },
        { "crossfade off", { span(0, 127, 0, 80), span(0, 127, 60, 127) }, false, { 1.0f, 1.0f } },
    };
    for (const Case& c : cases) {
        MultiSample multi(nullptr);
        fill(multi, c.regions);
        multi.crossfadeVelocities = c.crossfade;
        RegionSelector selector;
        selector.rebuild(multi);
        const auto& selection = selector.select(multi, 60, 70, RegionSelector::kTriggerSoleNote);
        ASSERT_EQ(selection.size(), c.gains.size()) << c.name;
        for (std::size_t i = 0; i < selection.size(); ++i)
            EXPECT_FLOAT_EQ(selection[i].second, c.gains[i]) << c.name << " entry " << i;
    }
    // Notes crossfade the same way over the key.
    MultiSample multi(nullptr);
    fill(multi, { span(0, 80), span(60, 127) });
    multi.crossfadeNotes = true;
    RegionSelector selector;
    // No rebuild comes before this select; the expected gains follow from the bounds and the note
    // alone. Note 70 in 60..80 gives the same pair as velocity 70 above.
    const auto& selection = selector.select(multi, 70, 100, RegionSelector::kTriggerSoleNote);
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_FLOAT_EQ(selection[0].second, 0.52734375f);
    EXPECT_FLOAT_EQ(selection[1].second, 0.47265625f);
}

TEST(RegionSelector, TheSelectionIsBoundedAndSelectingAllocatesNothing)
{
    MultiSample multi(nullptr);
    // Forty regions match any note and the group can add one more, so the selection has to stop at
    // kMaxSelected.
    fill(multi, std::vector<RegionSpec>(40));
    fill(multi, roundRobinOfThree("rr"));
    multi.roundRobins.setMode("rr", RoundRobinList::kModeForward);
    multi.crossfadeVelocities = true;
    RegionSelector selector;
    selector.rebuild(multi);
    // Filling and rebuilding are done before the counter starts, as they may allocate. What is
    // measured is select, once with a full selection and once for another trigger kind.
    Felu::Test::CountingAllocator::Scope counting;
    const std::size_t selected = selector.select(multi, 60, 100, RegionSelector::kTriggerSoleNote).size();
    selector.select(multi, 61, 10, RegionSelector::kTriggerWithOthers);
    EXPECT_EQ(counting.allocations(), 0u);
    EXPECT_EQ(selected, RegionSelector::kMaxSelected);
}
