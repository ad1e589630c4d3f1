/*
 * Loads parameter definitions the way a project does, from a content file on disk, and checks the
 * resulting definition, alerts and script globals. The fixture writes a pack into a temporary
 * directory, opens a project on it and keeps a script heap to read globals from. The tests then
 * call loadParametersDefinition with plain, compressed, absent and empty files, and with projects
 * whose main content was not opened.
 */
#include "engine/content/VorProject.h"

#include "framework/state/ZlibCodec.h"
#include "framework/script/ScriptHeap.h"
#include "tests/engine/content/ProjectTestSupport.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr const char* kParameters = R"({"pg":["Main"],"p":[{"n":"Cutoff","id":"cutoff"},{"n":"Res","id":"res"}]})";

// A project whose main content holds the given files, and a script heap.
class ProjectParameters : public SingletonFixture {
protected:
    // The pack has to be on disk before loadProject reads it. Each call replaces owner, whose raw
    // pointer went into the project before, so a project should be gone before the next load; the
    // loops below see to that by their scope.
    std::unique_ptr<VorProject> load(std::vector<ContentFile> files)
    {
        writePack(dir, "data.mvcz", kTestVstid, "MAIN", std::move(files));
        owner = std::make_unique<ContentProjectOwner>(descriptionText(), dir.str());
        auto project = std::make_unique<VorProject>(owner.get());
        project->loadProject((dir / "data.mvcz").string());
        return project;
    }

    int global(const char* name)
    {
        duk_context* ctx = heap->context();
        duk_get_global_string(ctx, name);
        // Indexes start at 0, so -1 can stand for a global that is missing or not a number.
        const int value = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : -1;
        duk_pop(ctx);
        return value;
    }

    // Members are destroyed in reverse order: the heap and the owner go first, while the sink and
    // the directory still exist.
    TempDir dir;
    ScopedAlertSink alerts;
    std::unique_ptr<ContentProjectOwner> owner;
    std::unique_ptr<Vudarar::Script::Heap> heap = Vudarar::Script::Heap::create();
};

TEST_F(ProjectParameters, PlainAndCompressedFilesDefineTheParametersAndTheirGlobals)
{
    const auto packed = Vudarar::ZlibCodec::deflateFast(kParameters);
    ASSERT_TRUE(packed);
    for (const std::string& text : { std::string(kParameters), *packed }) {
        const auto project = load({ { "parameters.json", text } });
        project->loadParametersDefinition(heap->context());
        const VorProject::ParametersDefinition& definition = project->getParametersDefinition();
        EXPECT_EQ(definition.getNumParameters(), 2);
        EXPECT_EQ(definition.getProject(), project.get());
        EXPECT_EQ(definition.getParameterGroupName(0), "Main");
        EXPECT_EQ(global("cutoff"), 0);
        EXPECT_EQ(global("res"), 1);
    }
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ProjectParameters, MissingOrEmptyFileIsReportedAndDefinesNoGlobals)
{
    // A pack without the file and one with an empty file must look the same to the user: one alert
    // and no parameters.
    const std::vector<std::vector<ContentFile>> contents = { {}, { { "parameters.json", "" } } };
    for (const auto& files : contents) {
        alerts->clear();
        const auto project = load(files);
        project->loadParametersDefinition(heap->context());
        ASSERT_EQ(alerts->count(), 1u);
        EXPECT_EQ(alerts->requests().front().title, "Mervic Engine");
        EXPECT_EQ(alerts->requests().front().message, "Parameters definition not found");
        EXPECT_EQ(project->getParametersDefinition().getNumParameters(), 0);
        EXPECT_EQ(global("cutoff"), -1);
    }
}

TEST_F(ProjectParameters, ProjectWithoutReadableMainContentLoadsNothing)
{
    owner = std::make_unique<ContentProjectOwner>(descriptionText(), dir.str());
    // loadProject is not called on this one, so there is no main content to search at all.
    VorProject unloaded(owner.get());
    unloaded.loadParametersDefinition(heap->context());

    VorProject unopened(owner.get());
    unopened.loadProject((dir / "absent.mvcz").string());
    // Failing to open the absent pack may raise alerts of its own. Clearing them leaves only those
    // of the next call to be counted.
    alerts->clear();
    unopened.loadParametersDefinition(heap->context());

    EXPECT_EQ(alerts->count(), 0u);
    EXPECT_EQ(unloaded.getParametersDefinition().getNumParameters(), 0);
    EXPECT_EQ(unopened.getParametersDefinition().getNumParameters(), 0);
}

} // namespace
