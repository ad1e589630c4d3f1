#pragma once
// Fixture of the tests that host the real product engine through the shell, as the product's
// factory makes it: a copy of the factory content as the data folder, the test's thread as the
// message thread and the UI thread, hand-ticked time and a recording alert sink. Test thread.

#include "engine/content/VorProject.h"
#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "shell/MVCVSTPluginFormat.h"
#include "shell/MVCVSTPluginInstance.h"
#include "shell/entry/EngineEntryPoint.h"
#include "tests/support/FactoryContentCopy.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Felu::Test {

class ProductInstanceFixture : public ::testing::Test {
protected:
    ProductInstanceFixture() { copyFactoryContent(data.path()); }

    // An instance through the engine's entry point, with the bypass the product presents; null
    // (and a failure) when none is made.
    static std::unique_ptr<juce::MVCVSTPluginInstance> createProductInstance(int block, double rate)
    {
        std::unique_ptr<juce::MVCVSTPluginInstance> instance(juce::MVCVSTPluginFormat::createInstanceFromEntryPoint(
            &Vor::entryPoint_detailsFromJsonFiles, block, {}, "RUVO1", rate));
        EXPECT_NE(instance, nullptr);
        if (instance != nullptr)
            instance->adoptHostBypass(
                std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "bypass" }, "Bypass", false));
        return instance;
    }
    static EngineVst& engineOf(juce::MVCVSTPluginInstance& instance)
    {
        return *dynamic_cast<EngineVst*>(static_cast<AudioEffect*>(instance.getEffect()->object));
    }
    // The editor's way: a factory preset loaded by its file name.
    static void loadFactoryPreset(juce::MVCVSTPluginInstance& instance, const std::string& name)
    {
        EngineVst& engine = engineOf(instance);
        engine.getPluginEvents()->loadUserPresetRequested.fire(engine.getProject()->getExpansion(0), name + ".mvcp");
    }

    juce::ScopedJuceInitialiser_GUI gui; // the test's thread is the message thread
    ScopedUiThread uiThread;
    ScopedManualTime time;
    ScopedAlertSink alerts;
    TempDir data;
    ScopedEnv dataDir { "FELU_VIRUZ_DATA_DIR", data.str() };
};

} // namespace Felu::Test
