/*
 * Checks how module handles are opened, shared and released, either from a bare main function or
 * through the installed bundle loader. `findOrCreateModule` looks for a live handle before it has
 * the loader load a bundle, and the fake loader's settings and counters decide and record what
 * happens. Handles are reference counted and enter one shared live list, so a handle kept too long
 * would show up in another test's list checks. The last test goes through a whole plug-in instance
 * to follow the current resource map across dispatcher calls.
 */
#include "tests/shell/ShellFixture.h"
#include "tests/support/TempDir.h"

#include <cstring>

using namespace Felu::Test;
using juce::ModuleHandle;

namespace {

class ModuleHandleTest : public ShellTest {
protected:
    // Makes the bundle a real directory, as the fake loader ignores the path it is given. The
    // layout file is read from disk by the handle, not supplied by the loader.
    juce::File bundle(const std::string& name, bool withLayout = false)
    {
        std::filesystem::create_directories(temp / name);
        if (withLayout)
            temp.write(name + "/Contents/Resources/layout.vstxml", "<VSTParametersStructure/>");
        return juce::File(juce::String((temp / name).string()));
    }

    TempDir temp;
};

TEST_F(ModuleHandleTest, AHandleWithAMainFunctionOpensAtOnceWithoutBundle)
{
    ModuleHandle::Ptr module = new ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);

    EXPECT_TRUE(module->open());
    EXPECT_EQ(module->bundleRef, nullptr);
    EXPECT_EQ(module->resFileId, 0);
    EXPECT_EQ(module->vstXml, nullptr);
    EXPECT_EQ(module->parentDirFSSpec.getSize(), 0u);
}

TEST_F(ModuleHandleTest, HandlesJoinAndLeaveTheLiveList)
{
    // Both handles have the same file and entry point, yet count as two entries: constructing a
    // handle directly shares nothing, unlike `findOrCreateModule`.
    ModuleHandle::Ptr first = new ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);
    ModuleHandle::Ptr second = new ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);
    auto& live = ModuleHandle::getActiveModules();
    EXPECT_EQ(live.size(), 2);
    EXPECT_TRUE(live.contains(first.get()));

    // This was the sole reference, so the handle is destroyed and leaves the list. `live` refers
    // to the list itself and shows the change at once.
    first = nullptr;
    EXPECT_EQ(live.size(), 1);
    EXPECT_TRUE(live.contains(second.get()));
    second = nullptr;
    EXPECT_TRUE(live.isEmpty());
}

TEST_F(ModuleHandleTest, WithoutALoaderNoBundleOpens)
{
    // The loader is process-wide, so this confirms that no earlier test left one installed.
    ASSERT_EQ(Vudarar::PluginBundleLoader::get(), nullptr);
    EXPECT_EQ(ModuleHandle::findOrCreateModule(bundle("Fake.vst")), nullptr);
    EXPECT_TRUE(ModuleHandle::getActiveModules().isEmpty());
}

TEST_F(ModuleHandleTest, FindsTheLiveHandleOfABundle)
{
    ScopedBundleLoader loader;
    const auto file = bundle("Fake.vst");

    const auto first = ModuleHandle::findOrCreateModule(file);
    // `first` still holds the handle, so this lookup finds it and the load count stays at 1.
    const auto second = ModuleHandle::findOrCreateModule(file);

    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(loader->counters.loads, 1);
    // The loader supplies no display name here, so the name comes from the file without its
    // extension: "Fake.vst" gives "Fake".
    EXPECT_EQ(first->pluginName, "Fake");
    EXPECT_NE(logger.indexOf("Attempting to load VST: " + file.getFullPathName()), -1);
}

TEST_F(ModuleHandleTest, OnlyBundlesThatLoadWithAMainFunctionOpen)
{
    ScopedBundleLoader loader;

    EXPECT_EQ(ModuleHandle::findOrCreateModule(bundle("Plain.folder")), nullptr);
    // The name alone rules this folder out, before the loader is asked.
    EXPECT_EQ(loader->counters.loads, 0);

    loader->loadable = false;
    EXPECT_EQ(ModuleHandle::findOrCreateModule(bundle("Broken.vst")), nullptr);

    loader->loadable = true;
    loader->mainFunction = nullptr;
    EXPECT_EQ(ModuleHandle::findOrCreateModule(bundle("NoMain.vst")), nullptr);
    // "Broken.vst" and "NoMain.vst" each count as a load, which makes 2. A refused load creates no
    // bundle object, so just the second has anything to unload.
    EXPECT_EQ(loader->counters.loads, 2);
    EXPECT_EQ(loader->counters.unloads, 1); // the bundle without main function is released
    EXPECT_TRUE(ModuleHandle::getActiveModules().isEmpty());
}

TEST_F(ModuleHandleTest, ABundleBringsItsNameResourcesLayoutAndFolderRecord)
{
    ScopedBundleLoader loader;
    loader->bundleName = "Bundle Name";
    loader->resourceMap = 7;
    const auto file = bundle("Layout.vst", true);

    auto module = ModuleHandle::findOrCreateModule(file);
    ASSERT_NE(module, nullptr);
    // The bundle's own display name wins over the file name, which would have given "Layout".
    EXPECT_EQ(module->pluginName, "Bundle Name");
    EXPECT_EQ(module->resFileId, 7);
    ASSERT_NE(module->vstXml, nullptr);
    EXPECT_TRUE(module->vstXml->hasTagName("VSTParametersStructure"));

    const auto parent = file.getParentDirectory().getFullPathName();
    // The fake loader's record is the folder path's bytes without a terminator, so the size has to
    // be passed along.
    EXPECT_EQ(juce::String::fromUTF8((const char*) module->parentDirFSSpec.getData(),
                                     (int) module->parentDirFSSpec.getSize()),
              parent);

    // Releasing the last reference closes map 7 and destroys the bundle. The counters belong to
    // the loader, which outlives the module, so they can still be read.
    module = nullptr;
    EXPECT_EQ(loader->counters.closedResourceMaps, std::vector<int>{7});
    EXPECT_EQ(loader->counters.unloads, 1);
}

TEST_F(ModuleHandleTest, DispatcherCallsRunWithTheBundlesResourceMapCurrent)
{
    ScopedBundleLoader loader;
    loader->resourceMap = 7;
    // Map 3 plays the host's own map, kept different from the bundle's 7 so that switching and
    // restoring can be told apart.
    loader->current = 3;
    const FakeVstEffect::ScopedEntryPoint entry(fake);

    juce::PluginDescription description;
    description.fileOrIdentifier = bundle("Fake.vst").getFullPathName();
    juce::MVCVSTPluginFormat format;
    auto created = format.createInstanceFromDescription(description, 44100.0, 512);
    auto* instance = dynamic_cast<juce::MVCVSTPluginInstance*>(created.get());
    ASSERT_NE(instance, nullptr);

    int mapDuringCall = -1;
    fake.handle(effGetProgram, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        // Runs inside the dispatcher call, so it reads the map the effect would see.
        mapDuringCall = loader->current;
        return 0;
    });
    // Sets the host's map again, so the check does not depend on what creation left current.
    loader->current = 3;
    instance->dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(mapDuringCall, 7);
    EXPECT_EQ(loader->current, 3);

    // A map the plug-in switches to during a call becomes the module's.
    fake.handle(effGetProgram, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        loader->current = 9;
        return 0;
    });
    // The call starts with 3 current, switches to the module's 7, and the handler changes that to
    // 9. Afterwards the module keeps 9 for its next call and the host gets 3 back.
    instance->dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(instance->getModule()->resFileId, 9);
    EXPECT_EQ(loader->current, 3);

    // The effect finds its folder record through audioMasterGetDirectory.
    const auto record = fake.callHost(audioMasterGetDirectory);
    ASSERT_NE(record, 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(record), instance->getModule()->parentDirFSSpec.getData(),
                          instance->getModule()->parentDirFSSpec.getSize()),
              0);
}

} // namespace
