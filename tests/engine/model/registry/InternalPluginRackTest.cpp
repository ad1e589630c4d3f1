/*
 * Exercises racks, the ordered lists of modules that belong to an instrument, through adding,
 * replacing, detaching, saving, loading and broadcasting. Modules are created by tag from global
 * factories that the fixture fills first, and a shared live counter shows whether each one is
 * destroyed when it should be. Uids are looked up through the instrument as well as the rack, so
 * both views must agree after each change. Tests that fill a rack empty it again before it goes
 * out of scope.
 */
#include "engine/model/registry/VorPluginRacks.h"

#include "tests/support/JsonText.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

// A second utility kind lets the replacement test swap in a module of another type. The info
// objects need static storage, since their addresses serve as template arguments.
inline const VorPluginInfo kOtherUtilityInfo { "@TestUtil2", "Other Utility", "Tests", 0x16, 0, 0.1f };
inline const VorPluginInfo kLfoInfo { "@TestLfo", "Test LFO", "Tests", 0x1e, 0, 0.1f };

using ModuleRack = VorPluginRack<TestModule, VorModulator>;
using TestEffectsStack = BasicEffectsStack<TestModule>;

// Collects uids in walk order, so comparing the result checks order and content at once. The
// lambda is generic because racks differ in their module type.
template <typename Rack>
std::vector<std::string> uidsOf(const Rack& rack)
{
    std::vector<std::string> uids;
    rack.forEachPlugin([&uids](auto* plugin) { uids.push_back(plugin->getUid()); });
    return uids;
}

// A rack that counts its change notifications.
template <typename Base>
class CountingRack : public Base {
public:
    using Base::Base;
    // Replaces the base handler and only counts, so a test can tell one notification from several,
    // or from none.
    void pluginsChanged() override { ++changes; }
    int changes = 0;
};

// Makes the test kinds known to the factories before each case. A tag that isn't registered there
// is treated as unknown and creates nothing.
class InternalPluginRackTest : public SingletonFixture {
protected:
    void SetUp() override
    {
        // The counter is shared by all tests in the program, so each case has to start it from
        // zero.
        liveTestModules = 0;
        Vudarar::GlobalFactory<VorUtility>::getInstance().registerCreator(
            kTestUtilityInfo.key, &createTestUtility<&kTestUtilityInfo>, &kTestUtilityInfo);
        Vudarar::GlobalFactory<VorUtility>::getInstance().registerCreator(
            kOtherUtilityInfo.key, &createTestUtility<&kOtherUtilityInfo>, &kOtherUtilityInfo);
        registerTestModule<VorEffect, &kTestEffectInfo>();
        registerTestModule<VorModulator, &kLfoInfo>();
    }

    // Racks do not own their modules' lifetime beyond state loads: empty them here.
    template <typename Rack>
    static void destroyModules(Rack& rack)
    {
        // An empty list is a valid state for both rack kinds, and loading it destroys the modules
        // held so far. On failure the assertion leaves just this helper, not the calling test.
        ASSERT_TRUE(rack.setState(parseJson("[]")));
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
};

} // namespace

// The two rack kinds save differently: a plain rack writes a bare list, while the effects rack
// wraps it in an object under the key a.
TEST_F(InternalPluginRackTest, AnEmptyRackWalksNothingAndSavesAnEmptyList)
{
    VorUtilitiesStack utilities(&instrument, nullptr);
    int visited = 0;
    utilities.forEachPlugin([&visited](VorUtility*) { ++visited; });
    EXPECT_EQ(visited, 0);
    picojson::value state;
    utilities.getState(state);
    EXPECT_EQ(state.serialize(), "[]");

    TestEffectsStack effects(&instrument, nullptr);
    effects.getState(state);
    EXPECT_EQ(state.serialize(), R"({"a":[]})");
    // A walk registers as a reader while it runs, so zero here shows that the finished walk signed
    // off.
    EXPECT_EQ(utilities.getReaderCount(), 0u);
}

TEST_F(InternalPluginRackTest, CreatedModulesAreStartedAtTheirDefaultLevelAndNamedAfterTheirKind)
{
    CountingRack<VorUtilitiesStack> utilities(&instrument, nullptr);
    VorUtility* created = utilities.addPlugin("@TestUtil", "u");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isStarted());
    EXPECT_EQ(created->getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_EQ(created->getInstanceName(), "Test Utility");
    // One creation must give exactly one notification, although the module is also named, levelled
    // and started on the way.
    EXPECT_EQ(utilities.changes, 1);
    destroyModules(utilities);
}

// Adding under a taken uid swaps the module at its position instead of appending. The live count
// stays at 2, which shows that the old module was destroyed.
TEST_F(InternalPluginRackTest, AddingASecondModuleUnderAUidReplacesTheFirstInItsPlace)
{
    VorUtilitiesStack utilities(&instrument, nullptr);
    VorUtility* first = utilities.addPlugin("@TestUtil", "x");
    utilities.addPlugin("@TestUtil", "y");
    ASSERT_EQ(liveTestModules.load(), 2);

    VorUtility* second = utilities.addPlugin("@TestUtil2", "x");
    ASSERT_NE(second, nullptr);
    // Only the addresses are compared. The first module no longer exists at this point and must
    // not be dereferenced.
    EXPECT_NE(second, first);
    EXPECT_EQ(uidsOf(utilities), (std::vector<std::string> { "x", "y" }));
    EXPECT_EQ(utilities.getPlugin(0), second);
    EXPECT_EQ(instrument.find("x"), second);
    EXPECT_EQ(liveTestModules.load(), 2);
    destroyModules(utilities);
    EXPECT_EQ(liveTestModules.load(), 0);
}

TEST_F(InternalPluginRackTest, AnUnknownTagCreatesNothingAndAModuleThatWasToBeReplacedKeepsItsUid)
{
    CountingRack<VorUtilitiesStack> utilities(&instrument, nullptr);
    VorUtility* kept = utilities.addPlugin("@TestUtil", "x");
    // The successful add above was already counted, so the counter is cleared to isolate the two
    // failing calls.
    utilities.changes = 0;

    EXPECT_EQ(utilities.addPlugin("@Nowhere", "new"), nullptr);
    // The harder case: x is taken, so the call would normally replace it. As creation fails, the
    // old module must keep its uid, its lookup entry and its place.
    EXPECT_EQ(utilities.addPlugin("@Nowhere", "x"), nullptr);
    EXPECT_EQ(uidsOf(utilities), std::vector<std::string> { "x" });
    EXPECT_EQ(kept->getUid(), "x");
    EXPECT_EQ(instrument.find("x"), kept);
    EXPECT_EQ(utilities.changes, 0);
    destroyModules(utilities);
}

TEST_F(InternalPluginRackTest, DetachingHandsTheModuleOverAndAnAbsentUidGivesNull)
{
    CountingRack<VorUtilitiesStack> utilities(&instrument, nullptr);
    utilities.addPlugin("@TestUtil", "a");
    VorUtility* unnamed = utilities.addPlugin("@TestUtil", "b");
    utilities.addPlugin("@TestUtil", "c");
    // An empty uid is treated as an ordinary key, so detaching with an empty string finds exactly
    // this module.
    unnamed->moveToUid("");
    utilities.changes = 0;

    EXPECT_EQ(utilities.detachPlugin("zzz"), nullptr);
    EXPECT_EQ(utilities.changes, 0);
    EXPECT_EQ(utilities.detachPlugin(""), unnamed);
    EXPECT_EQ(uidsOf(utilities), (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ(utilities.changes, 1);
    // Detaching passes ownership to the caller. The module is still alive but outside the rack, so
    // emptying the rack can't reach it and the test destroys it by hand.
    EXPECT_EQ(liveTestModules.load(), 3);
    unnamed->destroy();
    destroyModules(utilities);
}

TEST_F(InternalPluginRackTest, ExistingModulesAreAppendedOrPutInFront)
{
    CountingRack<ModuleRack> rack(&instrument, nullptr);
    // Made with new and then handed over; emptying the rack at the end destroys them.
    auto* back = new TestModule(&instrument, "back");
    auto* front = new TestModule(&instrument, "front");
    rack.addPlugin(back, false);
    rack.addPluginToFront(front, false);
    EXPECT_EQ(uidsOf(rack), (std::vector<std::string> { "front", "back" }));
    EXPECT_EQ(rack.changes, 2);
    destroyModules(rack);
}

// Unlike addPlugin, putting a module in front never replaces one with the same uid. The newcomer
// gets an underscore, so a second a becomes a_ and both remain.
TEST_F(InternalPluginRackTest, TheEffectRackPutsAModuleCreatedByTagInFrontWithoutReplacing)
{
    TestEffectsStack effects(&instrument, nullptr);
    effects.addPlugin("@TestFx", "a");
    TestModule* front = effects.addPluginToFront("@TestFx", "a");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->getUid(), "a_");
    EXPECT_EQ(front->getInstanceName(), "Test Effect");
    EXPECT_EQ(effects.getPlugin(0), front);
    EXPECT_EQ(effects.getNumPlugins(), 2u);
    EXPECT_EQ(effects.addPluginToFront("@Nowhere", "n"), nullptr);
    EXPECT_EQ(effects.getNumPlugins(), 2u);
    destroyModules(effects);
}

TEST_F(InternalPluginRackTest, AStateThatIsNotAListChangesNothing)
{
    VorUtilitiesStack utilities(&instrument, nullptr);
    utilities.addPlugin("@TestUtil", "kept");
    // A plain rack refuses even the wrapped form that the effects rack writes, and a refusal
    // leaves the loaded module alone.
    for (const char* text : { "{}", "5", R"("text")", "null", R"({"a":[]})" })
        EXPECT_FALSE(utilities.setState(parseJson(text))) << text;
    EXPECT_EQ(uidsOf(utilities), std::vector<std::string> { "kept" });

    TestEffectsStack effects(&instrument, nullptr);
    effects.addPlugin("@TestFx", "fx");
    struct Case {
        const char* state;
        bool accepted;
        std::size_t modules;
    };
    // The rows run in order on one rack. The first four are refused and leave the fx module in
    // place. The last two show that both forms load, wrapped or as a bare list, and that each load
    // replaces the content and doesn't add to it.
    const Case cases[] = {
        { R"({})", false, 1 },
        { R"({"a":5})", false, 1 },
        { R"("a")", false, 1 },
        { "3", false, 1 },
        { R"({"a":[{"path":"@TestFx","uid":"one"}]})", true, 1 },
        { R"([{"path":"@TestFx","uid":"one"},{"path":"@TestFx","uid":"two"}])", true, 2 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effects.setState(parseJson(c.state)), c.accepted) << c.state;
        EXPECT_EQ(effects.getNumPlugins(), c.modules) << c.state;
    }
    destroyModules(utilities);
    destroyModules(effects);
}

TEST_F(InternalPluginRackTest, LoadingSkipsElementsWithoutPathOrIdentityAndUnknownOrRefusingModules)
{
    ModuleRack rack(&instrument, nullptr);
    // Only the first and last elements are usable. Those between lack a path, have it empty, are
    // no object, or name an unknown tag; the one with a numeric uid gets as far as a created
    // module, which then refuses the state. Bad elements are skipped without failing the load as a
    // whole.
    const char* state = R"([
        {"path":"@TestLfo","uid":"a"},
        {"uid":"cloneOnly"},
        {"path":"","uid":""},
        7,
        {"path":"@Nowhere","uid":"n"},
        {"path":"@TestLfo","uid":5},
        {"path":"@TestLfo","uid":"b"}])";
    ASSERT_TRUE(rack.setState(parseJson(state)));
    EXPECT_EQ(uidsOf(rack), (std::vector<std::string> { "a", "b" }));
    // The module that refused its state was destroyed at once.
    EXPECT_EQ(liveTestModules.load(), 2);
    destroyModules(rack);
}

// The uids are deliberately out of alphabetical order, so a rack that sorted them would fail.
TEST_F(InternalPluginRackTest, ASavedRackReloadsWithTheSameModulesOrderAndUids)
{
    ModuleRack rack(&instrument, nullptr);
    rack.addPlugin("@TestLfo", "z");
    rack.addPlugin("@TestLfo", "a");
    rack.addPlugin("@TestLfo", "m")->setParameter(3, 0.25f);
    picojson::value saved;
    rack.getState(saved);

    // Loads over the modules that were just saved. They hold the same uids when the load begins,
    // yet the new ones must not end up with altered names, and the live count must return to 3.
    ASSERT_TRUE(rack.setState(saved));
    EXPECT_EQ(uidsOf(rack), (std::vector<std::string> { "z", "a", "m" }));
    EXPECT_FLOAT_EQ(rack.getPlugin(2)->getParameter(3), 0.25f);
    EXPECT_EQ(liveTestModules.load(), 3);
    for (const char* uid : { "z", "a", "m" })
        EXPECT_EQ(instrument.find(uid), rack.findPlugin(uid)) << uid;

    ModuleRack copy(&instrument, nullptr);
    // Both racks belong to one instrument, so the first must give up its uids before the copy
    // claims the same ones.
    destroyModules(rack);
    ASSERT_TRUE(copy.setState(saved));
    EXPECT_EQ(uidsOf(copy), (std::vector<std::string> { "z", "a", "m" }));
    destroyModules(copy);
}

// The source counts as number 1, so clones start at [2]. An index already on the uid is replaced
// and not extended: a[1] leads to a[2]. Zero, negative, fractional-form and text counts all give
// no clones.
TEST_F(InternalPluginRackTest, ClonesAreNumberedAfterTheirSourceWithinTheBound)
{
    struct Case {
        const char* uid;
        const char* numClones;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "lfo", "2", { "lfo", "lfo[2]", "lfo[3]" } },
        { "a[1]", "1", { "a[1]", "a[2]" } },
        { "lfo[1]", "2", { "lfo[1]", "lfo[2]", "lfo[3]" } },
        { "x", "0", { "x" } },
        { "x", "-3", { "x" } },
        { "x", "2.0", { "x" } },
        { "x", R"("2")", { "x" } },
    };
    for (const Case& c : cases) {
        ModuleRack rack(&instrument, nullptr);
        // numClones is pasted in as raw JSON, which lets the table supply a number, 2.0 or a
        // quoted string.
        const std::string element = std::string(R"([{"path":"@TestLfo","uid":")") + c.uid + R"(","numClones":)"
            + c.numClones + "}]";
        ASSERT_TRUE(rack.setState(parseJson(element))) << element;
        EXPECT_EQ(uidsOf(rack), c.expected) << element;
        destroyModules(rack);
    }
}

TEST_F(InternalPluginRackTest, ClonesCarryTheirSourceIndexCollapsedEditorAndRenamedReferences)
{
    // The targets entry refers to the source by its uid two levels down, to show that references
    // are renamed at depth.
    ModuleRack rack(&instrument, nullptr);
    ASSERT_TRUE(rack.setState(parseJson(R"([{"path":"@TestLfo","uid":"lfo","numClones":2,"instanceName":"LFO",
        "targets":{"inner":{"mainEnv":"lfo"}}}])")));
    ASSERT_EQ(rack.getNumPlugins(), 3u);
    for (std::size_t k = 1; k <= 2; ++k) {
        const picojson::value& stored = rack.getPlugin(k)->lastState;
        // Clone k gets the number k + 1, so the first is lfo[2] while its stored index is 1. The
        // same suffix goes on the uid, the instance name and the nested reference.
        const std::string suffix = "[" + std::to_string(k + 1) + "]";
        EXPECT_EQ(stored.get("clonedFrom_").get<std::string>(), "lfo") << k;
        EXPECT_EQ(stored.get("cloneIndex_").get<std::int64_t>(), static_cast<std::int64_t>(k)) << k;
        EXPECT_TRUE(stored.get("editorCollapsed").get<bool>()) << k;
        EXPECT_EQ(stored.get("targets").get("inner").get("mainEnv").get<std::string>(), "lfo" + suffix) << k;
        EXPECT_EQ(rack.getPlugin(k)->getInstanceName(), "LFO" + suffix) << k;
    }
    // The source must not be marked as a clone of itself.
    EXPECT_FALSE(rack.getPlugin(0)->lastState.contains("clonedFrom_"));
    destroyModules(rack);
}

TEST_F(InternalPluginRackTest, AHugeCloneCountIsClampedPerElement)
{
    ModuleRack rack(&instrument, nullptr);
    ASSERT_TRUE(rack.setState(parseJson(R"([{"path":"@TestLfo","uid":"c","numClones":1000000}])")));
    // The limit applies to the clones alone, so the source comes on top. The last clone is
    // numbered one above the limit; c[128] thus means 127 clones and 128 modules.
    EXPECT_EQ(rack.getNumPlugins(), static_cast<std::size_t>(ModuleRack::kMaxClonesPerElement + 1));
    EXPECT_EQ(rack.getPlugin(ModuleRack::kMaxClonesPerElement)->getUid(), "c[128]");
    destroyModules(rack);
}

TEST_F(InternalPluginRackTest, AnEmptyChangeFunctionThrowsAndPublishesNothing)
{
    CountingRack<VorUtilitiesStack> utilities(&instrument, nullptr);
    utilities.addPlugin("@TestUtil", "u");
    VorUtility* before = utilities.getPlugin(0);
    // Calling an empty std::function throws. The exception must reach the caller before any new
    // list is put in place, so the old module and the count stay.
    EXPECT_THROW(utilities.updatePluginList(VorUtilitiesStack::Change()), std::bad_function_call);
    EXPECT_EQ(utilities.getPlugin(0), before);
    EXPECT_EQ(utilities.getNumPlugins(), 1u);
    destroyModules(utilities);
}

TEST_F(InternalPluginRackTest, BroadcastsReachEveryModuleInListOrder)
{
    ModuleRack rack(&instrument, nullptr);
    TestModule* first = rack.addPlugin("@TestLfo", "1");
    TestModule* second = rack.addPlugin("@TestLfo", "2");
    // The argument reaches each module unchanged and exactly once, which comparing the whole
    // vector proves.
    rack.notifyPlugins(2);
    EXPECT_EQ(first->notifications, std::vector<std::uint32_t> { 2 });
    EXPECT_EQ(second->notifications, std::vector<std::uint32_t> { 2 });
    // Modules created by tag are already running, so stopping has to come first for the later
    // start to show an effect.
    rack.stopPlugins();
    EXPECT_FALSE(first->isStarted());
    EXPECT_FALSE(second->isStarted());
    rack.startPlugins();
    EXPECT_TRUE(second->isStarted());
    rack.suspendPlugins();
    rack.resumePlugins();
    // Each broadcast is a walk of its own; a reader left registered by any of them would leave the
    // count above zero.
    EXPECT_EQ(rack.getReaderCount(), 0u);
    destroyModules(rack);
}

TEST_F(InternalPluginRackTest, AWalkPastTheEndThrowsAfterGivingItsReaderCountBack)
{
    ModuleRack rack(&instrument, nullptr);
    rack.addPlugin("@TestLfo", "1");
    // The braces confine the reader, so its destructor runs while the exception unwinds. size() is
    // one past the last valid index.
    EXPECT_THROW(
        {
            ModuleRack::Reader reader(rack);
            reader.at(reader.size());
        },
        std::out_of_range);
    EXPECT_EQ(rack.getReaderCount(), 0u);
    destroyModules(rack);
}

// Each flag is changed while the other is watched, so storing both in one value without masking
// would fail here.
TEST_F(InternalPluginRackTest, FlagsForRebuildingAndViewsAreSeparate)
{
    ModuleRack rack(&instrument, nullptr);
    EXPECT_FALSE(rack.isRebuilding());
    EXPECT_FALSE(rack.isView());
    rack.setRebuilding(true);
    EXPECT_TRUE(rack.isRebuilding());
    EXPECT_FALSE(rack.isView());
    rack.setView(true);
    rack.setRebuilding(false);
    EXPECT_TRUE(rack.isView());
    EXPECT_EQ(rack.getEngineObject(), &instrument.events);
}
