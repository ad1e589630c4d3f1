/*
 * Drives the plug-in format the way a host does: searching folders, scanning bundles for their
 * types, creating instances and dispatching opcodes to them. The bundles are empty folders made in
 * a temporary directory, and a bundle loader together with a scoped entry point connects them to
 * fake effects. For a shell, the format names one sub-plug-in id at a time and the entry point
 * asks for that id to decide which effect to return. The id lives in a static member, so tests
 * that change it set it back to 0. The remaining tests check descriptions, error texts and who
 * owns objects passed in.
 */
#include "tests/shell/ShellFixture.h"
#include "tests/support/TempDir.h"

#include <cstring>

using namespace Felu::Test;
using juce::MVCVSTPluginFormat;
using juce::MVCVSTPluginInstance;

namespace {

// Adds a temporary directory to the shell fixture. GoogleTest builds a new fixture object for each
// test, so no test sees another one's folders.
class MVCVSTFormatOperations : public ShellTest {
protected:
    // Creates the folder with any missing parents and returns its path. A nested path such as
    // sub/C.vst needs no preparation, and a folder that already exists is no error.
    juce::String folder(const std::string& relative)
    {
        std::filesystem::create_directories(temp / relative);
        return juce::String((temp / relative).string());
    }

    TempDir temp;
};

// A format that notes the shell sub-plug-ins it is told about.
class RecordingFormat : public MVCVSTPluginFormat {
public:
    void aboutToScanVSTShellPlugin(const juce::PluginDescription& description) override
    {
        // Ids are noted in call order with repeats kept, so a test can tell how often the format
        // announced a sub-plug-in.
        announced.push_back(description.uniqueId);
    }
    std::vector<int> announced;
};

// Any AudioPluginInstance that is not a hosted VST 2 instance.
class OtherInstance : public juce::AudioPluginInstance {
public:
    void fillInPluginDescription(juce::PluginDescription&) const override {}
    const juce::String getName() const override { return "Other"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// Reports its own destruction through a bool owned by the test, which makes it visible whether the
// format deleted the object.
struct DeletionFlag : public juce::MVCVSTExtraFunctions {
    explicit DeletionFlag(bool& flag) : deleted(flag) {}
    ~DeletionFlag() override { deleted = true; }
    juce::int64 getTempoAt(juce::int64) override { return 0; }
    int getAutomationState() override { return 0; }
    // Held by reference, so the bool has to outlive this object.
    bool& deleted;
};

TEST_F(MVCVSTFormatOperations, DescribesItself)
{
    MVCVSTPluginFormat format;
    juce::PluginDescription description;

    EXPECT_EQ(format.getName(), "VST");
    EXPECT_TRUE(format.canScanForPlugins());
    EXPECT_FALSE(format.isTrivialToScan());
    EXPECT_FALSE(format.requiresUnblockedMessageThreadDuringCreation(description));
    // The identifier comes back whole, without being shortened to the bundle's name.
    EXPECT_EQ(format.getNameOfPluginFromIdentifier("/some/Thing.vst"), "/some/Thing.vst");

    const auto locations = format.getDefaultLocationsToSearch();
    ASSERT_EQ(locations.getNumPaths(), 2);
    // The first location lies in the user's home folder, which differs between machines, so only
    // its end is compared.
    EXPECT_TRUE(locations[0].getFullPathName().endsWith("Library/Audio/Plug-Ins/VST"));
    EXPECT_EQ(locations[1].getFullPathName(), "/Library/Audio/Plug-Ins/VST");
}

TEST_F(MVCVSTFormatOperations, AnsweringForAraCallsBackAtOnceWithNothing)
{
    MVCVSTPluginFormat format;
    bool called = false;
    // The callback writes to a local variable that is checked straight after the call, so an
    // answer delivered later would count as none.
    format.createARAFactoryAsync({}, [&](juce::ARAFactoryResult result) {
        called = true;
        EXPECT_EQ(result.araFactory.get(), nullptr);
        EXPECT_TRUE(result.errorMessage.isEmpty());
    });
    EXPECT_TRUE(called);
}

TEST_F(MVCVSTFormatOperations, OnlyFoldersNamedVstMightHoldPlugIns)
{
    temp.write("File.vst", "not a folder");
    struct Case {
        juce::String path;
        bool expected;
    };
    // The folder calls run while this table is built, so those paths exist before the format is
    // asked. A path has to pass three tests: it is absolute, it names an existing folder, and its
    // extension is exactly .vst.
    const Case cases[] = {
        {folder("Synth.vst"), true},
        {folder("Synth.vst3"), false},
        {folder("Plain"), false},
        {juce::String((temp / "File.vst").string()), false},
        {juce::String((temp / "Missing.vst").string()), false},
        {"Relative.vst", false},
        {"", false},
    };

    MVCVSTPluginFormat format;
    for (const auto& c : cases)
        EXPECT_EQ(format.fileMightContainThisPluginType(c.path), c.expected) << c.path;
}

TEST_F(MVCVSTFormatOperations, SearchesFoldersForBundles)
{
    const auto a = folder("A.vst");
    const auto c = folder("sub/C.vst");
    folder("sub/D.vst/E.vst"); // inside a bundle: never reached
    temp.write("B.vst", "file");

    MVCVSTPluginFormat format;
    const juce::FileSearchPath path(juce::String(temp.str()));

    const auto flat = format.searchPathsForPlugins(path, false);
    // Without recursion only A.vst is found. B.vst has the right name but is a file. Joining the
    // results compares their number and their paths in one step.
    EXPECT_EQ(flat.joinIntoString("|"), a);

    auto deep = format.searchPathsForPlugins(path, true);
    // The order in which folders are visited is not part of the contract, so the paths are sorted
    // before they are compared.
    deep.sort(false);
    // D.vst is reported as a bundle itself, and the search does not go on into it, so E.vst is
    // absent.
    EXPECT_EQ(deep.joinIntoString("|"), a + "|" + c + "|" + juce::String((temp / "sub/D.vst").string()));
}

TEST_F(MVCVSTFormatOperations, KnowsWhetherAPlugInStillExistsOrChanged)
{
    MVCVSTPluginFormat format;
    juce::PluginDescription description;
    description.fileOrIdentifier = folder("Synth.vst");
    // Taken from the folder that was just created, so the stored time and the time on disk agree.
    description.lastFileModTime = juce::File(description.fileOrIdentifier).getLastModificationTime();

    EXPECT_TRUE(format.doesPluginStillExist(description));
    EXPECT_FALSE(format.pluginNeedsRescanning(description));

    // This time lies about 12 seconds after the start of 1970, so it cannot match the folder's,
    // and a mismatch is what asks for a rescan.
    description.lastFileModTime = juce::Time(12345);
    EXPECT_TRUE(format.pluginNeedsRescanning(description));

    description.fileOrIdentifier = juce::String((temp / "Gone.vst").string());
    EXPECT_FALSE(format.doesPluginStillExist(description));
}

TEST_F(MVCVSTFormatOperations, AFailedCreationCallsBackWithNullAndTheLoadError)
{
    MVCVSTPluginFormat format;
    juce::PluginDescription description;
    description.fileOrIdentifier = juce::String((temp / "Missing.vst").string());

    juce::String error;
    // The caller sees the failure in two places, a null instance and the text written to the error
    // argument.
    const auto instance = format.createInstanceFromDescription(description, 44100.0, 512, error);

    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(error, "Unable to load VST-2 plug-in file");
}

TEST_F(MVCVSTFormatOperations, CreatesABundlesInstanceInItsFolderAndRestoresTheWorkingFolder)
{
    ScopedBundleLoader loader;
    // The bundle is an empty folder with no code of its own, so the effect has to come from this
    // entry point.
    const FakeVstEffect::ScopedEntryPoint entry(fake);
    const auto bundlePath = folder("Fake.vst");
    const auto before = juce::File::getCurrentWorkingDirectory();

    juce::String folderDuringOpen;
    fake.handle(effOpen, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        // Runs at both opens and overwrites the value, so the check below sees the folder that was
        // current at the second one, during initialising.
        folderDuringOpen = juce::File::getCurrentWorkingDirectory().getFullPathName();
        return 0;
    });

    MVCVSTPluginFormat format;
    juce::PluginDescription description;
    description.fileOrIdentifier = bundlePath;
    // An id that no other part of the test uses, so finding it in shellUIDToCreate shows that it
    // came from the description.
    description.deprecatedUid = 99;
    // Starts out non-empty, so the check below proves that a successful creation clears the text.
    juce::String error = "unset";
    auto instance = format.createInstanceFromDescription(description, 48000.0, 256, error);

    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(error.isEmpty());
    // The working folder during opening is the one that contains the bundle, not the bundle
    // itself.
    EXPECT_EQ(folderDuringOpen, juce::File(bundlePath).getParentDirectory().getFullPathName());
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), before);
    EXPECT_EQ(MVCVSTPluginFormat::shellUIDToCreate, 99);
    EXPECT_EQ(fake.effect()->resvd2, reinterpret_cast<VstIntPtr>(instance.get()));
    EXPECT_EQ(instance->getSampleRate(), 48000.0);
    EXPECT_EQ(fake.count(effOpen), 2u); // created and initialised
    // The static id would otherwise outlive this test with the value 99.
    MVCVSTPluginFormat::shellUIDToCreate = 0;
}

TEST_F(MVCVSTFormatOperations, FindsOneTypeInAPlainBundle)
{
    ScopedBundleLoader loader;
    const FakeVstEffect::ScopedEntryPoint entry(fake);
    fake.setEffectName("Engine");
    fake.setCategory(kPlugCategSynth);
    fake.setUniqueId(4321);
    const auto bundlePath = folder("Fake.vst");

    RecordingFormat format;
    juce::OwnedArray<juce::PluginDescription> results;
    format.findAllTypesForFile(results, bundlePath);

    ASSERT_EQ(results.size(), 1);
    // The name is taken from the file Fake.vst, while the effect's own name, Engine, becomes the
    // descriptive name.
    EXPECT_EQ(results[0]->name, "Fake");
    EXPECT_EQ(results[0]->descriptiveName, "Engine");
    EXPECT_EQ(results[0]->fileOrIdentifier, bundlePath);
    EXPECT_EQ(results[0]->uniqueId, 4321);
    EXPECT_EQ(results[0]->category, "Synth");
    EXPECT_FALSE(results[0]->hasSharedContainer);
    // A plain bundle is not a shell, so no sub-plug-in is announced.
    EXPECT_TRUE(format.announced.empty());
    EXPECT_EQ(fake.count(effOpen), 3u); // created, initialised, and once more after the scan
    EXPECT_EQ(fake.count(effClose), 1u);

    results.clear();
    format.findAllTypesForFile(results, folder("NotABundle"));
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(MVCVSTFormatOperations, FindsEachSubPlugInOfAShellOnce)
{
    ScopedBundleLoader loader;
    fake.setCategory(kPlugCategShell);

    // The shell hands out ids until it answers 0; one id comes twice.
    const std::vector<std::pair<VstIntPtr, std::string>> ids = {{11, "Sub 11"}, {22, "Sub 22"}, {11, "Sub 11"}, {0, ""}};
    std::size_t next = 0;
    fake.handle(effShellGetNextPlugin, [&](const FakeVstEffect::Call& call) -> VstIntPtr {
        // The index stops at the last entry. Calls one to four answer 11, 22, 11 and 0, and any
        // further call answers 0 again.
        const auto& [id, name] = ids[std::min(next++, ids.size() - 1)];
        std::strcpy(static_cast<char*>(call.ptr), name.c_str());
        return id;
    });

    // Sub-plug-ins are separate effects, created while the format names their id.
    std::vector<std::unique_ptr<FakeVstEffect>> subEffects;
    const FakeVstEffect::ScopedEntryPoint entry([&](audioMasterCallback host) -> FakeVstEffect* {
        // The effect does not exist yet, so the host is called with a null effect. The answer is
        // the id the format wants created, and 0 stands for the shell itself.
        const auto id = (VstInt32) host(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f);
        if (id == 0)
            return &fake;
        subEffects.push_back(std::make_unique<FakeVstEffect>());
        subEffects.back()->setUniqueId(id);
        // The vector owns each effect through a pointer, so the address handed out stays valid
        // when a later sub-plug-in makes the vector grow.
        return subEffects.back().get();
    });

    RecordingFormat format;
    juce::OwnedArray<juce::PluginDescription> results;
    format.findAllTypesForFile(results, folder("Shell.vst"));

    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0]->uniqueId, 11);
    EXPECT_EQ(results[0]->name, "Sub 11");
    EXPECT_EQ(results[1]->uniqueId, 22);
    EXPECT_EQ(results[1]->name, "Sub 22");
    for (const auto* description : results)
        EXPECT_TRUE(description->hasSharedContainer);
    // The repeated id 11 is still announced and still gets an effect, which makes three of each.
    // The duplicate is dropped from the results, which therefore hold two.
    EXPECT_EQ(format.announced, (std::vector<int>{11, 22, 11}));
    EXPECT_EQ(subEffects.size(), 3u);
    for (const auto& sub : subEffects)
        EXPECT_EQ(sub->count(effClose), 1u);
    EXPECT_EQ(fake.count(effClose), 1u);
    MVCVSTPluginFormat::shellUIDToCreate = 0;
}

TEST_F(MVCVSTFormatOperations, ExtraFunctionsForAnotherKindOfInstanceAreDeleted)
{
    OtherInstance other;
    bool deleted = false;
    // setExtraFunctions takes over the object even when it has no hosted instance to give it to,
    // so it has to delete it or it would leak.
    MVCVSTPluginFormat::setExtraFunctions(&other, new DeletionFlag(deleted));
    EXPECT_TRUE(deleted);

    deleted = false;
    MVCVSTPluginFormat::setExtraFunctions(nullptr, new DeletionFlag(deleted));
    EXPECT_TRUE(deleted);
}

TEST_F(MVCVSTFormatOperations, DispatchesOnlyToHostedInstances)
{
    // A non-zero version tells a real answer from the 0 that stands for "not a hosted instance".
    fake.setVendorVersion(5);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    OtherInstance other;

    EXPECT_EQ(MVCVSTPluginFormat::dispatchToInstance(nullptr, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(MVCVSTPluginFormat::dispatchToInstance(&other, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(MVCVSTPluginFormat::dispatchToInstance(instance.get(), effGetVendorVersion, 0, 0, nullptr, 0.0f), 5);

    EXPECT_EQ(MVCVSTPluginFormat::getInstanceFromEffect(nullptr), nullptr);
    EXPECT_EQ(MVCVSTPluginFormat::getInstanceFromEffect(fake.effect()), instance.get());
}

} // namespace
