#pragma once
// Hosting of VST 2 effects as JUCE plug-in instances: creation from an
// in-process entry point or a bundle, bus layouts, scanning. Message thread.

#include "framework/platform/Vst2Interface.h"
#include "shell/MVCVSTPluginInstance.h"
#include "shell/ModuleHandle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace juce {

class MVCVSTPluginFormat : public AudioPluginFormat {
public:
    using ExtraFunctions = MVCVSTExtraFunctions;
    using BusesProperties = MVCVSTPluginInstance::BusesProperties;

    static constexpr const char* kFormatName = "VST";
    static constexpr const char* kDefaultSearchPath = "~/Library/Audio/Plug-Ins/VST;/Library/Audio/Plug-Ins/VST";
    static constexpr const char* kLoadFailureMessage = "Unable to load XXX plug-in file";
    static constexpr const char* kFormatNameInMessages = "VST-2";
    static constexpr int kMinimumCreationBlockSize = 32;
    static constexpr double kScanSampleRate = 44100.0;
    static constexpr int kScanBlockSize = 512;
    static constexpr int kShellNameCapacity = 256;

    // The unique id of the shell sub-plug-in being created (audioMasterCurrentId).
    static std::atomic<int> shellUIDToCreate;

    MVCVSTPluginFormat() = default;
    ~MVCVSTPluginFormat() override = default;

    String getName() const override { return kFormatName; }
    void findAllTypesForFile(OwnedArray<PluginDescription>& results, const String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType(const String& fileOrIdentifier) override;
    String getNameOfPluginFromIdentifier(const String& fileOrIdentifier) override { return fileOrIdentifier; }
    bool pluginNeedsRescanning(const PluginDescription& description) override;
    bool doesPluginStillExist(const PluginDescription& description) override;
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    StringArray searchPathsForPlugins(const FileSearchPath& directoriesToSearch, bool recursive,
                                      bool allowAsync = false) override;
    FileSearchPath getDefaultLocationsToSearch() override;
    bool requiresUnblockedMessageThreadDuringCreation(const PluginDescription&) const override { return false; }
    void createARAFactoryAsync(const PluginDescription&, ARAFactoryCreationCallback callback) override;
    // Called before each sub-plug-in of a shell is created while scanning.
    virtual void aboutToScanVSTShellPlugin(const PluginDescription&) {}

    // The product's path: an instance of the effect made by `entry`, opened and
    // initialised; null when the entry point fails, throws or gives no valid effect.
    static MVCVSTPluginInstance* createInstanceFromEntryPoint(ModuleHandle::MainCall entry, int blockSize,
                                                             const Array<int>& metaParameterIndices,
                                                             const String& productIdentifier, double sampleRate);
    // A new, not yet initialised instance of the module's effect; null on failure.
    static MVCVSTPluginInstance* createInstance(ModuleHandle::Ptr module, int blockSize,
                                               const Array<int>& metaParameterIndices,
                                               const String& productIdentifier, double sampleRate);
    // Calls the module's main function; the effect, or null when it is missing,
    // carries the wrong magic, or the plug-in code throws. A module without a name (an
    // in-process entry point) takes the one the effect reports; the name is logged.
    static AEffect* constructEffect(ModuleHandle& module);

    // A dispatcher call straight to the effect, under no lock; plug-in code that throws
    // answers 0, as does a missing effect or dispatcher.
    static pointer_sized_int callEffect(AEffect* effect, int opcode, int index, pointer_sized_int value, void* ptr,
                                        float opt);

    static BusesProperties queryBusLayout(AEffect* effect);
    static bool hasDefaultChannelLayouts(AEffect* effect);

    // Gives an instance of this format its extra functions (owned); deletes them otherwise.
    static void setExtraFunctions(AudioPluginInstance* instance, ExtraFunctions* functions);
    static AudioPluginInstance* getInstanceFromEffect(void* effect);
    static pointer_sized_int dispatchToInstance(AudioPluginInstance* instance, int opcode, int index,
                                                pointer_sized_int value, void* ptr, float opt);

protected:
    void createPluginInstance(const PluginDescription& description, double initialSampleRate, int initialBufferSize,
                              PluginCreationCallback callback) override;

private:
    // Creates, opens and initialises an instance for a description; null on failure.
    std::unique_ptr<MVCVSTPluginInstance> createFromDescription(const PluginDescription& description,
                                                                       double sampleRate, int blockSize);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MVCVSTPluginFormat)
};

} // namespace juce
