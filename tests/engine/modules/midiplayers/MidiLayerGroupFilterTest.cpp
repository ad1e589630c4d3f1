/*
 * Tests a filter that lets note-ons through only while a source module's current group name equals
 * the filter's own value. The fixture builds a source with fixed names and an unbound filter in
 * one rig; tests bind the two by uid, pick a group on the source and offer MIDI messages to the
 * filter. Binding takes two steps: setFilter stores the uid and the value, and
 * refreshParameterValues looks the uid up. While no source is resolved, note-ons pass.
 */
#include "engine/modules/midiplayers/MidiLayerGroupFilter.h"

#include "engine/host/PluginEvents.h"
#include "tests/engine/modules/midiplayers/GroupSourceFixtures.h"
#include "tests/engine/modules/midiplayers/PlayerRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Vor::MidiLayerGroupFilter;

namespace {

class GroupFilter : public ::testing::Test {
protected:
    GroupFilter()
    {
        // The first two names differ only in letter case and the third is empty. Tests pick them
        // by index, 0 to 2.
        source.reset(new TestGroupSource(&rig.instrument, "source"));
        source->setNames({ "legato", "Legato", "" });
        filter = rig.make<MidiLayerGroupFilter>("filter");
    }

    void bind(const std::string& uid, const std::string& value)
    {
        filter->setFilter(uid, value);
        filter->refreshParameterValues(true);
    }

    // Declared before the handles, so it is destroyed after them and the instrument outlives the
    // modules made on it.
    PlayerRig rig;
    ModuleHandle<TestGroupSource> source;
    ModuleHandle<MidiLayerGroupFilter> filter;
};

} // namespace

TEST_F(GroupFilter, PassesOrDropsNoteOnsByTheSourcesGroupByteForByte)
{
    struct Case {
        const char* filterValue;
        int group; // -1: the default name
        std::uint8_t status;
        std::uint8_t velocity;
        bool passes;
    };
    // The high half of the status byte decides the treatment: 0x95 is held to the same name test
    // as 0x90, while 0x80, 0xA0 and 0xB0 skip it even when the names differ.
    const Case cases[] = {
        { "legato", 0, 0x90, 100, true },  // equal names
        { "legato", 1, 0x90, 100, false }, // letter case differs
        { "", 2, 0x90, 100, true },        // two empty names
        { "legato", 1, 0x95, 0, false },   // velocity 0 on another channel is still a note-on
        { "legato", 1, 0x80, 0, true },    // note-offs always pass
        { "legato", 1, 0xB0, 64, true },   // controllers always pass
        { "legato", 1, 0xA0, 64, true },   // poly aftertouch always passes
        { "default", -1, 0x90, 100, true },
    };
    for (const Case& c : cases) {
        bind("source", c.filterValue);
        if (c.group < 0)
            source->pickDefault();
        else
            ASSERT_TRUE(source->pick(static_cast<std::size_t>(c.group)));
        const Offered result = offer(*filter, c.status, 60, c.velocity);
        EXPECT_EQ(result.passed, c.passes) << c.filterValue << " group " << c.group << " status " << int(c.status);
        // The key number stays 60 for dropped messages as well.
        EXPECT_EQ(result.data1, 60);
    }
}

TEST_F(GroupFilter, WithoutASourceEveryNoteOnPasses)
{
    // Group 1 is "Legato", but nothing is bound yet, so no name is compared.
    source->pick(1);
    EXPECT_TRUE(offer(*filter, 0x90, 60, 100).passed);
    filter->setFilter("source", "legato"); // unresolved until the refresh
    EXPECT_TRUE(offer(*filter, 0x90, 60, 100).passed);
}

TEST_F(GroupFilter, ResolvingAnUnknownUidEmptiesItAndANonSourceKeepsItWithoutASource)
{
    // No module has this uid, so the refresh clears it. The value "legato" alone blocks nothing.
    bind("nobody", "legato");
    EXPECT_EQ(filter->getSourceUid(), "");
    EXPECT_EQ(filter->getSource(), nullptr);
    EXPECT_TRUE(offer(*filter, 0x90, 60, 100).passed);

    ModuleHandle<TestModule> plain(new TestModule(&rig.instrument, "plain"));
    // This uid belongs to a module that offers no groups. The refresh keeps the uid but leaves the
    // source null.
    bind("plain", "legato");
    EXPECT_EQ(filter->getSourceUid(), "plain");
    EXPECT_EQ(filter->getSource(), nullptr);
    EXPECT_TRUE(offer(*filter, 0x90, 60, 100).passed);
}

TEST_F(GroupFilter, FollowsARenameAndBecomesAPassThroughWhenTheSourceIsRemoved)
{
    bind("source", "legato");
    source->pick(1);
    ASSERT_TRUE(source->setUid("renamed"));
    EXPECT_EQ(filter->getSourceUid(), "renamed");
    // "Legato" still differs from "legato", so a dropped note shows that the link survived the
    // rename.
    EXPECT_FALSE(offer(*filter, 0x90, 60, 100).passed);

    // Only the event is fired; the source object itself is still alive. The filter lets go of both
    // pointer and uid on the event alone.
    rig.events().pluginRemoved.fire("renamed");
    EXPECT_EQ(filter->getSource(), nullptr);
    EXPECT_EQ(filter->getSourceUid(), "");
    EXPECT_TRUE(offer(*filter, 0x90, 60, 100).passed);
}

TEST_F(GroupFilter, SavesItsBindingWheneverItIsSetAndReadsItBackUnresolved)
{
    struct Case {
        const char* uid;
        bool resolve;
    };
    for (const Case& c : { Case { "source", true }, Case { "source", false }, Case { "plain", true } }) {
        // Has to exist in the third case, since a refresh would empty the uid "plain" if no module
        // had it.
        ModuleHandle<TestModule> plain(new TestModule(&rig.instrument, "plain"));
        filter->setFilter(c.uid, "pizz");
        if (c.resolve)
            filter->refreshParameterValues(true);
        picojson::value state;
        filter->getProgramState(state, false);
        const auto& members = state.get<picojson::object>();
        ASSERT_TRUE(members.count(MidiLayerGroupFilter::kSourceKey)) << c.uid;
        EXPECT_EQ(members.at(MidiLayerGroupFilter::kSourceKey).get<std::string>(), c.uid);
        EXPECT_EQ(members.at(MidiLayerGroupFilter::kFilterValueKey).get<std::string>(), "pizz");

        ModuleHandle<MidiLayerGroupFilter> copy = rig.make<MidiLayerGroupFilter>("copy");
        ASSERT_TRUE(copy->setProgramStateFromJson(state, false));
        EXPECT_EQ(copy->getSourceUid(), c.uid);
        EXPECT_EQ(copy->getFilterValue(), "pizz");
        EXPECT_EQ(copy->getSource(), nullptr);
    }

    // An empty uid and value leave both keys out of the saved state.
    filter->setFilter("", "");
    picojson::value empty;
    filter->getProgramState(empty, false);
    EXPECT_FALSE(empty.get<picojson::object>().count(MidiLayerGroupFilter::kSourceKey));
    EXPECT_FALSE(empty.get<picojson::object>().count(MidiLayerGroupFilter::kFilterValueKey));
}

TEST_F(GroupFilter, HasSixParametersTheLastOneUnusedAndFiltersWithoutAllocating)
{
    EXPECT_EQ(filter->getNumParameters(), 6);
    EXPECT_EQ(filter->getParameterName(5), "Unused");
    EXPECT_EQ(filter->getParameterName(3), "unused");
    EXPECT_EQ(filter->getParameterDefault(5), 0.0f);
    EXPECT_STREQ(filter->getPluginInfo()->displayName, "Group Filtering");

    bind("source", "legato");
    CountingAllocator::Scope scope;
    for (int i = 0; i < 100; ++i) {
        // Cycling through the groups runs both outcomes: index 0 matches and passes, 1 and 2 are
        // dropped.
        source->pick(static_cast<std::size_t>(i % 3));
        offer(*filter, 0x90, 60, 100);
        offer(*filter, 0x80, 60, 0);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
