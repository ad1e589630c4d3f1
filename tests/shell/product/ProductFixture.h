#pragma once
// Fixture of the product engine tests: a data folder with a space in its name, chosen
// through the environment override, holding the content folder "data.mvcz" (description,
// parameters, initial preset) and the user configuration; a recording host and alert
// sink, hand-ticked time, and the destruction stages recorded in order.

#include "engine/content/VorProject.h"
#include "framework/platform/DataFolder.h"
#include "framework/threading/Executionner.h"
#include "framework/platform/PlatformUtilities.h"
#include "shell/product/FeLu.h"
#include "shell/product/ProductLifecycle.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/RecordingVstHost.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Felu::Test {

class ProductFixture : public ::testing::Test {
public:
    // Enough parameters for every index with a product text, and one more.
    static constexpr int kNumParameters = 30;
    static constexpr const char* kBaseDescription =
        R"({"name":"FELU Viruz","productName":"FELU Viruz Product","vendorName":"kelvarnaudio","vendorVersion":1207,)"
        R"("vstid":"RUVO","numOutputs":2,"numInputs":0,"isSynth":true,"numPrograms":1})";

    static std::string parameterName(int index) { return "Param " + std::to_string(index); }
    static std::string parametersJson(int count)
    {
        std::string list = "{\"p\":[";
        for (int i = 0; i < count; ++i)
            list += std::string(i > 0 ? "," : "") + R"({"id":"p)" + std::to_string(i) + R"(","n":")"
                + parameterName(i) + "\"}";
        return list + "]}";
    }

    ProductFixture() : dataFolder(root / "FELU Viruz"), folderOverride(Vudarar::DataFolder::kOverrideVariable, dataFolder.string())
    {
        Vor::ProductLifecycle::setRecorder([this](const char* stage) { stages.emplace_back(stage); });
        writeContent("pluginDescription.json", kBaseDescription);
        writeContent("parameters.json", parametersJson(kNumParameters));
        writeContent("presets/Init.mvcp", R"({"path":"@VorInstrument","uid":"@VorInstrument","tags":["init"]})");
        root.write("FELU Viruz/config.json", "{}");
    }

    ~ProductFixture() override
    {
        Vor::ProductLifecycle::setRecorder({});
        Vudarar::setOpenPathRoots({});
        Vudarar::destroyExecutionners(nullptr);
    }

    void writeContent(const std::string& name, const std::string& bytes) const
    {
        root.write("FELU Viruz/data.mvcz/" + name, bytes);
    }
    std::string contentPath() const { return (dataFolder / "data.mvcz").string(); }

    // Sends one opcode through the record's dispatcher, as a host does.
    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                              void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    static Vor::FeLu* productOf(AEffect* effect)
    {
        return dynamic_cast<Vor::FeLu*>(static_cast<AudioEffect*>(effect->object));
    }
    // Identifies, configures and opens the engine as the shell does.
    static void openAsTheShellDoes(AEffect* effect)
    {
        dispatch(effect, effIdentify);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(effect, effSetBlockSize, 0, 512);
        dispatch(effect, effOpen);
    }

    ScopedManualTime time;
    ScopedUiThread uiThread;
    ScopedAlertSink alerts;
    TempDir root;
    std::filesystem::path dataFolder;
    ScopedEnv folderOverride;
    RecordingVstHost host;
    std::vector<std::string> stages;
};

} // namespace Felu::Test
