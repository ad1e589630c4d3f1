#pragma once
// Builds an engine plug-in object for tests: a recording host, a description
// from JSON text (data folder in a temporary directory), a parameter list, a
// recording instrument, manual time, a recording alert sink and a known display.

#include "framework/platform/DisplayInfo.h"
#include "framework/events/LocalEvents.h"
#include "framework/state/ParametersDescription.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/VstPlugin.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/RecordingInstrument.h"
#include "tests/support/RecordingVstHost.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Felu::Test {

// Parameter list of fixed names; the automatable flag per parameter.
class TestParametersDescription : public Vudarar::ParametersDescription {
public:
    struct Entry {
        std::string name;
        bool automatable = true;
    };
    std::vector<Entry> entries;

    int getNumParameters() const override { return static_cast<int>(entries.size()); }
    std::string getParameterName(int index) const override;
    bool isParameterAutomatable(int index) const override;
    bool getParameterFlag(int index, int flag) const override { return false; }
};

// A display of a chosen size, or none.
class FixedDisplayInfo : public Vudarar::DisplayInfo {
public:
    std::optional<Vudarar::DisplaySize> size;
    std::optional<Vudarar::DisplaySize> mainDisplaySize() override { return size; }
};

// The plug-in object with the hooks the engine facade overrides made observable.
class TestVstPlugin : public Vudarar::VstPlugin {
public:
    using VstPlugin::VstPlugin;
    ~TestVstPlugin() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    bool* destroyed = nullptr;
    int initialStateLoads = 0;
    bool editorTimerWanted = false;

    VstInt32 loadInitialState() override
    {
        ++initialStateLoads;
        return 1;
    }
    bool wantsEditorTimer() override { return editorTimerWanted; }
    void attachInstrument(Vudarar::InternalPlugin* attached) { instrument = attached; }
    // As if the host had answered "sendVstTimeInfo" (asked only at construction).
    void setHostSendsTimeInfo(bool sends) { hostSendsTimeInfo = sends; }
};

class VstPluginRig {
public:
    // A synth with two outputs and four parameters (the third not automatable).
    static constexpr const char* kDefaultDescription =
        R"({"name":"Felu Test","productName":"Felu Product","vendorName":"Felu Vendor","vstid":"ABCD",)"
        R"("numOutputs":2,"numInputs":0,"isSynth":true,"tailSize":100,"vendorVersion":7,"pluginCategory":2})";

    VstPluginRig();
    // Destroys what is still alive: the plug-in object, then the instrument.
    ~VstPluginRig();

    // Members laid over the default description before creation.
    std::string descriptionOverrides = "{}";
    bool withInstrument = true;
    std::uint32_t instrumentControlPeriod = 0;

    TestVstPlugin* create();
    TestVstPlugin* plugin() const { return object; }
    AEffect* effect() const { return object != nullptr ? object->getAeffect() : nullptr; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    // The host's effClose: the object deletes itself.
    VstIntPtr closeThroughEffect();
    void destroyPlugin();

    ScopedManualTime time;
    ScopedUiThread uiThread;
    ScopedAlertSink alerts;
    TempDir dataFolder;
    RecordingVstHost host;
    std::shared_ptr<FixedDisplayInfo> display;
    Vudarar::JsonPluginDescription description;
    TestParametersDescription parameters;
    Vudarar::Registry<Vudarar::InternalPlugin*, std::string> uidRegistry;
    RecordingInstrument* instrument = nullptr;
    Vudarar::LocalEvents* events = nullptr;

private:
    TestVstPlugin* object = nullptr;
    std::unique_ptr<RecordingInstrument> ownedInstrument;
};

} // namespace Felu::Test
