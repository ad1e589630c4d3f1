#pragma once
// Oscillator modules for tests under a test instrument whose modules reach an engine
// plug-in object at a chosen sample rate, with voices started, pitched and rendered
// standalone. UI thread.

#include "engine/host/PluginEvents.h"
#include "engine/model/VorOsc.h"
#include "framework/plugin/PluginDescription.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingVstHost.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"
#include "tests/support/VstPluginRig.h"

#include <array>
#include <string>
#include <vector>

namespace Felu::Test {

// A test instrument whose engine events belong to an engine plug-in object running at `rate`.
class RatedInstrument : public TestInstrument {
public:
    static constexpr const char* kDescription =
        R"({"name":"Felu Oscillators","productName":"Felu","vendorName":"Felu Vendor","vstid":"FELO",)"
        R"("numOutputs":2,"numInputs":0,"isSynth":true})";

    explicit RatedInstrument(float rate = 48000.0f)
    {
        description.dataFolder = dataFolder.str();
        plugin = std::make_unique<TestVstPlugin>(host.callback(), hostEvents, &description, &parameters, nullptr);
        plugin->setSampleRate(rate);
    }

    PluginEvents* getEngineEvents() override { return hostEvents; }

    ScopedManualTime time;
    ScopedUiThread uiThread;
    TempDir dataFolder;
    RecordingVstHost host;
    Vudarar::JsonPluginDescription description { kDescription };
    TestParametersDescription parameters;
    // Owned by the plug-in object.
    PluginEvents* hostEvents = new PluginEvents();
    std::unique_ptr<TestVstPlugin> plugin;
};

// A started module at the per-voice level with its pool built.
template <typename T>
ModuleHandle<T> makeOscillator(RatedInstrument& instrument, const std::string& uid)
{
    ModuleHandle<T> module(new T(&instrument, uid));
    module->start();
    module->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    module->restartVoices(false, false);
    return module;
}

// Sets a module parameter and carries it to the voices, as the control tick does.
inline void setModuleParameter(VorPlugin& module, int index, float value)
{
    module.setParameter(index, value);
    module.processControlRate();
}

// A voice for `note` without a layer, pitched as the layer voice would pitch it.
template <typename Voice>
Voice* startNote(VorPlugin& module, std::uint8_t note)
{
    auto* voice = static_cast<Voice*>(module.startVoice(note, 100, 0, nullptr));
    if (voice != nullptr && voice->pitchDirty) {
        voice->pitchDirty = false;
        voice->setPitch(note, voice->getKeytrackValue(note));
    }
    return voice;
}

struct StereoRender {
    std::vector<float> left;
    std::vector<float> right;
};

// `count` samples of the voice in blocks of `block`, added into buffers holding `floor`.
inline StereoRender renderVoice(Vudarar::IVoice& voice, std::size_t count, std::size_t block = 512,
                                float floor = 0.0f)
{
    StereoRender out { std::vector<float>(count, floor), std::vector<float>(count, floor) };
    std::array<float*, 2> channels { out.left.data(), out.right.data() };
    for (std::size_t start = 0; start < count; start += block) {
        const std::size_t length = std::min(block, count - start);
        voice.render(nullptr, channels.data(), static_cast<int>(start), static_cast<int>(length));
    }
    return out;
}

} // namespace Felu::Test
