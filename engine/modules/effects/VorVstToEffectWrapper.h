#pragma once
// An effect module that hosts a plug-in with a VST 2-style interface: its parameters
// after the effect's five, MIDI handed over as VST events, its output mixed with the
// dry signal, its description and chunk in the program state. Abstract: a concrete
// module builds the hosted plug-in from a description. The plug-in is replaced on the
// UI thread with the module stopped; MIDI and rendering run on the audio thread.

#include "engine/model/kinds/VorEffect.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/midi/MidiEventsGenerator.h"

#include <picojson.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct VstEvents;

class VorVstToEffectWrapper : public VorEffect {
public:
    class WrappedPlugin;
    class EffectWrapperSettings;
    class Voice;

    // MIDI events collected between two renders; more are dropped.
    static constexpr std::uint32_t kMidiEventCapacity = 256;
    static constexpr const char* kChunkKey = "chunk";
    static constexpr const char* kWrappedPluginKey = "wrappedPlugin";
    static constexpr const char* kUnknownParameterName = "?";

    // How the hosted plug-in's output meets the dry signal.
    enum DryWetMode : std::int64_t {
        kReplacing = 0, // the plug-in processes the input straight into the output
        kAdditive = 1, // dry + wet × mix
        // any other value: dry + (wet − dry) × mix
    };

    // Scratch frames at least; longer spans are mixed in pieces.
    static constexpr int kMinScratchFrames = 256;

    // UI thread: no hosted plug-in yet.
    VorVstToEffectWrapper(IVorInstrument* instrument, const std::string& uid);
    // Stops the module when it runs, then destroys the hosted plug-in.
    ~VorVstToEffectWrapper() override;

    // The hosted plug-in for a description, or null when it cannot be built.
    virtual std::unique_ptr<WrappedPlugin> createWrappedPlugin(const picojson::value& description) = 0;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    // 5 plus the hosted plug-in's parameters.
    int getNumParameters() override;
    std::string getParameterName(int index) override;
    float getParameterDefault(int index) override;
    std::string getParameterDisplay(int index, float value) override;

    // Fills missing parameter values from the hosted plug-in, starts the module, then the plug-in.
    void start() override;
    void stop() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;

    // Audio thread: the event goes to the hosted plug-in at its next render, at frame 0.
    void processMidiEvent(const unsigned char* bytes) override;

    // "chunk" and "wrappedPlugin" after the module's keys when a plug-in is hosted.
    void getProgramState(picojson::value& object, bool forState) override;
    // Keeps a hosted plug-in of the same description, builds another one otherwise,
    // then hands over "chunk".
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;

    // UI thread: replaces (and destroys) the hosted plug-in with the module stopped;
    // with `syncParameters` the module takes the new plug-in's parameter values.
    void setWrappedPlugin(std::unique_ptr<WrappedPlugin> plugin, bool syncParameters);
    // The module's parameters 5 … become the hosted plug-in's values.
    void syncParametersFromWrapped();

    WrappedPlugin* getWrappedPlugin() const { return wrappedPlugin.load(std::memory_order_acquire); }
    EffectWrapperSettings& getWrapperSettings() { return *wrapperSettings; }
    std::int64_t getDryWetMode() const;
    Vudarar::MidiEventsGenerator& getMidiEvents() { return midiEvents; }

    // Structural JSON equality: same type; numbers by value; arrays by element; objects
    // by the same keys with equal values.
    static bool jsonEquals(const picojson::value& a, const picojson::value& b);

protected:
    friend class Voice;

    float** getScratch() { return scratch.getChannels(); }
    int getScratchFrames() const { return scratch.getBlockSize(); }

private:
    // Swaps the hosted plug-in with the module stopped (started again when it ran).
    void exchangeWrapped(std::unique_ptr<WrappedPlugin> plugin);

    Vudarar::MidiEventsGenerator midiEvents { kMidiEventCapacity };
    std::atomic<WrappedPlugin*> wrappedPlugin { nullptr };
    std::unique_ptr<EffectWrapperSettings> wrapperSettings;
    Vudarar::IBlockSizeBuffers scratch { 2, 0 };
};

// The interface of a hosted plug-in (stereo, VST 2 style). Indexes are its own, from 0.
class VorVstToEffectWrapper::WrappedPlugin {
public:
    virtual ~WrappedPlugin() = default;
    virtual int getNumChannels() = 0;
    virtual int getNumParameters() = 0;
    virtual float getParameterDefault(int index) = 0;
    virtual std::string getParameterName(int index) = 0;
    virtual std::string getParameterDisplay(int index) = 0;
    virtual void setChunk(const picojson::value& chunk) = 0;
    virtual picojson::value getChunk() = 0;
    virtual picojson::value getDescription() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual float getParameter(int index) = 0;
    virtual void setParameter(int index, float value) = 0;
    virtual void processEvents(VstEvents* events) = 0;
    virtual void processReplacing(float** inputs, float** outputs, int frames) = 0;
};

// "dryWetMode", with an optional chained settings object (not owned) the same state
// reaches. UI thread.
class VorVstToEffectWrapper::EffectWrapperSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kDryWetModeKey = "dryWetMode";

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // 0 when the key is missing; a value that is not an object answers false.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<std::int64_t> dryWetMode { kReplacing };
    VorPlugin::Settings* chained = nullptr;
};

// The wrapper's voice: hands the collected MIDI to the hosted plug-in and runs it over
// the span, mixed by the dry/wet mode. Audio thread.
class VorVstToEffectWrapper::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    // The hosted plug-in's channels (2 without one).
    int getNumChannels() const override;
    // Always alive; outputs untouched without a hosted plug-in.
    bool render(float** inputs, float** outputs, int start, int length) override;
    // Indexes 5 and up reach the hosted plug-in.
    void setParameter(int index, float value) override;

    VorVstToEffectWrapper* getWrapper() const { return static_cast<VorVstToEffectWrapper*>(module); }
};
