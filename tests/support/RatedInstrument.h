#pragma once
// A test instrument whose modules reach an engine plug-in object at a chosen sample rate,
// shared by the module tests (oscillators, filters, modulators, MIDI players, effects).
// UI thread.

#include "engine/host/PluginEvents.h"
#include "framework/plugin/PluginDescription.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingVstHost.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"
#include "tests/support/VstPluginRig.h"

#include <memory>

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

} // namespace Felu::Test
