/*
 * Checks VorProject against packs and folders written to temporary directories, from loading
 * content through lookups, rescans and change events to engine settings and tempo divisions. The
 * load fixture supplies main content and a user preset; a test adds its own packs, runs
 * loadProject, then compares the expansion list, alerts and settings. Files must be on disk before
 * the load, or before an explicit rescan, for their presets to be seen. The settings fixture skips
 * content and runs loadEngineSettings alone on a small JSON description. Both fixtures keep the
 * owner as a member, because the project is built from a bare pointer to it.
 */
#include "engine/content/VorProject.h"

#include "engine/content/FileSystem.h"
#include "framework/events/VuMetersUpdater.h"
#include "tests/engine/content/ProjectTestSupport.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

// Returns the content paths in index order, so one vector comparison checks which expansions were
// loaded, their order and the absence of duplicates. The user expansion is reached through its own
// getter and does not show up here.
std::vector<std::string> contentPaths(const VorProject& project)
{
    std::vector<std::string> paths;
    for (int i = 0; i < project.getNumExpansions(); ++i)
        paths.push_back(project.getExpansion(i)->getContentPath());
    return paths;
}

// Counts matching lines rather than matches: a line that names the text twice adds one. An empty
// text gives 0, and a last line without a newline is still counted.
std::size_t countLines(const std::string& text, const std::string& containing)
{
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Without this, the last unterminated line would leave end at npos, and end + 1 would wrap
        // to 0 and restart the scan forever.
        if (end == std::string::npos)
            end = text.size();
        if (text.substr(start, end - start).find(containing) != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

// A data folder that is also the user folder: "data.mvcz" as main content, a
// preset folder for the user, and packs written by each test.
class ProjectLoad : public SingletonFixture {
protected:
    // Runs before the test body, so the main pack and one user preset exist by the time a test
    // loads. A test may write data.mvcz again to replace this content.
    void SetUp() override
    {
        writePack(dir, "data.mvcz", kTestVstid, "MAIN",
                  { { "presets/factory.mvcp", "{}" } });
        dir.write("presets/mine.mvcp", "{}");
    }

    std::string mainPath() const { return (dir / "data.mvcz").string(); }
    std::string path(const std::string& relative) const { return (dir / relative).string(); }

    // Builds an owner and a project and runs the full load. The owner is replaced on each call, so
    // a project from an earlier call must not be used once this runs again.
    std::unique_ptr<VorProject> load(const std::string& extraMembers = std::string())
    {
        owner = std::make_unique<ContentProjectOwner>(descriptionText(extraMembers), dir.str());
        auto project = std::make_unique<VorProject>(owner.get());
        project->loadProject(mainPath());
        return project;
    }

    // Members are destroyed in reverse order: the owner goes first, then the alert sink, and the
    // folder last, after everything that refers to paths inside it.
    TempDir dir;
    ScopedAlertSink alerts;
    std::unique_ptr<ContentProjectOwner> owner;
};

} // namespace

TEST_F(ProjectLoad, AddsOnlyTheMatchingRootPackRightAfterTheMainContent)
{
    // Four candidates, of which one qualifies. The others fail on a different vstid, on the
    // upper-case extension, and on lying in a subfolder. The upper-case name needs a file system
    // that tells case apart, or it would be the same file as good.mvcz.
    writePack(dir, "good.mvcz", kTestVstid, "GOOD");
    writePack(dir, "other.mvcz", "Oth1", "OTHR");
    writePack(dir, "GOOD.MVCZ", kTestVstid, "UPPR");
    writePack(dir, "sub/good2.mvcz", kTestVstid, "SUBP");

    const auto project = load();
    // data.mvcz lies in the scanned folder and has the right vstid too, yet it must appear once,
    // as the main content at index 0.
    EXPECT_EQ(contentPaths(*project), (std::vector<std::string> { mainPath(), path("good.mvcz") }));
    EXPECT_EQ(project->getExpansion(1)->getExpansionId(), "GOOD");
    EXPECT_EQ(project->getUserPath(), dir.str());
    EXPECT_EQ(project->getUserExpansion()->getExpansionId(), "HOME");
    // Packs that do not qualify are passed over silently; skipping them is not an error to show
    // the user.
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ProjectLoad, AddsExtraFoldersOfTheContentPathAfterThePacks)
{
    writePack(dir, "good.mvcz", kTestVstid, "GOOD");
    // The main content is a plain folder here instead of a pack, which gives the extra folder
    // names a directory to be resolved against.
    const auto content = dir / "content";
    writeFolderTree(content, { { "presets/p.mvcp", "{}" } });
    writeFolderTree(content / "A", { { "contentDescription.json", contentDescriptionJson(kTestVstid, "AAAA", "A") } });
    writeFolderTree(content / "B", { { "contentDescription.json", contentDescriptionJson(kTestVstid, "BBBB", "B") } });
    writeFolderTree(content / "C", { { "contentDescription.json", contentDescriptionJson("Oth1", "CCCC", "C") } });

    // The list mixes good and bad entries: 3 is not a string, C has another vstid and "missing"
    // does not exist. Each is skipped without ending the walk, so B is still added after the 3.
    owner = std::make_unique<ContentProjectOwner>(
        descriptionText(R"("extraExpansionFolders": ["A", 3, "B", "C", "missing"])"), dir.str());
    VorProject project(owner.get());
    project.loadProject(content.string());

    // Packs from the data folder come before the extra folders, which keep their listed order. The
    // data.mvcz from SetUp stays out even though it is not the main content in this test.
    EXPECT_EQ(contentPaths(project),
              (std::vector<std::string> { content.string(), path("good.mvcz"), content.string() + "/A",
                                          content.string() + "/B" }));
}

TEST_F(ProjectLoad, OpensPacksFromTheListedUserFolderNotTheDataFolder)
{
    // A second directory separates the two roles. The decoy would qualify by vstid, so its absence
    // shows that the description's dataFolder decides where packs are searched.
    TempDir user;
    writePack(user, "good.mvcz", kTestVstid, "GOOD");
    writePack(dir, "decoy.mvcz", kTestVstid, "DECO");

    owner = std::make_unique<ContentProjectOwner>(descriptionText(), dir.str());
    // Has to be set before loadProject, which picks the user folder during the load.
    owner->description.dataFolder = user.str();
    VorProject project(owner.get());
    project.loadProject(mainPath());

    EXPECT_EQ(contentPaths(project), (std::vector<std::string> { mainPath(), (user / "good.mvcz").string() }));
    EXPECT_EQ(project.getUserPath(), user.str());
}

TEST_F(ProjectLoad, EmptyVstidKeepsOnlyTheMainContentAndTheDefaults)
{
    writePack(dir, "good.mvcz", "", "GOOD");
    // The rates 64 and 8 differ from the defaults of 128 and 64, so finding the defaults
    // afterwards shows that the settings step did not run.
    owner = std::make_unique<ContentProjectOwner>(R"({"vstid":"","controlRate":64,"maxPolyphony":8})", dir.str());
    VorProject project(owner.get());
    project.loadProject(mainPath());

    EXPECT_EQ(contentPaths(project), (std::vector<std::string> { mainPath() }));
    ASSERT_NE(project.getUserExpansion(), nullptr);
    EXPECT_EQ(project.controlRate, VorProject::kDefaultControlRate);
    EXPECT_EQ(project.maxPolyphony, VorProject::kDefaultMaxPolyphony);
    // Even the built-in divisions are absent, unlike after a complete load, which gives 96 of
    // them.
    EXPECT_EQ(project.getTempoSyncDivisions().getAllDivisions().size(), 0u);
    EXPECT_EQ(project.getTempoSyncDivisions().getEnabledDivisions().size(), 0u);
}

TEST_F(ProjectLoad, MissingUserFolderIsReportedAndStopsTheLoad)
{
    writePack(dir, "good.mvcz", kTestVstid, "GOOD");
    // The rate of 64 is a marker: it would replace the default of 128 if the load went on past the
    // missing folder.
    owner = std::make_unique<ContentProjectOwner>(descriptionText(R"("controlRate":64)"), dir.str());
    const std::string missing = path("nowhere");
    owner->description.dataFolder = missing;
    VorProject project(owner.get());
    project.loadProject(mainPath());

    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].title, "Error");
    EXPECT_EQ(alerts->requests()[0].message, missing + " is missing");
    // The main content is added before the user folder is checked, so it survives the stop, while
    // good.mvcz and the settings are not reached.
    EXPECT_EQ(contentPaths(project), (std::vector<std::string> { mainPath() }));
    EXPECT_EQ(project.controlRate, VorProject::kDefaultControlRate);
    EXPECT_EQ(project.getTempoSyncDivisions().getEnabledDivisions().size(), 0u);
    // The user expansion object still exists but has no file system, so callers must test
    // getUserFileSystem separately. Its preset count is then 0 rather than an error.
    ASSERT_NE(project.getUserExpansion(), nullptr);
    EXPECT_EQ(project.getUserFileSystem(), nullptr);
    EXPECT_EQ(project.getNumUserInstruments(), 0);
}

TEST_F(ProjectLoad, MainContentThatCannotBeOpenedStaysFirstWithoutFileSystem)
{
    owner = std::make_unique<ContentProjectOwner>(descriptionText(), dir.str());
    VorProject project(owner.get());
    // Unlike a missing user folder, main content that cannot be opened does not stop the load. It
    // keeps index 0, so code that treats the first expansion as the factory content still finds
    // one.
    project.loadProject(path("absent.mvcz"));
    ASSERT_EQ(project.getNumExpansions(), 1);
    EXPECT_EQ(project.getExpansion(0)->getFileSystem(), nullptr);
    EXPECT_EQ(project.getExpansion(0)->getName(), "Factory");
    // The main content could not supply a division file, so the built-in table applies. Its 26
    // enabled entries also show that the load ran to the end.
    EXPECT_EQ(project.getTempoSyncDivisions().getEnabledDivisions().size(), 26u);
}

TEST_F(ProjectLoad, ReloadingReplacesTheExpansionsInsteadOfAddingToThem)
{
    writePack(dir, "good.mvcz", kTestVstid, "GOOD");
    const auto project = load();
    // Loading twice on one object must clear the earlier results first; otherwise the list would
    // hold four paths and mine.mvcp would be counted twice.
    project->loadProject(mainPath());
    EXPECT_EQ(contentPaths(*project), (std::vector<std::string> { mainPath(), path("good.mvcz") }));
    EXPECT_EQ(project->getNumUserInstruments(), 1);
}

// Walks down the order of precedence: the description's dataFolder, then the override variable,
// then XDG_DATA_HOME, then HOME. Each block removes the winner of the one before to expose the
// next source.
TEST(ProjectUserFolder, ComesFromTheDescriptionThenTheEnvironment)
{
    TempDir dir;
    Vudarar::JsonPluginDescription described(R"({"vendorName":"Kelvarn","name":"Viruz"})");
    Vudarar::JsonPluginDescription absolute(R"({"vendorName":"/abs","name":"Viruz"})");
    Vudarar::JsonPluginDescription slashEnded(R"({"vendorName":"Kelvarn/","name":"Viruz"})");

    {
        // The override is used as it stands, with no vendor or product name appended, whereas the
        // XDG and HOME results get both.
        ScopedEnv data("FELU_VIRUZ_DATA_DIR", dir.str() + "/override");
        ScopedEnv xdg("XDG_DATA_HOME", dir.str() + "/xdg");
        EXPECT_EQ(VorProject::getUserDataFolder(&described), dir.str() + "/override");
        described.dataFolder = dir.str() + "/own";
        EXPECT_EQ(VorProject::getUserDataFolder(&described), dir.str() + "/own");
        // Clears the field again because the same description is used below, where a leftover
        // value would hide the environment.
        described.dataFolder.clear();
    }
    // Stays in force to the end of the test, so an override set on the developer's machine cannot
    // change the results below.
    ScopedEnv data("FELU_VIRUZ_DATA_DIR", std::nullopt);
    {
        ScopedEnv xdg("XDG_DATA_HOME", dir.str() + "/xdg");
        EXPECT_EQ(VorProject::getUserDataFolder(&described), dir.str() + "/xdg/Kelvarn/Viruz");
        // An absolute vendor name replaces the base folder instead of being appended to it, and a
        // vendor name ending in a slash must not produce a double slash.
        EXPECT_EQ(VorProject::getUserDataFolder(&absolute), "/abs/Viruz");
        EXPECT_EQ(VorProject::getUserDataFolder(&slashEnded), dir.str() + "/xdg/Kelvarn/Viruz");
    }
    {
        ScopedEnv home("HOME", dir.str());
        // A relative XDG_DATA_HOME is ignored, so the result comes from HOME plus .local/share and
        // does not depend on the current directory.
        ScopedEnv xdg("XDG_DATA_HOME", std::string("relative"));
        EXPECT_EQ(VorProject::getUserDataFolder(&described), dir.str() + "/.local/share/Kelvarn/Viruz");
    }
}

TEST(ProjectUserFolder, LoadWithoutDataFolderUsesTheEnvironment)
{
    TempDir dir;
    ScopedAlertSink alerts;
    // The folder must exist before the load, because a missing user folder is reported and ends
    // it.
    std::filesystem::create_directories(dir / "xdg/Kelvarn/Viruz/presets");
    dir.write("xdg/Kelvarn/Viruz/presets/a.mvcp", "{}");
    ScopedEnv data("FELU_VIRUZ_DATA_DIR", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", dir.str() + "/xdg");
    ContentProjectOwner owner(descriptionText());
    VorProject project(&owner);
    // No content folder was created here. The load still reaches the user presets and raises no
    // alert, as main content that cannot be opened is tolerated.
    project.loadProject(dir.str() + "/content");
    EXPECT_EQ(project.getUserPath(), dir.str() + "/xdg/Kelvarn/Viruz");
    EXPECT_EQ(project.getNumUserInstruments(), 1);
    EXPECT_EQ(alerts->count(), 0u);

    // Points at an existing folder so that the second load can finish. The changed result shows
    // that the environment is read on each load and not kept from the first.
    ScopedEnv overridden("FELU_VIRUZ_DATA_DIR", dir.str() + "/xdg");
    project.loadProject(dir.str() + "/content");
    EXPECT_EQ(project.getUserPath(), dir.str() + "/xdg");
}

// ---- Lookups

namespace {

class ProjectLookups : public ProjectLoad {
protected:
    void SetUp() override
    {
        ProjectLoad::SetUp();
        // Repeats a file with a name found in no other pack, so a search by file can be traced to
        // this expansion without doubt.
        writePack(dir, "good.mvcz", kTestVstid, "GOOD", { { "presets/g.mvcp", "{}" }, { "only/in/good.txt", "x" } });
    }
};

} // namespace

TEST_F(ProjectLookups, PathsResolveToTheirExpansions)
{
    const auto project = load();
    VorExpansion* main = project->getExpansion(0);
    VorExpansion* user = project->getUserExpansion();
    ASSERT_EQ(project->getNumExpansions(), 2);

    // The lookup edits the path it is given, so a case states both the expansion returned and the
    // text left over after the prefix is removed.
    struct Case {
        const char* path;
        VorExpansion* expected;
        const char* pathAfterwards;
    };
    // An unknown id falls back to the main content and still loses its prefix: "<ZZZZ>:x" gives
    // main and "x". "<AB" has no closing mark, so it is consumed whole and leaves an empty path. A
    // path that is empty from the start gives null, not main.
    const Case getCases[] = {
        { "<HOME>:presets/a.mvcp", user, "presets/a.mvcp" },
        { "<ZZZZ>:x", main, "x" },
        { "x", main, "x" },
        { "", nullptr, "" },
        { "<GOOD>:y", project->getExpansion(1), "y" },
        { "<AB", main, "" },
    };
    for (const auto& c : getCases) {
        // A fresh string for each case, because the call strips the prefix in place.
        std::string path = c.path;
        EXPECT_EQ(project->getExpansionFromPath(path), c.expected) << c.path;
        EXPECT_EQ(path, c.pathAfterwards) << c.path;
    }

    // The find variants do not fall back: an unknown id gives null, though "<ZZZZ>:x" is still cut
    // to "x". HOME gives null too, because they search the listed expansions and not the user one.
    const Case findCases[] = {
        { "<ZZZZ>:x", nullptr, "x" },
        { "<HOME>:x", nullptr, "x" },
        { "x", main, "x" },
        { "", nullptr, "" },
        { "<GOOD>:y", project->getExpansion(1), "y" },
    };
    for (const auto& c : findCases) {
        std::string path = c.path;
        // The peek runs first and must leave the path untouched; the find that follows needs the
        // prefix still in place to give the same answer.
        EXPECT_EQ(project->peekExpansionFromPath(path), c.expected) << c.path;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(project->findExpansionFromPath(path), c.expected) << c.path;
        EXPECT_EQ(path, c.pathAfterwards) << c.path;
    }
}

// With a pack that also uses the id HOME, the two lookup families disagree: getExpansionById
// prefers the user expansion, while the find functions return the pack.
TEST_F(ProjectLookups, UserExpansionWinsOverAPackCalledHome)
{
    writePack(dir, "home.mvcz", kTestVstid, "HOME");
    const auto project = load();
    ASSERT_EQ(project->getNumExpansions(), 3);
    VorExpansion* homePack = project->findExpansionById("HOME");
    ASSERT_NE(homePack, nullptr);
    EXPECT_NE(homePack, project->getUserExpansion());
    EXPECT_EQ(project->getExpansionById("HOME"), project->getUserExpansion());

    std::string path = "<HOME>:x";
    EXPECT_EQ(project->findExpansionFromPath(path), homePack);
    EXPECT_EQ(path, "x");
}

TEST_F(ProjectLookups, PrefixesLeadBackToTheirExpansion)
{
    const auto project = load();
    // The main content has no prefix, which matches the lookups, where a bare path resolves to it.
    // Null also gives an empty string.
    EXPECT_EQ(project->getExpansionPathPrefix(project->getExpansion(0)), "");
    EXPECT_EQ(project->getExpansionPathPrefix(nullptr), "");
    EXPECT_EQ(project->getExpansionPathPrefix(project->getUserExpansion()), "<HOME>:");

    VorExpansion* pack = project->getExpansion(1);
    // Round trip: the prefix plus a relative path must lead back to the same expansion and leave
    // exactly that relative path.
    std::string path = project->getExpansionPathPrefix(pack) + "presets/g.mvcp";
    EXPECT_EQ(path, "<GOOD>:presets/g.mvcp");
    EXPECT_EQ(project->getExpansionFromPath(path), pack);
    EXPECT_EQ(path, "presets/g.mvcp");
}

TEST_F(ProjectLookups, IdsIndexesAndFilesFindExpansions)
{
    const auto project = load();
    EXPECT_EQ(project->getExpansionById("GOOD"), project->getExpansion(1));
    EXPECT_EQ(project->findExpansionById("MAIN"), project->getExpansion(0));
    EXPECT_EQ(project->findExpansionById("NONE"), nullptr);
    EXPECT_EQ(project->findExpansionContaining("only/in/good.txt"), project->getExpansion(1));
    EXPECT_EQ(project->findExpansionContaining("presets/factory.mvcp"), project->getExpansion(0));
    EXPECT_EQ(project->findExpansionContaining("nothing"), nullptr);
    // Indexes just outside both ends give null, so callers can probe without a range check of
    // their own.
    EXPECT_EQ(project->getExpansion(-1), nullptr);
    EXPECT_EQ(project->getExpansion(project->getNumExpansions()), nullptr);
}

TEST_F(ProjectLookups, UserInstrumentsAreTheUserPresets)
{
    // Written before the load because the preset list is taken then; a file added later stays
    // unseen until a rescan.
    dir.write("presets/sub/deep.mvcp", "{}");
    const auto project = load();
    ASSERT_EQ(project->getNumUserInstruments(), 2);
    EXPECT_EQ(project->getUserInstrument(0), "mine.mvcp");
    // Names are relative to the presets folder and keep their subfolder. An index outside the list
    // gives an empty string.
    EXPECT_EQ(project->getUserInstrument(1), "sub/deep.mvcp");
    EXPECT_EQ(project->getUserInstrument(-1), "");
    EXPECT_EQ(project->getUserInstrument(project->getNumUserInstruments()), "");
}

// ---- Events

TEST_F(ProjectLookups, RescansTellSubscribersOnceAndUserRescansTellNobody)
{
    const auto project = load();
    int first = 0;
    int second = 0;
    // Registers one listener through the project and one directly on the event, since both routes
    // must be notified, and once per rescan.
    project->subscribe(project->contentChanged, [&first] { ++first; });
    auto id = project->contentChanged.addCallback([&second] { ++second; });

    dir.write("presets/new.mvcp", "{}");
    // The new file is on disk, but the count stays at 1 until reloadUserInstruments lists the
    // folder again.
    EXPECT_EQ(project->getNumUserInstruments(), 1);
    project->reloadUserInstruments();
    EXPECT_EQ(project->getNumUserInstruments(), 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    project->rescanContent();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);

    dir.write("presets/newer.mvcp", "{}");
    // Refreshes the list, as the count of 3 shows, but raises no event. Code that needs listeners
    // told must call reloadUserInstruments or rescanContent instead.
    project->rescanUserContent();
    EXPECT_EQ(project->getNumUserInstruments(), 3);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
}

TEST_F(ProjectLookups, RescanContentRelistsEveryExpansion)
{
    const auto project = load();
    // Overwrites the pack after it was loaded. The old listing of one preset stays until
    // rescanContent, which has to read the archive again to find h.mvcp.
    writePack(dir, "good.mvcz", kTestVstid, "GOOD", { { "presets/g.mvcp", "{}" }, { "presets/h.mvcp", "{}" } });
    EXPECT_EQ(project->getExpansion(1)->getPresets().size(), 1u);
    project->rescanContent();
    EXPECT_EQ(project->getExpansion(1)->getPresets(), (std::vector<std::string> { "g.mvcp", "h.mvcp" }));
}

// ---- Engine settings

namespace {

class EngineSettings : public SingletonFixture {
protected:
    void SetUp() override
    {
        // The hook is static, so it is shared by all projects in the process. Recording the sizes
        // lets tests check calls without a real background loader.
        VorProject::installBackgroundLoadingHook([this](std::int64_t size) { hookCalls.push_back(size); });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be removed before the fixture is destroyed; a
        // later call would otherwise write into a dead vector.
        VorProject::installBackgroundLoadingHook(nullptr);
        SingletonFixture::TearDown();
    }

    // A project whose settings step ran over a description holding `members`.
    std::unique_ptr<VorProject> settle(const std::string& members)
    {
        // Wraps the members in braces, so an empty string becomes "{}", a valid description with
        // no keys. The previous owner is replaced, which ends the use of any project settled
        // earlier.
        owner = std::make_unique<ContentProjectOwner>("{" + members + "}");
        auto project = std::make_unique<VorProject>(owner.get());
        project->loadEngineSettings();
        return project;
    }

    std::vector<std::int64_t> hookCalls;
    std::unique_ptr<ContentProjectOwner> owner;
};

} // namespace

TEST_F(EngineSettings, DefaultsWithoutAnyKey)
{
    const auto project = settle("");
    EXPECT_EQ(project->controlRate, 128);
    // 1/128 is a power of two and exact in a float, so equality is sound here. The inverse must
    // follow every change of controlRate.
    EXPECT_EQ(project->controlRateInverse, 0.0078125f);
    EXPECT_EQ(project->maxPolyphony, 64);
    EXPECT_EQ(project->maxLinuxPolyphony, 16);
    EXPECT_EQ(project->voiceManagerPolyphonyScaling, 4);
    for (bool flag : { project->flipTempoSyncTimes, project->flipTempoSyncDelays, project->savePresetsAsParameters,
                       project->reloadInitialTemplateWhenReceivingPreset,
                       project->ignoreSampleLoadsWhenLoadingTemplatePreset, project->loadSamplesInBackground })
        EXPECT_FALSE(flag);
    EXPECT_EQ(project->silentDelayMsAfterPresetChanges, 0);
    EXPECT_EQ(project->instrumentOutputGain, 1.0f);
    EXPECT_EQ(project->panCenterGainCompensation, 1.0f);
    EXPECT_EQ(project->linearPanCenterGainCompensation, 1.0f);
    EXPECT_TRUE(hookCalls.empty());
    // No updater exists unless a frame rate was configured; asking with true must report that
    // rather than create one.
    EXPECT_EQ(Vudarar::VuMetersUpdater::getInstance(true), nullptr);
}

TEST_F(EngineSettings, EachKeyIsReadIntoItsField)
{
    struct Case {
        const char* members;
        std::function<bool(const VorProject&)> check;
    };
    // The values differ from the defaults, so an ignored key would be noticed. When both rate keys
    // are given, modulatorsRate wins over controlRate. The values 1024, 16 and 10000 are the
    // highest accepted, and an integer such as 2 is valid for a gain.
    const Case cases[] = {
        { R"("controlRate":64)", [](const VorProject& p) { return p.controlRate == 64 && p.controlRateInverse == 0.015625f; } },
        { R"("controlRate":64,"modulatorsRate":32)", [](const VorProject& p) { return p.controlRate == 32; } },
        { R"("maxPolyphony":8)", [](const VorProject& p) { return p.maxPolyphony == 8; } },
        { R"("maxLinuxPolyphony":1024)", [](const VorProject& p) { return p.maxLinuxPolyphony == 1024; } },
        { R"("voiceManagerPolyphonyScaling":16)", [](const VorProject& p) { return p.voiceManagerPolyphonyScaling == 16; } },
        { R"("flipTempoSyncTimes":true)", [](const VorProject& p) { return p.flipTempoSyncTimes; } },
        { R"("flipTempoSyncDelays":true)", [](const VorProject& p) { return p.flipTempoSyncDelays; } },
        { R"("savePresetsAsParameters":true)", [](const VorProject& p) { return p.savePresetsAsParameters; } },
        { R"("reloadInitialTemplateWhenReceivingPreset":true)",
          [](const VorProject& p) { return p.reloadInitialTemplateWhenReceivingPreset; } },
        { R"("ignoreSampleLoadsWhenLoadingTemplatePreset":true)",
          [](const VorProject& p) { return p.ignoreSampleLoadsWhenLoadingTemplatePreset; } },
        { R"("silentDelayMsAfterPresetChanges":250)", [](const VorProject& p) { return p.silentDelayMsAfterPresetChanges == 250; } },
        { R"("silentDelayMsAfterPresetChanges":10000)", [](const VorProject& p) { return p.silentDelayMsAfterPresetChanges == 10000; } },
        { R"("instrumentOutputGain":0.5)", [](const VorProject& p) { return p.instrumentOutputGain == 0.5f; } },
        { R"("panCenterGainCompensation":1.25)", [](const VorProject& p) { return p.panCenterGainCompensation == 1.25f; } },
        { R"("linearPanCenterGainCompensation":2)", [](const VorProject& p) { return p.linearPanCenterGainCompensation == 2.0f; } },
    };
    for (const auto& c : cases) {
        const auto project = settle(c.members);
        EXPECT_TRUE(c.check(*project)) << c.members;
    }
}

TEST_F(EngineSettings, VuMeterRateSetsTheSharedPeriod)
{
    struct Case {
        int fps;
        long milliseconds;
    };
    // The period is 1000 divided by the rate, with the fraction dropped: 1000 / 30 is 33.3 and
    // gives 33, and 1000 / 60 is 16.7 and gives 16.
    const Case cases[] = { { 30, 33 }, { 60, 16 }, { 25, 40 }, { 1000, 1 } };
    for (const auto& c : cases) {
        settle("\"vuMetersFps\":" + std::to_string(c.fps));
        auto* updater = Vudarar::VuMetersUpdater::getInstance(true);
        ASSERT_NE(updater, nullptr) << c.fps;
        EXPECT_EQ(updater->getPeriod().count(), c.milliseconds) << c.fps;
    }
    // Dividing by a rate of 0 has no result, so the period must still come out as 1 millisecond.
    settle("\"vuMetersFps\":0");
    EXPECT_EQ(Vudarar::VuMetersUpdater::getInstance(true)->getPeriod().count(), 1);
}

TEST_F(EngineSettings, BackgroundLoadingCallsTheHookWithTheQueueSize)
{
    auto project = settle(R"("loadSamplesInBackground":true,"backgroundSampleLoaderQueueSize":16)");
    EXPECT_TRUE(project->loadSamplesInBackground);
    EXPECT_EQ(hookCalls, (std::vector<std::int64_t> { 16 }));

    // Without a queue size the hook receives 1024. The recorded calls add up across projects, so
    // the earlier 16 is still in the list.
    project = settle(R"("loadSamplesInBackground":true)");
    EXPECT_EQ(hookCalls, (std::vector<std::int64_t> { 16, 1024 }));

    // The queue size alone must not start anything: with the flag false the hook is not called and
    // the count stays at 2.
    project = settle(R"("loadSamplesInBackground":false,"backgroundSampleLoaderQueueSize":16)");
    EXPECT_FALSE(project->loadSamplesInBackground);
    EXPECT_EQ(hookCalls.size(), 2u);
}

TEST_F(EngineSettings, ValuesOutsideTheirRangeKeepTheDefaultWithOneLogLine)
{
    struct Case {
        const char* key;
        std::int64_t value;
        std::function<bool(const VorProject&)> keptDefault;
    };
    const auto polyphony = [](const VorProject& p) { return p.maxPolyphony == 64; };
    const auto linux = [](const VorProject& p) { return p.maxLinuxPolyphony == 16; };
    const auto scaling = [](const VorProject& p) { return p.voiceManagerPolyphonyScaling == 4; };
    const auto silent = [](const VorProject& p) { return p.silentDelayMsAfterPresetChanges == 0; };
    // Checks the inverse as well, since a refused rate must not leave the pair out of step.
    const auto control = [](const VorProject& p) { return p.controlRate == 128 && p.controlRateInverse == 0.0078125f; };
    // The values sit just outside the accepted limits, such as 1025 against 1024 and 17 against
    // 16, or far beyond them. They are refused, not clamped: 1025 gives 64, not 1024.
    const Case cases[] = {
        { "maxPolyphony", 0, polyphony },      { "maxPolyphony", -5, polyphony },
        { "maxPolyphony", 1025, polyphony },   { "maxPolyphony", 100000, polyphony },
        { "maxLinuxPolyphony", 0, linux },     { "maxLinuxPolyphony", 100000, linux },
        { "voiceManagerPolyphonyScaling", 0, scaling }, { "voiceManagerPolyphonyScaling", 17, scaling },
        { "silentDelayMsAfterPresetChanges", -5, silent }, { "silentDelayMsAfterPresetChanges", 10001, silent },
        { "controlRate", 0, control },         { "controlRate", -5, control },
    };
    for (const auto& c : cases) {
        // Capturing must begin before the settings step, which writes the message. Counting the
        // lines that name the key ignores unrelated output and catches a message logged twice.
        testing::internal::CaptureStderr();
        const auto project = settle("\"" + std::string(c.key) + "\":" + std::to_string(c.value));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(c.keptDefault(*project)) << c.key << " " << c.value;
        EXPECT_EQ(countLines(log, c.key), 1u) << c.key << " " << c.value << ": " << log;
    }
}

TEST_F(EngineSettings, RefusedQueueSizesAndFrameRatesKeepTheirDefaults)
{
    // 15 and 65537 lie one step outside the accepted range of 16 to 65536. A refused size does not
    // cancel background loading: the hook still runs, with 1024.
    for (std::int64_t size : { 0, 15, 65537, -5 }) {
        testing::internal::CaptureStderr();
        settle(R"("loadSamplesInBackground":true,"backgroundSampleLoaderQueueSize":)" + std::to_string(size));
        EXPECT_EQ(countLines(testing::internal::GetCapturedStderr(), "backgroundSampleLoaderQueueSize"), 1u) << size;
        EXPECT_EQ(hookCalls.back(), 1024) << size;
    }
    settle(R"("loadSamplesInBackground":true,"backgroundSampleLoaderQueueSize":65536)");
    EXPECT_EQ(hookCalls.back(), 65536);

    for (std::int64_t fps : { -5, 1001, 100000 }) {
        testing::internal::CaptureStderr();
        settle("\"vuMetersFps\":" + std::to_string(fps));
        EXPECT_EQ(countLines(testing::internal::GetCapturedStderr(), "vuMetersFps"), 1u) << fps;
        // A refused rate must not create the updater. This relies on the test starting without
        // one, so no valid rate may be settled earlier in it.
        EXPECT_EQ(Vudarar::VuMetersUpdater::getInstance(true), nullptr) << fps;
    }
}

TEST_F(EngineSettings, OverrideSettingsAreLookedUpByTag)
{
    auto project = settle(R"("overrideSettings":{"@ADSR":{"attack":0.5},"@LFO":3})");
    // Read this reference before the next settle call, which replaces the owner and the project
    // behind it.
    const picojson::value& adsr = project->getOverrideSettings("@ADSR");
    ASSERT_TRUE(adsr.is<picojson::object>());
    EXPECT_TRUE(adsr.get<picojson::object>().count("attack") == 1);
    // A tag that is not listed gives a JSON null, so callers test the type instead of catching an
    // error. The same holds below for settings that are not an object, a missing key and a project
    // without an owner.
    EXPECT_TRUE(project->getOverrideSettings("@Filter").is<picojson::null>());

    project = settle(R"("overrideSettings":[1,2])");
    EXPECT_TRUE(project->getOverrideSettings("@ADSR").is<picojson::null>());
    project = settle("");
    EXPECT_TRUE(project->getOverrideSettings("@ADSR").is<picojson::null>());
    VorProject ownerless(nullptr);
    EXPECT_TRUE(ownerless.getOverrideSettings("@ADSR").is<picojson::null>());
}

TEST_F(EngineSettings, UpdateServerComesFromTheConfigurationOrTheBuild)
{
    TempDir dir;
    const std::string builtIn = VorProject::defaultUpdateServer();
    EXPECT_NE(builtIn.find("example.com"), std::string::npos);

    auto project = settle("");
    EXPECT_EQ(project->getUpdateServer(), builtIn);
    // A configuration without the key changes nothing. The one project is asked throughout, so the
    // answer has to be looked up on each call and not stored.
    owner->useConfiguration(dir.str());
    EXPECT_EQ(project->getUpdateServer(), builtIn);
    owner->configuration->setString("updateServer", "https://mirror.test/x");
    EXPECT_EQ(project->getUpdateServer(), "https://mirror.test/x");
    // Replaces the text with a number under the same key; a value of the wrong type counts as
    // absent and is not turned into "3".
    owner->configuration->setInt("updateServer", 3);
    EXPECT_EQ(project->getUpdateServer(), builtIn);
    owner->configuration.reset();

    VorProject ownerless(nullptr);
    EXPECT_EQ(ownerless.getUpdateServer(), builtIn);
}

// ---- Tempo-sync divisions of a loaded project

TEST_F(ProjectLoad, BuiltInDivisionsApplyWithoutAFileAndTheFileWinsOtherwise)
{
    auto project = load(R"("flipTempoSyncTimes":true)");
    // Refers into the first project, so it must not be used after project is assigned again below.
    const auto& divisions = project->getTempoSyncDivisions();
    EXPECT_EQ(divisions.getAllDivisions().size(), 96u);
    EXPECT_EQ(divisions.getEnabledDivisions().size(), 26u);
    EXPECT_EQ(divisions.getLabels().size(), 96u);
    EXPECT_EQ(divisions.getEnabledDivisions().getLabelForValue(*project, 0.0f), "8");
    // At 120 beats per minute a beat lasts 0.5 seconds, so a rate of 0.25, one cycle in 4 seconds,
    // spans 8 beats and agrees with the label "8".
    EXPECT_NEAR(divisions.getEnabledDivisions().getRateForValue(*project, 120.0f, 0.0f), 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(divisions.getEnabledDivisions().getValueForLabel(*project, "1/32"), 1.0f);

    // Replaces the main pack with one that has its own division file. Its three rows stand in for
    // the built-in table instead of being added to the 96.
    writePack(dir, "data.mvcz", kTestVstid, "MAIN",
              { { "tempoDivisions.json", R"([[2.0,true,"half"],[1.0,false,"one"],[4.0,true,"quarter"]])" } });
    project = load();
    EXPECT_EQ(project->getTempoSyncDivisions().getAllDivisions().size(), 3u);
    EXPECT_EQ(project->getTempoSyncDivisions().getEnabledDivisions().size(), 2u);
    // "half" is written first, yet position 0 gives "quarter", so positions follow the factors and
    // not the order of the file.
    EXPECT_EQ(project->getTempoSyncDivisions().getEnabledDivisions().getLabelForValue(*project, 0.0f), "quarter");
    // The row for 1.0 is disabled, which removes it from the enabled list but not from the lookup
    // by factor.
    EXPECT_EQ(TempoSyncDivisionsManager::getLabelForFactor(1.0f, *project), "one");
}

TEST(ProjectOwner, PathsInTheDataFolderFollowTheJoinRule)
{
    struct Case {
        const char* folder;
        const char* path;
        const char* expected;
    };
    // An empty path returns the folder unchanged, a slash is added just where one is missing, and
    // an absolute path replaces the folder.
    const Case cases[] = {
        { "/data/", "", "/data/" },       { "/data", "x.mvcz", "/data/x.mvcz" },
        { "/data/", "x.mvcz", "/data/x.mvcz" }, { "/data", "/abs/x", "/abs/x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VorProjectOwner::pathInFolder(c.folder, c.path), c.expected) << c.folder << " " << c.path;

    // The trailing slash checks that the owner's own method follows the same rule and does not
    // give "/data//presets".
    ContentProjectOwner owner(descriptionText(), "/data/");
    EXPECT_EQ(owner.getPathInDataFolder("presets"), "/data/presets");
}
