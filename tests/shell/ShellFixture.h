#pragma once
// Shared pieces of the shell tests: JUCE's message manager owned by the test
// thread, a logger that keeps every line, a fake bundle loader, and instances
// built over a fake VST 2 effect through the product's creation path.

#include "framework/platform/PluginBundleLoader.h"
#include "shell/MVCVSTPluginFormat.h"
#include "shell/MVCVSTPluginInstance.h"
#include "tests/support/FakeVstEffect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Felu::Test {

class CapturingLogger : public juce::Logger {
public:
    void logMessage(const juce::String& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.add(message);
    }

    juce::StringArray lines() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }

    int indexOf(const juce::String& line) const { return lines().indexOf(line); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.clear();
    }

private:
    mutable std::mutex mutex;
    juce::StringArray recorded;
};

// Bundles that "load" from any path the test allows, running a fake effect's entry point.
class FakeBundleLoader : public Vudarar::PluginBundleLoader {
public:
    struct Counters {
        int loads = 0;
        int unloads = 0;
        std::vector<int> closedResourceMaps;
    };

    class Bundle : public Vudarar::PluginBundle {
    public:
        Bundle(FakeBundleLoader& loader) : owner(loader) {}
        ~Bundle() override { ++owner.counters.unloads; }
        MainFunction findMainFunction() override { return owner.mainFunction; }
        std::string displayName() override { return owner.bundleName; }
        int openResourceMap() override { return owner.resourceMap; }
        void closeResourceMap(int map) override { owner.counters.closedResourceMaps.push_back(map); }

    private:
        FakeBundleLoader& owner;
    };

    std::unique_ptr<Vudarar::PluginBundle> load(const std::string&) override
    {
        ++counters.loads;
        return loadable ? std::make_unique<Bundle>(*this) : nullptr;
    }

    std::vector<char> folderRecord(const std::string& folder) override
    {
        return std::vector<char>(folder.begin(), folder.end());
    }

    int currentResourceMap() override { return current; }
    void useResourceMap(int map) override { current = map; }

    bool loadable = true;
    Vudarar::PluginBundle::MainFunction mainFunction = &FakeVstEffect::entryPoint;
    std::string bundleName;
    int resourceMap = 0;
    int current = 0;
    Counters counters;
};

// Installs a fake bundle loader for the scope; none is installed afterwards.
class ScopedBundleLoader {
public:
    ScopedBundleLoader() : loader(std::make_shared<FakeBundleLoader>()) { Vudarar::PluginBundleLoader::install(loader); }
    ~ScopedBundleLoader() { Vudarar::PluginBundleLoader::install(nullptr); }
    FakeBundleLoader* operator->() { return loader.get(); }
    FakeBundleLoader& operator*() { return *loader; }

private:
    std::shared_ptr<FakeBundleLoader> loader;
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest() { juce::Logger::setCurrentLogger(&logger); }
    ~ShellTest() override { juce::Logger::setCurrentLogger(nullptr); }

    // An opened and initialised instance over `effect`, as the product creates its engine.
    static std::unique_ptr<juce::MVCVSTPluginInstance> create(FakeVstEffect& effect, int blockSize = 512,
                                                              double sampleRate = 44100.0)
    {
        const FakeVstEffect::ScopedEntryPoint entry(effect);
        return std::unique_ptr<juce::MVCVSTPluginInstance>(juce::MVCVSTPluginFormat::createInstanceFromEntryPoint(
            &FakeVstEffect::entryPoint, blockSize, {}, "RUVO1", sampleRate));
    }

    // Position of `sequence` as a contiguous run in `opcodes` at or after `from`; -1 when absent.
    static int findRun(const std::vector<VstInt32>& opcodes, const std::vector<VstInt32>& sequence, int from = 0)
    {
        for (int start = from; start + (int) sequence.size() <= (int) opcodes.size(); ++start)
            if (std::equal(sequence.begin(), sequence.end(), opcodes.begin() + start))
                return start;
        return -1;
    }

    juce::ScopedJuceInitialiser_GUI juceGui; // the test thread owns the message manager
    CapturingLogger logger;
    FakeVstEffect fake;
};

} // namespace Felu::Test
