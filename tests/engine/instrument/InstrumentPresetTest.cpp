/*
 * Checks the ways an instrument takes a preset: from a file below an expansion's presets folder,
 * through a reference held in a state, from a quick slot in the configuration, and as the initial
 * preset. Each stored state carries its own tag, so reading the tags afterwards tells which state
 * is in force, or that a failed load changed nothing. loadPreset returns 1 on success, 0 when
 * there is nothing it can read and -1 when the text it read is refused or incomplete;
 * getPresetLoadError then gives the reason.
 */
#include "engine/content/VorProject.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/state/Configuration.h"

#include "tests/support/InstrumentRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using Felu::Test::InstrumentRig;

// The tag goes into the JSON without escaping, so it must not contain quotes or backslashes.
std::string stateTagged(const std::string& tag)
{
    return R"({"path":"@VorInstrument","uid":"instrument","tags":[")" + tag + R"("]})";
}

// A rig with one expansion folder holding presets.
struct PresetRig {
    // "secret" lies beside the presets folder, where only a name that climbs out of it could
    // reach, and "Self" is a reference to itself. The state tagged "start" is loaded last and is
    // what a refused load must leave behind.
    PresetRig()
    {
        content.write("presets/Bass/Warm", stateTagged("warm"));
        content.write("presets/Self", R"({"internalPresetPath":"Self"})");
        content.write("secret", stateTagged("outside"));
        expansion = rig.project->addExpansion(content.str(), "");
        EXPECT_NE(expansion, nullptr);
        EXPECT_TRUE(rig.instrument->setState(std::string(stateTagged("start"))));
    }
    std::vector<std::string> tags() const { return rig.instrument->getTags(); }

    InstrumentRig rig;
    Felu::Test::TempDir content;
    VorExpansion* expansion = nullptr;
};

using Tags = std::vector<std::string>;

TEST(InstrumentPresets, SanitizedFileNamesLoseTheReservedCharacters)
{
    // Reserved characters are removed and not replaced, so "a/b:c*d" shrinks to "abcd" and
    // different names can end up equal. Spaces stay, and an empty name stays empty.
    const std::pair<std::string, std::string> cases[] = {
        { "a/b:c*d", "abcd" }, { "x\\y?z\"<w>", "xyzw" }, { "plain name", "plain name" }, { "", "" }
    };
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        VorInstrument::sanitizeFileName(text);
        EXPECT_EQ(text, expected) << input;
    }
}

TEST(InstrumentPresets, APresetNameWithBackslashesReadsBelowThePresetsFolder)
{
    PresetRig presets;
    EXPECT_EQ(presets.rig.instrument->loadPreset("Bass\\Warm", presets.expansion, false), 1);
    EXPECT_EQ(presets.tags(), Tags { "warm" });
    // The backslash is turned into a folder separator only for reading the file. The current name
    // keeps the spelling the caller gave.
    EXPECT_EQ(presets.rig.instrument->getCurrentPresetName(), "Bass\\Warm");
    EXPECT_EQ(presets.rig.instrument->getCurrentPresetExpansion(), presets.expansion);
}

TEST(InstrumentPresets, ModulesReachThePresetExpansionThroughTheInstrumentInterface)
{
    PresetRig presets;
    ASSERT_EQ(presets.rig.instrument->loadPreset("Bass\\Warm", presets.expansion, false), 1);
    // Calls through the base interface, the only view a module has of its owner, so the getter
    // must be reachable there and give the same expansion.
    const IVorInstrument& owner = *presets.rig.instrument;
    EXPECT_EQ(owner.getCurrentPresetExpansion(), presets.expansion);
}

TEST(InstrumentPresets, UnreadableOrEscapingNamesLoadNothing)
{
    PresetRig presets;
    // The names climb out with either slash, start at the root, are empty or do not exist. The one
    // with a zero byte is built with its length of 11, since a plain literal would end after
    // "Bass/Warm" and name a real preset.
    const std::string names[] = { "Missing", "../secret", "Bass/../../secret", "..\\secret", "/secret",
                                  std::string("Bass/Warm\0x", 11), "" };
    for (const std::string& name : names) {
        EXPECT_EQ(presets.rig.instrument->loadPreset(name, presets.expansion, false), 0) << name;
        EXPECT_EQ(presets.tags(), Tags { "start" }) << name;
    }
    // Two dots inside a longer folder name are allowed; only a ".." that stands alone between
    // separators climbs up.
    EXPECT_TRUE(VorInstrument::isSafePresetName("a..b/c"));
}

TEST(InstrumentPresets, APresetThatGivesNoStateSaysWhyAndLeavesTheInstrumentAsItWas)
{
    PresetRig presets;
    VorInstrument& instrument = *presets.rig.instrument;
    // The 300 control characters end up in the parser's message, which tests both the length limit
    // and the replacement of unprintable characters below.
    const std::string longJunk = "{\"tags\":" + std::string(300, '\x01') + "}";
    struct Case {
        const char* name;
        std::string text; // written below the presets folder unless empty
        int result;
        std::string reason; // the whole reason, or its start for a parser's text
    };
    // The result is 0 when no file was read and -1 once there was text to judge. "Cut" ends after
    // 20 characters, in the middle of the path string. "List" is valid JSON but no object.
    // "Dangling" gives -1 although its target is missing, because the reference file itself was
    // found.
    const Case cases[] = {
        { "Missing", "", 0, VorInstrument::kPresetMissingError },
        { "../secret", "", 0, VorInstrument::kPresetUnsafeNameError },
        { "Cut", stateTagged("cut").substr(0, 20), -1, VorInstrument::kStateNotJsonPrefix },
        { "Junk", longJunk, -1, VorInstrument::kStateNotJsonPrefix },
        { "Other", R"({"path":"@Other","uid":"instrument"})", -1, VorInstrument::kStateOtherInstrumentError },
        { "List", "[1,2]", -1, VorInstrument::kStateNotAnObjectError },
        { "Packed", "x\x01\x02\x03\x04", -1, VorInstrument::kStateUnreadableError },
        { "Dangling", R"({"internalPresetPath":"Missing"})", -1, VorInstrument::kStateReferenceError },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty())
            presets.content.write(std::string("presets/") + c.name, c.text);
        EXPECT_EQ(instrument.loadPreset(c.name, presets.expansion, false), c.result);
        const std::string& reason = instrument.getPresetLoadError();
        // Only the start is compared, since a JSON error continues with the parser's own words.
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << reason;
        EXPECT_LE(reason.size(), std::string(VorInstrument::kStateNotJsonPrefix).size()
                                     + VorInstrument::kMaxErrorDetailLength
                                     + std::string(VorInstrument::kStateNotJsonSuffix).size());
        // The cast is needed because isprint is undefined for negative char values.
        EXPECT_TRUE(std::all_of(reason.begin(), reason.end(), [](char ch) { return std::isprint(static_cast<unsigned char>(ch)); }))
            << reason;
        EXPECT_EQ(presets.tags(), Tags { "start" });
        // Still true from the "start" state: a failed load does not take back the earlier success.
        EXPECT_TRUE(instrument.isPresetLoaded());
    }
    // The last argument selects the quick slots, which need no expansion. An empty slot gives 0
    // like a missing file, but with its own reason.
    EXPECT_EQ(instrument.loadPreset("A", nullptr, true), 0);
    EXPECT_EQ(instrument.getPresetLoadError(), VorInstrument::kQuickSlotEmptyError);
    // Without the instrument's uid the state is applied as it is, and still reported.
    presets.content.write("presets/NoUid", R"({"path":"@VorInstrument","tags":["nouid"]})");
    EXPECT_EQ(instrument.loadPreset("NoUid", presets.expansion, false), -1);
    EXPECT_EQ(instrument.getPresetLoadError(), VorInstrument::kStateWithoutUidError);
    EXPECT_EQ(presets.tags(), Tags { "nouid" });
    // A successful load clears the reason, so an old error does not linger.
    EXPECT_EQ(instrument.loadPreset("Bass/Warm", presets.expansion, false), 1);
    EXPECT_TRUE(instrument.getPresetLoadError().empty());
}

TEST(InstrumentPresets, AnIncompatiblePresetIsLeftToItsLoaderToReport)
{
    InstrumentRig rig(R"({"compatibleTemplateVersions":["0"]})");
    Felu::Test::TempDir content;
    content.write("presets/Future", R"({"path":"@VorInstrument","uid":"instrument","templateVersion":"7"})");
    VorExpansion* expansion = rig.project->addExpansion(content.str(), "");
    ASSERT_NE(expansion, nullptr);
    EXPECT_EQ(rig.instrument->loadPreset("Future", expansion, false), -1);
    // The mismatch is returned as the reason and no alert is raised, so whoever called loadPreset
    // decides how to show it.
    EXPECT_EQ(rig.instrument->getPresetLoadError(), VorInstrument::kTemplateMismatchMessage);
    EXPECT_EQ((*rig.alerts).count(), 0u);
}

TEST(InstrumentPresets, AReferenceLoadsThePresetAndIsRememberedUntilAFullLoad)
{
    PresetRig presets;
    VorInstrument& instrument = *presets.rig.instrument;
    EXPECT_TRUE(instrument.setState(std::string(R"({"internalPresetPath":"Bass/Warm"})")));
    EXPECT_EQ(presets.tags(), Tags { "warm" });
    EXPECT_EQ(instrument.getInternalPresetPath(), "Bass/Warm");
    picojson::value reference(picojson::object {});
    // Only the remembered path is written, which is why the object must have exactly one member.
    instrument.getStateAsPresetReference(reference);
    const picojson::object& members = reference.get<picojson::object>();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.at("internalPresetPath").to_str(), "Bass/Warm");

    // Failed references keep the remembered path.
    for (const char* path : { "", "<ab", "<abcdefg", "Missing", "Self" }) {
        const std::string state = std::string(R"({"internalPresetPath":")") + path + "\"}";
        EXPECT_FALSE(instrument.setState(state)) << path;
        EXPECT_EQ(instrument.getInternalPresetPath(), "Bass/Warm") << path;
    }
    EXPECT_TRUE(instrument.setState(stateTagged("full")));
    // A full state no longer matches the referenced preset, so the path is forgotten.
    EXPECT_TRUE(instrument.getInternalPresetPath().empty());
}

TEST(InstrumentPresets, AReferenceWithoutExpansionsIsRefused)
{
    InstrumentRig rig;
    // With no expansion there is no folder to look in. The refusal also leaves a fresh instrument
    // marked as having no preset.
    EXPECT_FALSE(rig.instrument->setState(std::string(R"({"internalPresetPath":"Bass/Warm"})")));
    EXPECT_FALSE(rig.instrument->isPresetLoaded());
}

TEST(InstrumentPresets, AQuickSlotLoadsTheStateStoredInTheConfiguration)
{
    InstrumentRig rig;
    Vudarar::Configuration* configuration = rig.plugin->getConfiguration();
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(rig.instrument->loadPreset("A", nullptr, true), 0);
    // The state of slot "A" lives under the key "A.state". Plain JSON text without the compression
    // marker is accepted as it is.
    configuration->setString("A.state", stateTagged("slot"));
    EXPECT_EQ(rig.instrument->loadPreset("A", nullptr, true), 1);
    EXPECT_EQ(rig.instrument->getTags(), Tags { "slot" });
}

TEST(InstrumentPresets, CopiedSettingsSkipUidsMissingOnEitherSide)
{
    InstrumentRig source;
    InstrumentRig target;
    VorEffect* from = source.instrument->addEffect("@ITestFx", "Shared");
    VorEffect* to = target.instrument->addEffect("@ITestFx", "Shared");
    ASSERT_NE(source.instrument->addEffect("@ITestFx", "OnlyThere"), nullptr);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    from->setParameter(1, 0.8f);
    // Of the three uids only "Shared" exists on both sides. The other two are skipped without
    // making the call fail, and no effect is created in the target.
    EXPECT_TRUE(target.instrument->copySettingsFrom({ "Shared", "OnlyThere", "Nowhere" }, source.instrument.get()));
    EXPECT_FLOAT_EQ(to->getParameter(1), 0.8f);
    EXPECT_EQ(target.instrument->getEffects().getNumPlugins(), 1u);
}

} // namespace

namespace {

TEST(InstrumentQuickSlot, ASavedSlotSurvivesTheConfigurationFileAndRestoresTheState)
{
    // The round trip has to work with and without compression, since the slot text differs between
    // the two.
    for (const char* overrides : { R"({"useCompression":true})", R"({"useCompression":false})" }) {
        SCOPED_TRACE(overrides);
        Felu::Test::InstrumentRig rig(overrides);
        ASSERT_TRUE(rig.instrument->setState(std::string(stateTagged("slot"))));
        rig.instrument->setProgramName("Lead");
        // Saving is asked for by an event and not by a direct call. The program name goes under
        // "A" and the state under "A.state".
        rig.events->saveQuickSlotPresetRequested.fire("A");
        Vudarar::Configuration* configuration = rig.plugin->getConfiguration();
        ASSERT_NE(configuration, nullptr);
        EXPECT_EQ(configuration->getString("A", ""), "Lead");

        // The file on disk is strict JSON text holding the slot.
        const std::string file = configuration->getPath();
        picojson::value reread;
        const std::string error = picojson::parse(reread, Felu::Test::readFileBytes(file));
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(reread.is<picojson::object>());
        const picojson::object& members = reread.get<picojson::object>();
        ASSERT_TRUE(members.count("A.state") == 1 && members.at("A.state").is<std::string>());
        // The value in memory is emptied and then refilled from the text read back from the file,
        // so the load below uses what was really on disk.
        configuration->setString("A.state", "");
        configuration->setString("A.state", members.at("A.state").get<std::string>());

        // Another state is loaded in between; without it the tag "slot" would still be there and
        // the reload would prove nothing.
        ASSERT_TRUE(rig.instrument->setState(std::string(stateTagged("other"))));
        EXPECT_EQ(rig.instrument->loadPreset("A", nullptr, true), 1);
        EXPECT_EQ(rig.instrument->getTags(), Tags { "slot" });
        EXPECT_EQ(rig.instrument->getProgramName(), "Lead");
    }
}

TEST(InstrumentQuickSlot, AMarkedSlotThatIsNotBase64LoadsNothing)
{
    Felu::Test::InstrumentRig rig;
    ASSERT_TRUE(rig.instrument->setState(std::string(stateTagged("kept"))));
    // The marker announces compressed text, but "%" is not in the Base64 alphabet, so decoding
    // fails. The slot then counts as unreadable, with result 0, and the current state stays.
    rig.plugin->getConfiguration()->setString("B.state", std::string(VorInstrument::kQuickSlotCompressedMarker) + "%%%");
    EXPECT_EQ(rig.instrument->loadPreset("B", nullptr, true), 0);
    EXPECT_EQ(rig.instrument->getTags(), Tags { "kept" });
}

} // namespace

namespace {

TEST(InstrumentInitialPreset, AsksForTheFirstPresetOfTheFirstExpansionThenAnnounces)
{
    PresetRig presets;
    presets.content.write("presets/First.mvcp", stateTagged("first"));
    // The preset list is filled by scanning, so the file written after the expansion was added has
    // to be picked up before the list is used.
    presets.expansion->scanContent(true, false, false);
    ASSERT_FALSE(presets.expansion->getPresets().empty());
    presets.rig.project->ignoreSampleLoadsWhenLoadingTemplatePreset = true;
    std::vector<std::string> asked;
    std::vector<bool> loadingWhenAsked;
    std::vector<std::string> events;
    auto request = presets.rig.events->loadUserPresetRequested.addCallback(
        [&](const VorExpansion* expansion, const std::string& name) {
            EXPECT_EQ(expansion, presets.expansion);
            asked.push_back(name);
            // The loading flag is true only while the request is being handled, so it has to be
            // read inside the callback; after the call it is false again.
            loadingWhenAsked.push_back(presets.rig.instrument->isLoadingInitialPreset());
            events.push_back("request");
        });
    auto updated = presets.rig.events->instrumentUpdated.addCallback([&](VorInstrument*) { events.push_back("updated"); });
    presets.rig.instrument->loadInitialPreset();
    // The callback only records the name and loads nothing, which shows that loadInitialPreset
    // leaves the loading to its listener. The request comes before the update announcement.
    EXPECT_EQ(asked, (std::vector<std::string> { presets.expansion->getPresets().front() }));
    EXPECT_EQ(loadingWhenAsked, (std::vector<bool> { true }));
    EXPECT_EQ(events, (std::vector<std::string> { "request", "updated" }));
    EXPECT_FALSE(presets.rig.instrument->isLoadingInitialPreset());
}

TEST(InstrumentInitialPreset, WithoutExpansionsNothingHappens)
{
    Felu::Test::InstrumentRig rig;
    rig.project->ignoreSampleLoadsWhenLoadingTemplatePreset = true;
    int calls = 0;
    auto request = rig.events->loadUserPresetRequested.addCallback([&](const VorExpansion*, const std::string&) { ++calls; });
    auto updated = rig.events->instrumentUpdated.addCallback([&](VorInstrument*) { ++calls; });
    rig.instrument->loadInitialPreset();
    // Both callbacks share one counter, so 0 means that neither a request nor an update
    // announcement was sent.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(rig.instrument->isLoadingInitialPreset());
}

} // namespace
