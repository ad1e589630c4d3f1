#include "engine/content/VorExpansion.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorProject.h"
#include "framework/state/ZlibCodec.h"
#include "tests/engine/content/ProjectTestSupport.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Felu::Test;

namespace {

// Installs a panel-version verdict from a table for the scope.
class ScopedPanelVersions {
public:
    explicit ScopedPanelVersions(VorExpansion::PanelVersionTable table)
    {
        VorExpansion::ContentDescription::installPanelVersionsVerdict(
            [table](const picojson::object& versions) {
                return VorExpansion::ContentDescription::arePanelVersionsSupported(table, versions);
            });
    }
    ~ScopedPanelVersions() { VorExpansion::ContentDescription::installPanelVersionsVerdict(nullptr); }
};

// An expansion over a folder written by the test.
std::unique_ptr<VorExpansion> folderExpansion(const TempDir& dir, const std::vector<ContentFile>& files,
                                              VorProject* project = nullptr)
{
    writeFolderTree(dir.path() / "content", files);
    return std::make_unique<VorExpansion>(project, (dir / "content").string());
}

} // namespace

// ---- Content descriptions

TEST(ContentDescription, ReadsEachKeyWithItsDefault)
{
    struct Case {
        const char* text;
        bool parsed;
        const char* name;
        const char* id;
        std::uint32_t masterKey;
        bool hidden;
    };
    const Case cases[] = {
        { R"({"vstid":"ABCD"})", true, "Factory", "ABCD", 0, false },
        { R"({"vstid":"ABCD","expansionID":"WXYZ","name":"Pack"})", true, "Pack", "WXYZ", 0, false },
        { R"({"masterKey":4294967297})", true, "Factory", "", 1, false },
        { R"({"masterKey":1.0})", true, "Factory", "", 0, false },
        { R"({"masterKey":"5"})", true, "Factory", "", 0, false },
        { R"({"masterKey":-1})", true, "Factory", "", 4294967295u, false },
        { R"({"hidden":"yes"})", true, "Factory", "", 0, false },
        { R"({"hidden":true})", true, "Factory", "", 0, true },
        { R"({"name":3,"vstid":false})", true, "Factory", "", 0, false },
        { R"([1,2])", true, "Factory", "", 0, false },
        { R"({"name":)", false, "", "", 0, false },
    };
    for (const auto& c : cases) {
        VorExpansion::ContentDescription description;
        EXPECT_EQ(description.setState(std::string(c.text)), c.parsed) << c.text;
        EXPECT_EQ(description.name, c.name) << c.text;
        EXPECT_EQ(description.expansionID, c.id) << c.text;
        EXPECT_EQ(description.masterKey, c.masterKey) << c.text;
        EXPECT_EQ(description.hidden, c.hidden) << c.text;
        EXPECT_TRUE(description.isPlayable) << c.text;
    }
}

TEST(ContentDescription, PanelVersionsDecidePlayability)
{
    ScopedPanelVersions registry({ { "@ADSR", 3 }, { "@LFO", 0 } });
    struct Case {
        const char* versions;
        bool playable;
    };
    const Case cases[] = {
        { "{}", true },
        { R"({"@Unknown":1})", false },
        { R"({"@ADSR":3})", true },
        { R"({"@ADSR":4})", false },
        { R"({"@ADSR":2,"@LFO":0})", true },
        { R"({"@ADSR":3.0})", false },
        { R"({"@ADSR":"3"})", false },
        { R"({"@LFO":-1})", true },
    };
    for (const auto& c : cases) {
        VorExpansion::ContentDescription description;
        description.name = "kept";
        ASSERT_TRUE(description.setState("{\"panelVersions\":" + std::string(c.versions) + ",\"name\":\"x\"}"));
        EXPECT_EQ(description.isPlayable, c.playable) << c.versions;
        EXPECT_EQ(description.name, "kept") << c.versions;
    }
}

TEST(ContentDescription, WithoutARegistryEveryNamedModuleIsUnknown)
{
    VorExpansion::ContentDescription description;
    description.setState(std::string(R"({"panelVersions":{"@ADSR":0}})"));
    EXPECT_FALSE(description.isPlayable);
    description.setState(std::string(R"({"panelVersions":{}})"));
    EXPECT_TRUE(description.isPlayable);
}

TEST(ContentDescription, StateRoundTripsWithAnUnsignedMasterKey)
{
    VorExpansion::ContentDescription description;
    description.setState(std::string(
        R"({"name":"Pack","vendor":"Kelvarn","vstid":"Fel1","expansionID":"PACK","masterKey":-1,"hidden":true})"));
    picojson::value state;
    description.getState(state);
    ASSERT_TRUE(state.is<picojson::object>());
    const auto& members = state.get<picojson::object>();
    ASSERT_TRUE(members.at("masterKey").is<std::int64_t>());
    EXPECT_EQ(members.at("masterKey").get<std::int64_t>(), 4294967295LL);
    EXPECT_EQ(members.size(), 6u);

    VorExpansion::ContentDescription copy;
    ASSERT_TRUE(copy.setState(description.getStateAsString(false)));
    EXPECT_EQ(copy.name, "Pack");
    EXPECT_EQ(copy.vendor, "Kelvarn");
    EXPECT_EQ(copy.vstid, "Fel1");
    EXPECT_EQ(copy.expansionID, "PACK");
    EXPECT_EQ(copy.masterKey, 4294967295u);
    EXPECT_TRUE(copy.hidden);
}

TEST(ExpansionDescription, FilesOfTheContentAreRead)
{
    ScopedPanelVersions registry({ { "@ADSR", 3 } });
    struct Case {
        const char* label;
        std::vector<ContentFile> files;
        const char* name;
        const char* id;
        bool playable;
    };
    const std::string packed = *Vudarar::ZlibCodec::deflateFast(R"({"name":"Packed","vstid":"ZZZZ"})");
    const Case cases[] = {
        { "no files", {}, "Factory", "", true },
        { "empty description", { { "contentDescription.json", "" } }, "Factory", "", true },
        { "compressed description", { { "contentDescription.json", packed } }, "Packed", "ZZZZ", true },
        { "invalid description", { { "contentDescription.json", "{oops" } }, "", "", true },
        { "panel versions overwrite with defaults",
          { { "contentDescription.json", R"({"name":"Mine","vstid":"ABCD"})" }, { "panelVersions.json", R"({"other":1})" } },
          "Factory", "", true },
        { "panel versions decide",
          { { "contentDescription.json", R"({"name":"Mine"})" }, { "panelVersions.json", R"({"panelVersions":{"@ADSR":4}})" } },
          "Mine", "", false },
        { "description holding panel versions",
          { { "contentDescription.json", R"({"name":"Mine","vstid":"ABCD","panelVersions":{"@ADSR":1}})" } },
          "", "", true },
        { "invalid panel versions", { { "contentDescription.json", R"({"name":"Mine"})" }, { "panelVersions.json", "[" } },
          "Mine", "", true },
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto expansion = folderExpansion(dir, c.files);
        EXPECT_EQ(expansion->getName(), c.name) << c.label;
        EXPECT_EQ(expansion->getExpansionId(), c.id) << c.label;
        EXPECT_EQ(expansion->isPlayable(), c.playable) << c.label;
    }
}

TEST(ExpansionDescription, UserExpansionIgnoresBothFiles)
{
    TempDir dir;
    dir.write("contentDescription.json", R"({"name":"Other","expansionID":"OTHR","hidden":true})");
    dir.write("panelVersions.json", R"({"panelVersions":{"@Nothing":1}})");
    ContentProjectOwner owner(descriptionText(), dir.str());
    VorProject project(&owner);
    ASSERT_TRUE(project.createUserExpansion());

    const auto& description = project.getUserExpansion()->getDescription();
    EXPECT_EQ(description.name, "User Content");
    EXPECT_EQ(description.expansionID, "HOME");
    EXPECT_EQ(description.vendor, kTestVendor);
    EXPECT_EQ(description.vstid, kTestVstid);
    EXPECT_FALSE(description.hidden);
    EXPECT_TRUE(description.isPlayable);
}

// ---- Lists

TEST(ExpansionLists, PresetsAreListedRelativeAndInByteOrder)
{
    TempDir dir;
    const auto expansion = folderExpansion(dir, { { "presets/sub/x.mvcp", "{}" },
                                                  { "presets/a.mvcp", "{}" },
                                                  { "presets/B.mvcp", "{}" },
                                                  { "presets/a.MVCP", "{}" },
                                                  { "presets/b.json", "{}" },
                                                  { "presetsX/c.mvcp", "{}" } });
    EXPECT_EQ(expansion->getPresets(), (std::vector<std::string> { "B.mvcp", "a.mvcp", "sub/x.mvcp" }));
}

TEST(ExpansionLists, SamplesAndMultisamplesWaitUntilAsked)
{
    TempDir dir;
    const auto expansion = folderExpansion(dir, { { "samples/b.mvcs", "s" },
                                                  { "samples/deep/a.mvcs", "s" },
                                                  { "samples/a.wav", "w" },
                                                  { "multisamples/m.mvcm", "m" } });
    EXPECT_FALSE(expansion->areSamplesScanned());
    EXPECT_FALSE(expansion->areMultisamplesScanned());
    expansion->scanContent(true, false, false);
    EXPECT_FALSE(expansion->areSamplesScanned());

    EXPECT_EQ(expansion->getMultiSamplesDataSource().getNumItems(), 1);
    EXPECT_TRUE(expansion->areMultisamplesScanned());
    EXPECT_FALSE(expansion->areSamplesScanned());
    EXPECT_EQ(expansion->getSamples(), (std::vector<std::string> { "b.mvcs", "deep/a.mvcs" }));
    EXPECT_TRUE(expansion->areSamplesScanned());

    dir.write("content/samples/c.mvcs", "s");
    EXPECT_EQ(expansion->getSamplesDataSource().getNumItems(), 2); // scanned once only
    expansion->scanContent(false, false, true);
    EXPECT_EQ(expansion->getSamplesDataSource().getNumItems(), 3);
    EXPECT_EQ(expansion->getSamplesDataSource().getItemText(1), "c.mvcs");
    EXPECT_EQ(expansion->getMultiSamplesDataSource().getItemText(0), "m.mvcm");
    EXPECT_THROW(expansion->getSamplesDataSource().getItemText(3), std::out_of_range);
}

namespace {

class ListObserver : public Vudarar::IAbstractDataSource::Observer {
public:
    void contentChanged(int index) override { contents.push_back(index); }
    void listChanged(int numItems) override { lists.push_back(numItems); }

    std::vector<int> contents;
    std::vector<int> lists;
};

} // namespace

TEST(ExpansionLists, DataSourcesAnnounceTheirFirstScanOnce)
{
    ScopedUiThread uiThread;
    TempDir dir;
    ContentProjectOwner owner(descriptionText(), (dir / "user").string());
    VorProject project(&owner);
    const auto expansion = folderExpansion(dir, { { "samples/a.mvcs", "s" }, { "samples/b.mvcs", "s" },
                                                  { "multisamples/m.mvcm", "m" } },
                                           &project);
    ListObserver samples;
    ListObserver multisamples;
    samples.setSource(&expansion->getSamplesDataSource());
    multisamples.setSource(&expansion->getMultiSamplesDataSource());

    EXPECT_EQ(expansion->getSamplesDataSource().getNumItems(), 2);
    EXPECT_EQ(expansion->getSamplesDataSource().getNumItems(), 2);
    EXPECT_EQ(expansion->getSamplesDataSource().getItemText(1), "b.mvcs");
    EXPECT_EQ(samples.lists, (std::vector<int> { 2 }));
    EXPECT_TRUE(multisamples.lists.empty());

    EXPECT_EQ(expansion->getMultiSamplesDataSource().getItemText(0), "m.mvcm");
    EXPECT_EQ(multisamples.lists, (std::vector<int> { 1 }));
    expansion->scanContent(true, true, false);
    EXPECT_EQ(multisamples.lists, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(samples.lists, (std::vector<int> { 2 }));
    EXPECT_TRUE(samples.contents.empty());
}

TEST(ExpansionLists, AnnouncementsFromAnotherThreadWaitForTheQueue)
{
    TempDir dir;
    ContentProjectOwner owner(descriptionText(), (dir / "user").string());
    VorProject project(&owner);
    const auto expansion = folderExpansion(dir, { { "samples/a.mvcs", "s" } }, &project);
    ListObserver samples;
    samples.setSource(&expansion->getSamplesDataSource());

    EXPECT_EQ(expansion->getSamplesDataSource().getNumItems(), 1); // not the UI thread: queued
    EXPECT_TRUE(samples.lists.empty());
    owner.host.getRunnableQueue().drain();
    EXPECT_EQ(samples.lists, (std::vector<int> { 1 }));
}

// ---- Saving presets

namespace {

class PresetSaving : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("presets/x.mvcp", "old");
        owner = std::make_unique<ContentProjectOwner>(descriptionText(), dir.str());
        project = std::make_unique<VorProject>(owner.get());
        ASSERT_TRUE(project->createUserExpansion());
        project->subscribe(project->contentChanged, [this] { ++changes; });
    }

    VorExpansion& user() { return *project->getUserExpansion(); }

    TempDir dir;
    ScopedAlertSink alerts;
    std::unique_ptr<ContentProjectOwner> owner;
    std::unique_ptr<VorProject> project;
    int changes = 0;
};

} // namespace

TEST_F(PresetSaving, NewNameIsWrittenListedAndAnnounced)
{
    dir.write("presets/unlisted.mvcp", "u");
    EXPECT_TRUE(user().savePreset("a", "state", false));
    EXPECT_EQ(dir.read("presets/a.mvcp"), "state");
    EXPECT_EQ(user().getPresets(), (std::vector<std::string> { "a.mvcp", "unlisted.mvcp", "x.mvcp" }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(PresetSaving, OverwriteQuestionDecides)
{
    struct Case {
        int answer;
        bool saved;
        const char* content;
    };
    const Case cases[] = { { 1, false, "old" }, { Vudarar::AlertService::kDismissed, false, "old" }, { 0, true, "new" } };
    for (const auto& c : cases) {
        alerts->clear();
        dir.write("presets/x.mvcp", "old");
        dir.write("presets/later.mvcp", "l");
        const int changesBefore = changes;
        alerts->scriptAnswers({ c.answer });

        EXPECT_EQ(user().savePreset("x", "new", true), c.saved) << c.answer;
        EXPECT_EQ(dir.read("presets/x.mvcp"), c.content) << c.answer;
        EXPECT_EQ(changes - changesBefore, c.saved ? 1 : 0) << c.answer;
        const auto& presets = user().getPresets();
        EXPECT_EQ(std::count(presets.begin(), presets.end(), "later.mvcp"), c.saved ? 1 : 0) << "rescan " << c.answer;
        ASSERT_EQ(alerts->count(), 1u);
        const auto request = alerts->requests()[0];
        EXPECT_EQ(request.title, "Warning");
        EXPECT_EQ(request.message, "presets/x.mvcp already exists. Overwrite it ?");
        EXPECT_EQ(request.kind, Vudarar::AlertKind::Caution);
        EXPECT_EQ(request.buttons.size(), 2u);
        std::filesystem::remove(dir / "presets/later.mvcp");
        user().scanContent(true, false, false);
    }
}

TEST_F(PresetSaving, WithoutTheQuestionAnExistingFileIsOverwritten)
{
    EXPECT_TRUE(user().savePreset("x", "new", false));
    EXPECT_EQ(dir.read("presets/x.mvcp"), "new");
    EXPECT_EQ(alerts->count(), 0u);
    EXPECT_TRUE(user().savePreset("y", "first", true)); // nothing to overwrite: no question
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(PresetSaving, SubfoldersAreMadeFirst)
{
    EXPECT_TRUE(user().savePreset("Pads/Warm", "pad", false));
    EXPECT_EQ(dir.read("presets/Pads/Warm.mvcp"), "pad");
    EXPECT_TRUE(user().savePreset("Deep/er/Still", "s", false));
    EXPECT_EQ(user().getPresets(),
              (std::vector<std::string> { "Deep/er/Still.mvcp", "Pads/Warm.mvcp", "x.mvcp" }));
}

TEST_F(PresetSaving, NamesThatLeaveTheFolderAreRefused)
{
    for (const std::string name : { "../../escape", "a/../../../escape" }) {
        alerts->clear();
        EXPECT_FALSE(user().savePreset(name, "evil", false)) << name;
        ASSERT_EQ(alerts->count(), 1u) << name;
        EXPECT_EQ(alerts->requests()[0].title, "Mervic Engine");
        EXPECT_EQ(alerts->requests()[0].message, "Unable to write presets/" + name + ".mvcp!\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.mvcp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.mvcp"));
    EXPECT_EQ(changes, 0);
}

TEST_F(PresetSaving, FailedWriteKeepsTheOldFile)
{
    dir.write("presets/later.mvcp", "l");
    const std::string large(64 * 1024, 'z');
    {
        ScopedFileSizeLimit limit(1024);
        EXPECT_FALSE(user().savePreset("x", large, false));
    }
    EXPECT_EQ(dir.read("presets/x.mvcp"), "old");
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].title, "Mervic Engine");
    EXPECT_EQ(alerts->requests()[0].message, "Unable to write presets/x.mvcp!\n");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(user().getPresets(), (std::vector<std::string> { "x.mvcp" }));
    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "presets"))
        leftovers.push_back(entry.path().filename().string());
    std::sort(leftovers.begin(), leftovers.end());
    EXPECT_EQ(leftovers, (std::vector<std::string> { "later.mvcp", "x.mvcp" }));
}

// ---- Other operations

TEST(ExpansionFiles, SamplePathsReadsAndImports)
{
    TempDir dir;
    ContentProjectOwner owner(descriptionText(), (dir / "user").string());
    VorProject project(&owner);
    const std::string packed = *Vudarar::ZlibCodec::deflateFast("inflated text");
    const auto expansion = folderExpansion(dir, { { "a.wav", "w" },
                                                  { "samples/b.wav", "w" },
                                                  { "packed.txt", packed },
                                                  { "empty.js", "" },
                                                  { "scripts/go.js", "go()" } },
                                           &project);
    EXPECT_EQ(expansion->resolveSamplePath("a.wav"), "a.wav");
    EXPECT_EQ(expansion->resolveSamplePath("b.wav"), "samples/b.wav");
    EXPECT_EQ(expansion->resolveSamplePath("c.wav"), "samples/c.wav");
    EXPECT_EQ(expansion->readFile("packed.txt"), "inflated text");
    EXPECT_EQ(expansion->readFile("missing.txt"), "");

    std::vector<std::string> seen;
    auto first = owner.scriptRequest.addCallback([&seen](std::string& text) {
        seen.push_back("first:" + text);
        text = "result";
    });
    auto second = owner.scriptRequest.addCallback([&seen](std::string& text) { seen.push_back("second:" + text); });
    expansion->importFile("missing.js");
    expansion->importFile("empty.js");
    EXPECT_TRUE(seen.empty());
    expansion->importFile("scripts/go.js");
    EXPECT_EQ(seen, (std::vector<std::string> { "first:go()", "second:result" }));

    owner.scriptRequest.setEnabled(false);
    expansion->importFile("scripts/go.js");
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ExpansionFiles, WithoutAFileSystemNothingIsTouched)
{
    TempDir dir;
    ScopedAlertSink alerts;
    ContentProjectOwner owner(descriptionText(), (dir / "user").string());
    VorProject project(&owner);
    int evaluations = 0;
    auto id = owner.scriptRequest.addCallback([&evaluations](std::string&) { ++evaluations; });

    VorExpansion expansion(&project, (dir / "absent").string());
    EXPECT_EQ(expansion.getFileSystem(), nullptr);
    EXPECT_EQ(expansion.readFile("x"), "");
    expansion.importFile("x");
    EXPECT_EQ(evaluations, 0);
    EXPECT_EQ(expansion.resolveSamplePath("a.wav"), "samples/a.wav");
    EXPECT_FALSE(expansion.savePreset("p", "state", true));
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].message, "Unable to write presets/p.mvcp!\n");
    EXPECT_EQ(expansion.getSamplesDataSource().getNumItems(), 0);
    EXPECT_TRUE(expansion.getPresets().empty());
    EXPECT_EQ(expansion.getName(), "Factory");
}

TEST(ExpansionFiles, RescanMakesNewFilesVisibleAndKeepsTheOldFileSystemAliveForItsHolder)
{
    TempDir dir;
    const auto expansion = folderExpansion(dir, { { "presets/a.mvcp", "aaaa" } });
    const auto before = expansion->getFileSystem();
    ASSERT_NE(before, nullptr);
    auto handle = before->openHandle("presets/a.mvcp", FileSystem::kModeRead);
    ASSERT_NE(handle, nullptr);

    dir.write("content/presets/b.mvcp", "b");
    expansion->scanContent(true, false, false);
    EXPECT_NE(expansion->getFileSystem(), before);
    EXPECT_EQ(expansion->getPresets(), (std::vector<std::string> { "a.mvcp", "b.mvcp" }));

    char bytes[4] = {};
    EXPECT_EQ(handle->read(bytes, 1, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "aaaa");
    EXPECT_EQ(before->readFile("presets/b.mvcp", false), "b");
}

namespace {

// A reader thread keeps opening and reading through whatever file system it
// holds while the UI thread rescans and replaces it.
void readWhileRescanning(std::size_t rescans)
{
    TempDir dir;
    const std::string preset(4096, 'p');
    writeContainer((dir / "pack.mvcz").string(), { { "presets/a.mvcp", preset, 2 } });
    VorExpansion expansion(nullptr, (dir / "pack.mvcz").string());
    ASSERT_NE(expansion.getFileSystem(), nullptr);

    std::atomic<bool> done { false };
    std::atomic<std::size_t> goodReads { 0 };
    std::thread reader([&] {
        auto heldFileSystem = expansion.getFileSystem();
        auto heldHandle = heldFileSystem->openHandle("presets/a.mvcp", FileSystem::kModeRead);
        heldFileSystem.reset(); // the handle alone keeps what it reads
        std::string buffer(preset.size(), '\0');
        while (!done.load()) {
            const auto fs = expansion.getFileSystem();
            if (fs && fs->readFile("presets/a.mvcp", false) == preset)
                goodReads.fetch_add(1);
            if (heldHandle && heldHandle->rewind() && heldHandle->read(buffer.data(), 1, buffer.size()) == buffer.size()
                && buffer == preset)
                goodReads.fetch_add(1);
        }
    });
    for (std::size_t i = 0; i < rescans; ++i)
        expansion.scanContent(true, false, false);
    while (goodReads.load() < 2)
        std::this_thread::yield();
    done.store(true);
    reader.join();
    EXPECT_EQ(expansion.getPresets(), (std::vector<std::string> { "a.mvcp" }));
}

} // namespace

TEST(ExpansionRescanConcurrency, ReadersOfTheOldFileSystemRaceNothing)
{
    readWhileRescanning(200);
}

TEST(ExpansionRescanSanitized, ReadersOfTheOldFileSystemTouchNoFreedMemory)
{
    readWhileRescanning(200);
}
