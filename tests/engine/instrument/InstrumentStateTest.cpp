/*
 * Moves an instrument's state through JSON text in both directions and checks what a load takes,
 * refuses or fills in with defaults, and what a save writes. Text is parsed into a picojson value
 * and handed to setState; the result is read back through getters, through getState, or through
 * the callbacks and alerts reachable from the rig. Tests build their own InstrumentRig, and table
 * tests build one per row, so modules, alerts and counters do not carry over. The last tests count
 * what the link pool has created, first after loads with saved links and then across rendered
 * blocks.
 */
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/state/Configuration.h"
#include "framework/state/StateJsonWriter.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestEffect;
using Felu::Test::InstrumentTestLayer;

// picojson::parse returns an empty text on success. A parse error marks the test as failed but
// does not stop it, so whatever was read up to the error still goes on to the caller.
picojson::value parseInstrumentState(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

// The smallest full state: the instrument alone.
std::string minimalState(const std::string& extraMembers = "")
{
    // The raw text leaves the object open, so extraMembers has to begin with a comma of its own,
    // as in ,"comments":"note". With the empty default only the closing brace follows.
    return R"({"path":"@VorInstrument","uid":"instrument")" + extraMembers + "}";
}

// Hands back setState's own verdict, so a test can expect either acceptance or refusal.
bool loadInstrumentState(InstrumentRig& rig, const std::string& text) { return rig.instrument->setState(parseInstrumentState(text)); }

std::string saveText(InstrumentRig& rig)
{
    // getState fills the value it is given, so it starts as an empty object; a default-built
    // picojson value would be null.
    picojson::value state(picojson::object {});
    rig.instrument->getState(state);
    return Vudarar::StateJsonWriter::toText(state);
}

// Returns a copy of the members. A test may therefore index it with operator[], which adds a null
// member for an absent key, without changing the instrument.
picojson::object saveObjectInstrumentState(InstrumentRig& rig)
{
    picojson::value state(picojson::object {});
    rig.instrument->getState(state);
    return state.get<picojson::object>();
}

// Two test layers, two insert effects, two modulators with three links, one utility.
void addFixtureModules(InstrumentRig& rig)
{
    // The load comes first because a state that is taken clears the modules already there. Note
    // that ASSERT only leaves this helper: the calling test goes on with a partly filled rig.
    ASSERT_TRUE(loadInstrumentState(rig, minimalState(R"(,"tags":["pad","soft"],"comments":"warm")")));
    InstrumentTestLayer* first = rig.addLayer("LayerA");
    InstrumentTestLayer* second = rig.addLayer("LayerB");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    VorEffect* delay = rig.instrument->addEffect("@ITestFx", "Delay");
    VorEffect* chorus = rig.instrument->addEffect("@ITestFx", "Chorus");
    ASSERT_NE(delay, nullptr);
    ASSERT_NE(chorus, nullptr);
    VorModulator* lfo = rig.instrument->addModulator("@ITestMod", "Lfo");
    VorModulator* env = rig.instrument->addModulator("@ITestMod", "Env");
    ASSERT_NE(lfo, nullptr);
    ASSERT_NE(env, nullptr);
    ASSERT_NE(rig.instrument->addUtility("@ITestUtil", "Util"), nullptr);
    ASSERT_TRUE(lfo->addModulationLink(delay, 1, 0));
    ASSERT_TRUE(lfo->addModulationLink(chorus, 2, 0));
    ASSERT_TRUE(env->addModulationLink(delay, 3, 0));
    // Only the second link, index 1, gets values of its own, so reading them back at index 1 also
    // shows that the order of the links is kept. The fractions used are sums of powers of two,
    // which a float holds exactly.
    Vudarar::ModulationLinksModel& links = lfo->getLinks();
    links.setLinkAmount(1, 0.25f);
    links.setLinkMin(1, 0.125f);
    links.setLinkMax(1, 0.75f);
    links.setLinkPolarity(1, 1);
    links.setLinkXFlag(1, true);
    links.setLinkApplyOnce(1, true);
    links.setLinkShaper(1, 2);
    first->setParameter(2, 0.375f);
    delay->setParameter(1, 0.625f);
}

// Returns null when no modulator has the uid; if several had it, the last one visited would win.
VorModulator* findModulator(InstrumentRig& rig, const std::string& uid)
{
    VorModulator* found = nullptr;
    rig.instrument->getModulators().forEachPlugin([&found, &uid](VorModulator* module) {
        if (module->getUid() == uid)
            found = module;
    });
    return found;
}

// ---- Writing -------------------------------------------------------------------------

TEST(InstrumentState, AFreshInstrumentWritesNothing)
{
    // Nothing has been loaded here, and the object must come back without members. The other tests
    // that save therefore load at least the minimal state first.
    InstrumentRig rig;
    picojson::value state(picojson::object {});
    rig.instrument->getState(state);
    EXPECT_TRUE(state.get<picojson::object>().empty());
}

TEST(InstrumentState, SavedLoadedAndSavedAgainGivesTheSameTextWithEveryLink)
{
    std::string saved;
    {
        // The first rig is gone before the second is built, so what the second holds can only come
        // from the text.
        InstrumentRig rig;
        addFixtureModules(rig);
        saved = saveText(rig);
    }
    InstrumentRig rig;
    ASSERT_TRUE(loadInstrumentState(rig, saved));

    EXPECT_EQ(rig.instrument->getLayers().getNumPlugins(), 2u);
    VorModulator* lfo = findModulator(rig, "Lfo");
    VorModulator* env = findModulator(rig, "Env");
    ASSERT_NE(lfo, nullptr);
    ASSERT_NE(env, nullptr);
    // The links must be settled by the time setState returns, otherwise the counts and indexes
    // read below would not describe the whole saved set.
    EXPECT_FALSE(lfo->hasPendingLinks());
    ASSERT_EQ(lfo->getNumLinks(), 2);
    ASSERT_EQ(env->getNumLinks(), 1);
    const Vudarar::ModulationLinksModel& links = lfo->getLinks();
    EXPECT_EQ(links.getLinkTarget(1), "Chorus");
    EXPECT_EQ(links.getLinkTargetParameter(1), 2);
    EXPECT_FLOAT_EQ(links.getLinkAmount(1), 0.25f);
    EXPECT_FLOAT_EQ(links.getLinkMin(1), 0.125f);
    EXPECT_FLOAT_EQ(links.getLinkMax(1), 0.75f);
    EXPECT_EQ(links.getLinkPolarity(1), 1u);
    EXPECT_TRUE(links.getLinkXFlag(1));
    EXPECT_TRUE(links.getLinkApplyOnce(1));
    EXPECT_EQ(links.getLinkShaper(1), 2u);
    EXPECT_EQ(rig.instrument->getTags(), (std::vector<std::string> { "pad", "soft" }));
    EXPECT_EQ(rig.instrument->getComments(), "warm");
    // Comparing the whole text covers what the getters above do not read, such as the layer's
    // 0.375 and the delay's 0.625, as well as the order in which members are written.
    EXPECT_EQ(saveText(rig), saved);
}

TEST(InstrumentState, CommentsAreWrittenOnlyWhenNotEmpty)
{
    InstrumentRig rig;
    ASSERT_TRUE(loadInstrumentState(rig, minimalState()));
    // Uses count because operator[] on the saved object would create the very member whose absence
    // is checked.
    EXPECT_EQ(saveObjectInstrumentState(rig).count("comments"), 0u);
    ASSERT_TRUE(loadInstrumentState(rig, minimalState(R"(,"comments":"note")")));
    EXPECT_EQ(saveObjectInstrumentState(rig)["comments"].to_str(), "note");
}

TEST(InstrumentState, OnlyTheUiThreadAnnouncesABusyState)
{
    InstrumentRig rig;
    ASSERT_TRUE(loadInstrumentState(rig, minimalState()));
    std::vector<bool> busy;
    auto id = rig.events->stateBusy.addCallback([&busy](bool on) { busy.push_back(on); });
    saveObjectInstrumentState(rig);
    // A save on the test's own thread, which acts as the UI thread, brackets itself with exactly
    // one true and one false.
    EXPECT_EQ(busy, (std::vector<bool> { true, false }));
    busy.clear();
    std::string fromHostThread;
    std::thread saver([&rig, &fromHostThread] { fromHostThread = saveText(rig); });
    // Joining before anything is read keeps the rig, the text and the vector in the hands of one
    // thread at a time.
    saver.join();
    // This has to be checked before the comparison below, whose save runs on the test's own thread
    // and appends true and false again.
    EXPECT_TRUE(busy.empty());
    EXPECT_EQ(fromHostThread, saveText(rig));
}

// ---- Template and path checks --------------------------------------------------------

TEST(InstrumentState, TemplateVersionsDecideWhetherAStateIsTaken)
{
    struct Case {
        const char* description;
        const char* stateMembers;
        bool taken;
    };
    // Without a list every version is taken, while an empty list refuses "7". A state that names
    // no version counts as "0", so the list ["0"] takes it. A number inside the list does not keep
    // "7" from matching, and a list that is a plain text instead of an array restricts nothing.
    const Case cases[] = {
        { "{}", R"(,"templateVersion":"7")", true },
        { R"({"compatibleTemplateVersions":[]})", R"(,"templateVersion":"7")", false },
        { R"({"compatibleTemplateVersions":["0"]})", "", true },
        { R"({"compatibleTemplateVersions":["0"]})", R"(,"templateVersion":"7")", false },
        { R"({"compatibleTemplateVersions":[1,"7"]})", R"(,"templateVersion":"7")", true },
        { R"({"compatibleTemplateVersions":"7"})", R"(,"templateVersion":"x")", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description) + c.stateMembers);
        InstrumentRig rig(c.description);
        // The layer and the effect are there before the load, so both outcomes show: a taken state
        // clears them, a refused one leaves them.
        rig.addLayer("Kept");
        ASSERT_NE(rig.instrument->addEffect("@ITestFx", "KeptFx"), nullptr);
        EXPECT_EQ(loadInstrumentState(rig, minimalState(c.stateMembers)), c.taken);
        const auto alerts = (*rig.alerts).requests();
        if (c.taken) {
            EXPECT_TRUE(alerts.empty());
            // The loaded state names no layers, so zero means that the earlier layer was removed.
            EXPECT_EQ(rig.instrument->getLayers().getNumPlugins(), 0u);
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, "Error");
        EXPECT_EQ(alerts[0].message, "This preset is not compatible with this plugin version");
        EXPECT_EQ(alerts[0].kind, Vudarar::AlertKind::Caution);
        EXPECT_LE(alerts[0].buttons.size(), 1u);
        // A refused state leaves every module in place.
        EXPECT_EQ(rig.instrument->getLayers().getNumPlugins(), 1u);
        EXPECT_NE(rig.instrument->findModule("KeptFx"), nullptr);
        EXPECT_FALSE(rig.instrument->isPresetLoaded());
    }
}

TEST(InstrumentState, AStateOfAnotherPathIsRefusedWithoutAnAlert)
{
    // The rows are a different path, no path, a path that is a number, and a value that is not an
    // object at all. Unlike a template mismatch, these are refused silently, and the layer count
    // of 1 shows that the refusal comes before any clearing.
    for (const char* text : { R"({"path":"@Other","uid":"instrument"})", R"({"uid":"instrument"})",
                              R"({"path":3,"uid":"instrument"})", "[]" }) {
        SCOPED_TRACE(text);
        InstrumentRig rig;
        rig.addLayer("Kept");
        EXPECT_FALSE(loadInstrumentState(rig, text));
        EXPECT_EQ((*rig.alerts).count(), 0u);
        EXPECT_EQ(rig.instrument->getLayers().getNumPlugins(), 1u);
    }
}

// ---- Members -------------------------------------------------------------------------

TEST(InstrumentState, PitchBendComesFromTheStateThenTheDescription)
{
    struct Case {
        const char* description;
        const char* stateMembers;
        int up;
        int down;
        int steps;
        float inverse;
    };
    // The state wins over the description, and 12, 12 and 64 apply when neither gives a value. The
    // direction's own member wins over the common one: with 24 for both and 2 for up, the result
    // is 2 up and 24 down. The text "9" is not a number and is passed over, so up stays 12. Zero
    // steps give an inverse of 0 instead of a division by zero.
    const Case cases[] = {
        { "{}", R"(,"pitchBendRange":24)", 24, 24, 64, 1.0f / 64.0f },
        { "{}", "", 12, 12, 64, 1.0f / 64.0f },
        { R"({"pitchBendRange":5,"pitchBendRangeDown":7})", "", 5, 7, 64, 1.0f / 64.0f },
        { "{}", R"(,"pitchBendRange":24,"pitchBendRangeUp":2,"pitchBendSmoothSteps":0)", 2, 24, 0, 0.0f },
        { "{}", R"(,"pitchBendRangeUp":"9","pitchBendSmoothSteps":16)", 12, 12, 16, 1.0f / 16.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description) + c.stateMembers);
        InstrumentRig rig(c.description);
        ASSERT_TRUE(loadInstrumentState(rig, minimalState(c.stateMembers)));
        EXPECT_EQ(rig.instrument->getBendUp(), c.up);
        EXPECT_EQ(rig.instrument->getBendDown(), c.down);
        EXPECT_EQ(rig.instrument->getBendSteps(), c.steps);
        EXPECT_FLOAT_EQ(rig.instrument->getBendStepsInverse(), c.inverse);
        Vudarar::Configuration* configuration = rig.plugin->getConfiguration();
        ASSERT_NE(configuration, nullptr);
        // The default of -1 sets a missing entry apart from a stored 0, which is a legal number of
        // steps.
        EXPECT_EQ(configuration->getInt("bendUp", -1), c.up);
        EXPECT_EQ(configuration->getInt("bendDown", -1), c.down);
        EXPECT_EQ(configuration->getInt("bendSteps", -1), c.steps);
        picojson::object saved = saveObjectInstrumentState(rig);
        // The save writes the resolved values under separate up and down members, even when the
        // state had only the common one. Reading them as 64-bit integers also requires that they
        // were stored as integers.
        EXPECT_EQ(saved["pitchBendRangeUp"].get<std::int64_t>(), c.up);
        EXPECT_EQ(saved["pitchBendRangeDown"].get<std::int64_t>(), c.down);
        EXPECT_EQ(saved["pitchBendSmoothSteps"].get<std::int64_t>(), c.steps);
    }
}

TEST(InstrumentState, ALockedBendIgnoresTheStateAndLeavesTheConfiguration)
{
    InstrumentRig rig;
    // Without the lock this state would give 24, 24 and 0; with it, the three values set by hand
    // survive in the instrument and in the configuration.
    rig.instrument->setBendLocked(true);
    rig.instrument->setBendUp(4);
    rig.instrument->setBendDown(5);
    rig.instrument->setBendSteps(6);
    ASSERT_TRUE(loadInstrumentState(rig, minimalState(R"(,"pitchBendRange":24,"pitchBendSmoothSteps":0)")));
    EXPECT_EQ(rig.instrument->getBendUp(), 4);
    EXPECT_EQ(rig.instrument->getBendDown(), 5);
    EXPECT_EQ(rig.instrument->getBendSteps(), 6);
    Vudarar::Configuration* configuration = rig.plugin->getConfiguration();
    EXPECT_EQ(configuration->getInt("bendUp", -1), 4);
    EXPECT_EQ(configuration->getInt("bendDown", -1), 5);
    EXPECT_EQ(configuration->getInt("bendSteps", -1), 6);
}

TEST(InstrumentState, OlderPatchFormatsAnnounceEachUpgradeStep)
{
    struct Case {
        const char* stateMembers;
        std::vector<int> steps;
    };
    // The steps run from the version after the saved one up to the description's 3, so 1 gives 2
    // and 3. A missing version counts as 1, and 3 or anything newer announces nothing. The hugely
    // negative version starts at 1: counting up from the number itself would practically never
    // end.
    const Case cases[] = {
        { R"(,"patchFormatVersion":1)", { 2, 3 } },
        { "", { 2, 3 } },
        { R"(,"patchFormatVersion":2)", { 3 } },
        { R"(,"patchFormatVersion":3)", {} },
        { R"(,"patchFormatVersion":9)", {} },
        { R"(,"patchFormatVersion":-9223372036854775807)", { 1, 2, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateMembers);
        InstrumentRig rig(R"({"patchFormatVersion":3})");
        std::vector<int> seen;
        // Subscribed before the load, because the steps are announced while setState runs.
        auto id = rig.events->patchFormatUpgrade.addCallback([&seen](int version) { seen.push_back(version); });
        ASSERT_TRUE(loadInstrumentState(rig, minimalState(c.stateMembers)));
        EXPECT_EQ(seen, c.steps);
    }
}

TEST(InstrumentState, TagsKeepOnlyTextsAndEveryLoadCountsAsOnePresetChange)
{
    InstrumentRig rig;
    int updates = 0;
    auto id = rig.events->instrumentUpdated.addCallback([&updates](VorInstrument*) { ++updates; });
    const std::uint64_t before = rig.instrument->getPresetChangeCount();
    ASSERT_TRUE(loadInstrumentState(rig, minimalState(R"(,"tags":["a",1,"b",null,"c"],"stash":"kept","sourceProject":"X")")));
    // The number and the null are dropped and the remaining texts keep their order.
    EXPECT_EQ(rig.instrument->getTags(), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(rig.instrument->getStash(), "kept");
    EXPECT_EQ(rig.instrument->getSourceProject(), "X");
    EXPECT_EQ(rig.instrument->getTemplateVersion(), "0");
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(rig.instrument->isLoadingState());
    EXPECT_FALSE(loadInstrumentState(rig, R"({"path":"@Other"})"));
    // The refused load counts as well: one for the state that was taken and one for the other path
    // make two.
    EXPECT_EQ(rig.instrument->getPresetChangeCount(), before + 2);
    ASSERT_TRUE(loadInstrumentState(rig, minimalState(R"(,"tags":"a")")));
    // Tags that are not an array give an empty list. The stash is missing from this state and
    // becomes empty too, so a load replaces earlier values and does not merge with them.
    EXPECT_TRUE(rig.instrument->getTags().empty());
    EXPECT_TRUE(rig.instrument->getStash().empty());
}

TEST(InstrumentState, UnregisteredLegacyBusesAreLeftOutAndTheLoadGoesOn)
{
    InstrumentRig rig;
    // The two empty bus objects must neither add an effect nor stop the load, so the count of 1 is
    // the effect under "fxs" alone.
    ASSERT_TRUE(loadInstrumentState(rig, minimalState(R"(,"fxBuses":[{},{}],"fxs":{"a":[{"path":"@ITestFx","uid":"Fx"}]})")));
    EXPECT_EQ(rig.instrument->getEffects().getNumPlugins(), 1u);
    EXPECT_NE(rig.instrument->findModule("Fx"), nullptr);
}

// ---- Link pool -----------------------------------------------------------------------

std::string stateWithLinks(std::size_t count)
{
    // A comma goes before each link except the first, so a count of 0 still gives a valid empty
    // array. The links all aim at the same parameter of the same effect.
    std::string links;
    for (std::size_t i = 0; i < count; ++i)
        links += std::string(i == 0 ? "" : ",") + R"({"uid":"Fx","p":1})";
    return minimalState(R"(,"fxs":{"a":[{"path":"@ITestFx","uid":"Fx"}]},"mods":[{"path":"@ITestMod","uid":"Mod","links":[)" +
                        links + "]}]");
}

TEST(InstrumentState, ALoadGrowsTheLinkPoolByPolyphonyPerSavedLink)
{
    InstrumentRig rig(R"({"modulationLinksPoolSize":8})");
    ASSERT_TRUE(loadInstrumentState(rig, stateWithLinks(3)));
    // Three links at 68 each make 204 in total. The 8 from the description are part of that number
    // and not added to it, and the load must leave no link requests counted.
    EXPECT_EQ(rig.instrument->getLinkPool().getNumCreated(), (64u + 4u) * 3u);
    EXPECT_EQ(rig.instrument->getModulationLinkRequests(), 0u);
}

TEST(InstrumentState, BlocksAndNotesAfterALoadWithLinksNeverGrowTheLinkPool)
{
    InstrumentRig rig(R"({"modulationLinksPoolSize":8})");
    ASSERT_TRUE(loadInstrumentState(rig, stateWithLinks(3)));
    // Added after the load, which would have cleared it, since the state names no layers.
    rig.addLayer("Layer");
    const std::size_t created = rig.instrument->getLinkPool().getNumCreated();
    Felu::Test::StereoBlock block(64);
    // One block runs before counting starts, so set-up work done by the first block is not charged
    // to the notes.
    rig.process(block);
    {
        Felu::Test::CountingAllocator::Scope scope;
        // Each note gets a block of its own and no note-off follows, so the voices pile up to
        // eight held notes while the pool must stay as it is.
        for (int note = 60; note < 68; ++note) {
            rig.midi.add(0, 0x90, static_cast<unsigned char>(note), 100);
            rig.process(block);
        }
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(rig.instrument->getLinkPool().getNumCreated(), created);
}

TEST(InstrumentState, TheLinkPoolPreGrowthIsCapped)
{
    InstrumentRig rig(R"({"modulationLinksPoolSize":8})");
    // At 68 per link, 5000 links would ask for 340000, so the total must stop at the cap.
    ASSERT_TRUE(loadInstrumentState(rig, stateWithLinks(5000)));
    EXPECT_EQ(rig.instrument->getLinkPool().getNumCreated(), VorInstrument::kMaxLinkPoolPreGrowth);
}

} // namespace
