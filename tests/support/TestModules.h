/*
 * Gives module tests a module, a utility and a layer whose voices produce a fixed level and log
 * the calls they receive. createVoiceManager() builds a manager of TestVoice objects, and
 * activeVoice() leads a test from a module to the records of one of those voices. Some overrides
 * note the call and pass it on to the base class, others only note it or give a fixed answer. A
 * test makes a module directly, for instance with makeRunningModule(), or registers a creator so
 * that a factory can make it by its record's key. Constructors and destructors share one live
 * count.
 */
#pragma once
// Test module kinds for the module model and its users: a module with recording
// voices and chosen registration record, a utility, a layer, and the records and
// creators to register them in the factories. Header-only; link vor_model.

#include "engine/model/IVorLayer.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/VorPlugin.h"
#include "engine/model/VorUtility.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Felu::Test {

// Registration records of the test kinds (never real tags).
inline const VorPluginInfo kTestEffectInfo { "@TestFx", "Test Effect", "Tests", 0x1e, 0, 0.1f };
inline const VorPluginInfo kTestDelayInfo { "@TestDelay", "Test Delay", "Tests", 0x111e, 258, 0.1f };
inline const VorPluginInfo kTestFeedbackInfo { "@TestFeedback", "Feedback Echo", "Tests", 0x1e, 0, 0.25f };
inline const VorPluginInfo kTestOscillatorInfo { "@TestOsc", "Test Osc", "", 0xa, 0, 0.35f };
inline const VorPluginInfo kTestModulatorInfo { "@TestMod", "Test Modulator", "Tests", 0x16, 0, 0.1f };
inline const VorPluginInfo kTestUtilityInfo { "@TestUtil", "Test Utility", "Tests", 0x16, 0, 0.1f };
inline const VorPluginInfo kTestLayerInfo { "@TestLayer", "Test Layer", "Tests", 0x1e, 0, 0.0f };

// Test modules and utilities alive right now (to see what racks destroy).
inline std::atomic<int> liveTestModules { 0 };

// Fixed-size records the audio thread can write without allocating.
constexpr int kRecordedParameters = 256;
constexpr int kRecordedApplies = 64;

// Settings kept as a JSON value; a reset stores {"reset": true}.
class TestSettings : public VorPlugin::Settings {
public:
    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override { value = state; }
    // Accepts any value unchecked and replaces the old state whole; nothing is merged.
    bool setState(const picojson::value& value) override
    {
        state = value;
        ++loads;
        return true;
    }
    void resetToDefaults() override
    {
        // The marker differs from the initial empty object, so a test can tell a reset from
        // settings that were never touched.
        picojson::object defaults;
        defaults["reset"] = picojson::value(true);
        state = picojson::value(defaults);
        ++resets;
    }

    picojson::value state { picojson::object {} };
    int loads = 0;
    int resets = 0;
};

// A voice that adds `kLevel` to both channels while its gate is open and records its calls.
class TestVoice : public VorPlugin::VorVoice {
public:
    static constexpr float kLevel = 0.25f;

    explicit TestVoice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    // Adds to what the buffers hold, so two voices over the same frames leave 0.5. The gate is
    // read only after the loop: the block that returns false still carries the level.
    bool render(float**, float** outputs, int start, int length) override
    {
        ++renders;
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + length; ++i)
                outputs[c][i] += kLevel;
        return isGateOn();
    }
    void setParameter(int index, float value) override
    {
        // Indices outside 0 to 255 are dropped without a count, which keeps the writes inside the
        // fixed arrays.
        if (index >= 0 && index < kRecordedParameters) {
            ++setCounts[static_cast<std::size_t>(index)];
            lastSet[static_cast<std::size_t>(index)] = value;
        }
    }
    void clear() override { ++clears; }
    void settingsChanged() override { ++settingsChanges; }
    void afterProgramLoad() override
    {
        ++programLoads;
        VorPlugin::VorVoice::afterProgramLoad();
    }
    // Only recorded: unlike setBypassed() and update(), this does not call the base class.
    void setTempoSync(bool on) override
    {
        ++tempoSyncCalls;
        tempoSyncOn = on;
    }
    void setTempo(float bpm) override { tempo = bpm; }
    void setBypassed(bool bypassed) override
    {
        ++bypassCalls;
        lastBypass = bypassed;
        VorPlugin::VorVoice::setBypassed(bypassed);
    }
    void update() override
    {
        ++updates;
        VorPlugin::VorVoice::update();
    }
    // Leaves the buffers alone and sums the lengths: bypassed blocks of 64 and 32 samples give 96.
    void processWhileBypassed(float**, int, int length) override { bypassedSamples += length; }

    int totalSetCalls() const
    {
        int total = 0;
        for (int count : setCounts)
            total += count;
        return total;
    }

    std::array<int, kRecordedParameters> setCounts {};
    // A 0 here can also mean "never set"; setCounts at the same index tells the two apart.
    std::array<float, kRecordedParameters> lastSet {};
    int clears = 0;
    int settingsChanges = 0;
    int programLoads = 0;
    int tempoSyncCalls = 0;
    bool tempoSyncOn = false;
    float tempo = 0.0f;
    // Atomic, unlike the plain counters around them, so a test can poll these three while another
    // thread drives the voice.
    std::atomic<int> bypassCalls { 0 };
    std::atomic<bool> lastBypass { false };
    std::atomic<int> updates { 0 };
    int renders = 0;
    int bypassedSamples = 0;
};

// A module of any registration record, with `ownParameters` parameters after the base ones.
class TestModule : public VorPlugin {
public:
    using Voice = TestVoice;

    TestModule(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record = &kTestEffectInfo,
               int ownParameters = 2)
        : VorPlugin(instrument, uid), record(record), ownParameters(ownParameters)
    {
        // Must run here and not in the base constructor, where this class's getNumParameters() is
        // not yet reachable. It reads ownParameters, which the initializer list has already set.
        resizeParameters(getNumParameters());
        ++liveTestModules;
    }
    ~TestModule() override { --liveTestModules; }

    const VorPluginInfo* getPluginInfo() override { return record; }
    int getNumParameters() override { return kNumBaseParameters + ownParameters; }
    std::string getParameterName(int index) override
    {
        // Own parameters are named by their absolute index, so the first one is "P" followed by
        // the value of kNumBaseParameters, not "P0".
        return index < kNumBaseParameters ? VorPlugin::getParameterName(index) : "P" + std::to_string(index);
    }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        // Counts each build, so a test can see whether an action made the module create its voices
        // anew.
        ++managersCreated;
        return std::make_unique<Vudarar::VoiceManager<TestVoice>>(this, getNumOutputs(), getVoicePoolSize());
    }

    void applyParameter(int index, float value) override
    {
        // The slot is read, filled and then published by a separate store, so only one thread at a
        // time may apply parameters. After 64 entries the log stays as it is, but the call still
        // reaches the base class. Relaxed order does not make the entry itself visible to another
        // thread, so synchronize with the writer before reading it.
        const int slot = appliedCount.load(std::memory_order_relaxed);
        if (slot < kRecordedApplies) {
            applied[static_cast<std::size_t>(slot)] = { index, value };
            appliedCount.store(slot + 1, std::memory_order_relaxed);
        }
        VorPlugin::applyParameter(index, value);
    }
    using VorPlugin::setState;
    // Keeps the last state it was given (racks add clone keys to it).
    bool setState(const picojson::value& value) override
    {
        // Stored before the base class sees it, so the value is kept even if loading it fails.
        lastState = value;
        return VorPlugin::setState(value);
    }
    void pluginNotification(std::uint32_t code) override { notifications.push_back(code); }
    void voicesRestarted() override { ++restartNotifications; }
    void tempoSyncChanged() override { ++tempoSyncChanges; }
    void onHostEvent() override { ++hostEvents; }
    bool shouldClearOnTransportStart() override { return clearOnStart; }
    bool shouldClearOnTransportStop() override { return clearOnStop; }
    void programApplied() override { ++programsApplied; }
    std::string getPresetParametersJson(int index) override
    {
        // An index outside the list gives an empty string. With two presets, 0 and 1 return their
        // text, while -1 and 2 return "".
        return index >= 0 && index < static_cast<int>(presets.size()) ? presets[static_cast<std::size_t>(index)] : "";
    }
    std::string getPresetParametersName(int index) override { return "Preset " + std::to_string(index); }
    int getNumPresetParameters() override { return static_cast<int>(presets.size()); }

    // Gives the module a settings object (deleted with the module).
    TestSettings& useSettings()
    {
        // A second call destroys the previous object, so references from an earlier call become
        // invalid. The raw settings pointer has to be set again each time, since ownership stays
        // with ownedSettings.
        ownedSettings = std::make_unique<TestSettings>();
        settings = ownedSettings.get();
        return *ownedSettings;
    }
    // The active voice at `index` of the current manager, or null.
    TestVoice* activeVoice(std::uint32_t index)
    {
        // The cast holds because createVoiceManager() fills the manager with TestVoice objects.
        // The lease ends on return, so use the pointer only while the voices are not being
        // rebuilt.
        Vudarar::VoiceManagerLease lease(this);
        return lease ? static_cast<TestVoice*>(lease->getActiveVoice(index)) : nullptr;
    }
    std::uint32_t activeVoiceCount()
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? lease->getNumActiveVoices() : 0;
    }

    const VorPluginInfo* record;
    int ownParameters;
    std::unique_ptr<TestSettings> ownedSettings;
    // Only the entries below appliedCount have been written.
    std::array<std::pair<int, float>, kRecordedApplies> applied {};
    std::atomic<int> appliedCount { 0 };
    int managersCreated = 0;
    int restartNotifications = 0;
    int tempoSyncChanges = 0;
    int hostEvents = 0;
    int programsApplied = 0;
    bool clearOnStart = false;
    bool clearOnStop = false;
    std::vector<std::string> presets;
    picojson::value lastState;
    std::vector<std::uint32_t> notifications;
};

class TestUtility : public VorUtility {
public:
    TestUtility(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record = &kTestUtilityInfo)
        : VorUtility(instrument, uid), record(record)
    {
        // A utility adds no parameters of its own, so this takes the count it inherits.
        resizeParameters(getNumParameters());
        ++liveTestModules;
    }
    ~TestUtility() override { --liveTestModules; }

    const VorPluginInfo* getPluginInfo() override { return record; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<TestVoice>>(this, 2, getVoicePoolSize());
    }

    const VorPluginInfo* record;
};

// A layer as modules see it: a test module with the layer services they call.
class TestLayer : public TestModule, public IVorLayer {
public:
    TestLayer(IVorInstrument* instrument, const std::string& uid) : TestModule(instrument, uid, &kTestLayerInfo) {}

    VorPlugin* getLayerPlugin() override { return this; }
    // Counts calls instead of setting a flag. hasParametersChanged() stays true until the test
    // puts the counter back to 0, as nothing in this class clears it.
    void setParametersChanged() override { parametersChanged.fetch_add(1, std::memory_order_relaxed); }
    const std::string& getClonedFrom() override { return clonedFrom; }
    std::int32_t getPolyphony() override { return polyphony; }
    // Notes the request and makes no copy, so the caller has to cope with null.
    VorPlugin* duplicateModule(VorPlugin* module) override
    {
        duplicated.push_back(module);
        return nullptr;
    }
    bool process(float**, float**, int, int) override { return false; }
    void processIdleControlRate() override {}
    bool hasParametersChanged() override { return parametersChanged.load(std::memory_order_relaxed) != 0; }
    void removeAllModules(bool) override {}
    void killAllVoices() override {}
    // Does nothing for the layer interface. The using-declaration below keeps the VorPlugin
    // overloads of this name callable on a TestLayer, which this declaration would otherwise hide.
    void fadeOutAllVoices() override {}
    using VorPlugin::fadeOutAllVoices;
    void setMainEnvelope(VorModulator*) override {}
    bool isOff() override { return off; }
    void setOff(bool on) override { off = on; }
    bool isSoloed() override { return false; }
    bool isActive() override { return false; }
    bool isKeptAlive() override { return false; }
    bool isDoNotMix() override { return false; }
    std::int32_t getExclusiveZone() override { return 0; }

    std::string clonedFrom;
    std::int32_t polyphony = 8;
    std::atomic<int> parametersChanged { 0 };
    std::vector<VorPlugin*> duplicated;
    bool off = false;
};

// Owns a module and ends it the way its owners do, with destroy().
struct DestroyModule {
    // unique_ptr skips its deleter for null; the check covers direct calls.
    void operator()(VorPlugin* module) const
    {
        if (module != nullptr)
            module->destroy();
    }
};
// T must derive from VorPlugin. The handle is the sole owner: call release() before giving the
// module to another owner, or it is destroyed twice.
template <typename T>
using ModuleHandle = std::unique_ptr<T, DestroyModule>;

// A started module at `level`, with its voices built (and the global voice playing at a global level).
template <typename T = TestModule, typename... Args>
ModuleHandle<T> makeRunningModule(int level, Args&&... args)
{
    // The handle takes the module at once, so destroy() still runs if a later step throws. The
    // level is assigned before the restart so that the voices are built with it already in place.
    // The arguments go to T's constructor, starting with the instrument and the uid for the types
    // here.
    ModuleHandle<T> module(new T(std::forward<Args>(args)...));
    module->start();
    module->assignProcessingLevel(level);
    module->restartVoices(false, true);
    return module;
}

// Factory creators of the test kinds.
template <const VorPluginInfo* Record, int OwnParameters = 2>
VorPlugin* createTestModule(IVorInstrument* instrument, const std::string& uid)
{
    // Record and parameter count are template arguments, so each combination is a plain function
    // whose address a factory can keep without extra state. The caller owns the returned module.
    return new TestModule(instrument, uid, Record, OwnParameters);
}

template <const VorPluginInfo* Record>
VorPlugin* createTestUtility(IVorInstrument* instrument, const std::string& uid)
{
    return new TestUtility(instrument, uid, Record);
}

// Registers a test module kind of `Record` in the factory of family `Kind`.
template <typename Kind, const VorPluginInfo* Record, int OwnParameters = 2>
bool registerTestModule()
{
    // Registers TestModule creators only; a utility needs createTestUtility() passed to its
    // factory. With &kTestDelayInfo as Record, the key is "@TestDelay" and the modules made have
    // two own parameters. The result is whatever registerCreator() reports.
    return Vudarar::GlobalFactory<Kind>::getInstance().registerCreator(Record->key,
                                                                        &createTestModule<Record, OwnParameters>, Record);
}

} // namespace Felu::Test
