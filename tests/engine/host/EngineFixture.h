#pragma once
// Fixture of the engine-facade tests: a content folder (description, parameters, content
// script, initial preset), a user folder through the environment override, a host that
// answers 48000 Hz and 256 frames, hand-ticked time, a recording alert sink, and an engine
// subclass that supplies the content path and builds a counting, optionally throwing instrument.

#include "engine/content/MervicPluginDescription.h"
#include "engine/content/VorProject.h"
#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/platform/DataFolder.h"
#include "framework/threading/Executionner.h"
#include "framework/state/JsonParametersDescription.h"
#include "framework/midi/KeyboardStateMidiProcessor.h"
#include "framework/platform/PathOpener.h"
#include "framework/platform/PlatformUtilities.h"
#include "tests/support/InstrumentTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/RecordingEditor.h"
#include "tests/support/RecordingVstHost.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Felu::Test {

// An opener that records instead of starting a program.
class RecordingPathOpener : public Vudarar::PathOpener {
public:
    bool open(const std::string& path) override
    {
        opened.push_back(path);
        return true;
    }
    std::vector<std::string> opened;
};

class EngineFixture : public ::testing::Test {
public:
    static constexpr VstIntPtr kHostSampleRate = 48000;
    static constexpr VstIntPtr kHostBlockSize = 256;
    static constexpr int kNumParameters = 3;
    static constexpr int kTrigger = 2;
    static constexpr const char* kDescription =
        R"({"name":"Test Engine","vendorName":"Felu Vendor","vstid":"TENG","hasMidiOut":true,)"
        R"("numOutputs":2,"numInputs":0,"isSynth":true})";
    // Level (automatable), Tone (not automatable, long display text, on an unused instrument
    // parameter), Hit (a trigger).
    static std::string parametersJson()
    {
        return R"({"p":[{"id":"level","n":"Level"},{"id":"tone","n":"Tone","cba":false,"m":{"t":"@VorInstrument","p":3},"cd":[")"
            + longDisplayText() + R"(","short"]},{"id":"hit","n":"Hit","fl":1,"tr":true}]})";
    }
    // 300 bytes: "ab" then two-byte characters, so byte 255 falls inside one.
    static std::string longDisplayText()
    {
        std::string text = "ab";
        while (text.size() < 300)
            text += "\xC3\xA9";
        return text;
    }
    static constexpr const char* kInitScript =
        "var fixtureLoaded = 42; var presetChanges = 0; var edits = []; var notes = []; var pads = [];\n"
        "plugin.whenPresetChanged = function() { presetChanges++; };\n"
        "plugin.whenParameterChanged = function(i, v) { notes.push(i + ':' + v.toFixed(6)); };\n"
        "plugin.whenPadLearned = function(t) { pads.push(t); };\n"
        "function beginEdit(i) { edits.push(i); }\n";

    static std::string stateTagged(const std::string& tag)
    {
        return R"({"path":"@VorInstrument","uid":"@VorInstrument","tags":[")" + tag + R"("]})";
    }

    EngineFixture() : userFolderOverride(Vudarar::DataFolder::kOverrideVariable, userFolder.str())
    {
        recordingCallback() = host.callback();
        host.vendor = "Felu Test Host";
        content.write("pluginDescription.json", kDescription);
        content.write("parameters.json", parametersJson());
        content.write("scripts/init.js", kInitScript);
        content.write("presets/Init.mvcp", stateTagged("init"));
        userFolder.write("config.json", "{}");
        userFolder.write("presets/Sub/Bright Pad.mvcp", stateTagged("bright"));
    }

    ~EngineFixture() override
    {
        engine.reset();
        // The engine sets the process-wide alert title at open; later suites expect the default.
        DukglueContextOwner::setAlertTitle(DukglueContextOwner::kDefaultAlertTitle);
        Vudarar::setOpenPathRoots({});
        Vudarar::PathOpener::install(nullptr);
        Vudarar::destroyExecutionners(nullptr);
    }

    // Builds the engine from the fixture files as they are now.
    TestEngine& create()
    {
        description = std::make_unique<MervicPluginDescription>(content.str());
        parameters.setState(readFileBytes(content / "parameters.json"));
        engine = std::make_unique<TestEngine>(&answeringHost, description.get(), &parameters, content.str(), counts);
        return *engine;
    }
    TestEngine& createAndOpen()
    {
        create();
        dispatch(effOpen);
        return *engine;
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return engine->dispatcher(opcode, index, value, ptr, opt);
    }
    std::string eval(const std::string& text) { return engine->evalScript(text); }
    // One check of the main timer.
    void tick() { time.advanceAndTick(std::chrono::milliseconds(Vudarar::MainTimer::kDefaultIntervalMs)); }
    std::vector<float> cacheValues()
    {
        std::vector<float> values;
        for (std::size_t i = 0; i < engine->getNumParameterValues(); ++i)
            values.push_back(engine->getParameter(static_cast<VstInt32>(i)));
        return values;
    }
    std::vector<RecordingVstHost::Call> callsOf(VstInt32 opcode) const
    {
        std::vector<RecordingVstHost::Call> found;
        for (const auto& call : host.calls())
            if (call.opcode == opcode)
                found.push_back(call);
        return found;
    }
    std::vector<std::string> instrumentTags() { return engine->getInstrument()->getTags(); }
    RecordingEditor* installEditor()
    {
        auto* editor = new RecordingEditor(engine.get());
        engine->setEditor(editor);
        return editor;
    }

    // One block of kHostBlockSize frames through the engine; answers the outputs.
    std::array<std::vector<float>, 2>& processBlock(float fill = 0.0f)
    {
        for (auto& channel : blockOutputs)
            channel.assign(static_cast<std::size_t>(kHostBlockSize), fill);
        std::array<float*, 2> outputs { blockOutputs[0].data(), blockOutputs[1].data() };
        engine->processReplacing(nullptr, outputs.data(), static_cast<VstInt32>(kHostBlockSize));
        return blockOutputs;
    }

    // Parameters that drive the instrument's level, an effect the states rebuild and the
    // instrument's transpose, so every apply reaches a module.
    static std::string targetedParametersJson()
    {
        return R"({"p":[{"id":"level","m":{"t":"@VorInstrument","p":0}},{"id":"wet","m":{"t":"Fx","p":0}},)"
               R"({"id":"hit","fl":1,"tr":true,"m":{"t":"@VorInstrument","p":2}}]})";
    }
    // A state holding one test effect "Fx"; every load of it replaces the effect.
    static std::string stateWithEffect(const std::string& tag)
    {
        return R"({"path":"@VorInstrument","uid":"@VorInstrument","tags":[")" + tag
            + R"("],"fxs":{"a":[{"path":"@ITestFx","uid":"Fx"}]}})";
    }

    // One thread writes parameters in a loop while the UI thread loads `loads` states.
    void writeParametersDuringStateLoads(int loads)
    {
        registerInstrumentTestKinds();
        content.write("parameters.json", targetedParametersJson());
        EngineVst& opened = createAndOpen();
        ASSERT_EQ(opened.applyState(stateWithEffect("first")), 1);
        ASSERT_NE(opened.getInstrument()->findModule("Fx"), nullptr);
        std::atomic<bool> done { false };
        std::atomic<int> writes { 0 };
        std::thread writer([&opened, &done, &writes]() {
            int step = 0;
            while (!done.load()) {
                opened.setParameter(step % kNumParameters, static_cast<float>(step % 100) * 0.01f);
                ++step;
                writes.fetch_add(1);
            }
        });
        for (int i = 0; i < loads; ++i) {
            // Each load starts once the writer has written again, so writes fall between and
            // into the loads however the threads are scheduled.
            const int seen = writes.load();
            while (writes.load() == seen)
                std::this_thread::yield();
            const std::string text = stateWithEffect(i % 2 == 0 ? "even" : "odd");
            EXPECT_EQ(opened.applyState(text), 1);
        }
        done.store(true);
        writer.join();
        EXPECT_GE(writes.load(), loads);
        EXPECT_FALSE(opened.isLoadingState());
    }

    ScopedManualTime time;
    ScopedUiThread uiThread;
    ScopedAlertSink alerts;
    TempDir content;
    TempDir userFolder;
    ScopedEnv userFolderOverride;
    RecordingVstHost host;
    InstrumentCounts counts;
    std::unique_ptr<MervicPluginDescription> description;
    Vudarar::JsonParametersDescription parameters;
    std::unique_ptr<TestEngine> engine;
    std::array<std::vector<float>, 2> blockOutputs;

private:
    static audioMasterCallback& recordingCallback()
    {
        static audioMasterCallback callback = nullptr;
        return callback;
    }
    // Records through the recording host, then answers the rate and the block size.
    static VstIntPtr answeringHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt)
    {
        const VstIntPtr answer = recordingCallback()(effect, opcode, index, value, ptr, opt);
        if (opcode == audioMasterGetSampleRate)
            return kHostSampleRate;
        if (opcode == audioMasterGetBlockSize)
            return kHostBlockSize;
        return answer;
    }
};

} // namespace Felu::Test
