#pragma once
// One loaded VST 2 plug-in: an in-process entry point or a bundle on disk,
// shared by the hosting instances built from it. Message thread only.

#include "framework/platform/PluginBundleLoader.h"
#include "framework/platform/Vst2Interface.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace juce {

class ModuleHandle : public ReferenceCountedObject {
public:
    using MainCall = AEffect* (*)(audioMasterCallback);
    using Ptr = ReferenceCountedObjectPtr<ModuleHandle>;

    static constexpr const char* kBundleExtension = ".vst";
    static constexpr const char* kLayoutFilePattern = "*.vstxml";

    File file; // empty for an in-process entry point
    MainCall moduleMain = nullptr;
    String pluginName; // the bundle's name, or the effect's own for an entry point
    std::unique_ptr<XmlElement> vstXml; // the bundle's parameter layout document, or null
    std::unique_ptr<Vudarar::PluginBundle> bundleRef; // the loaded bundle, or null
    int resFileId = 0; // the bundle's resource map, 0 when none
    MemoryBlock parentDirFSSpec; // platform record of the bundle's parent folder; empty when none

    ModuleHandle(const File& file, MainCall mainFunction);
    ~ModuleHandle() override;

    // The live handle of `file`, or a new one that opened; null when it doesn't load.
    static Ptr findOrCreateModule(const File& file);
    // Every handle alive in the process.
    static Array<ModuleHandle*>& getActiveModules();

    bool open();
    void close();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModuleHandle)
};

} // namespace juce
