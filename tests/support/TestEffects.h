#pragma once
// Test effect kinds for the effect base, the containers and their users: a gain effect
// whose voices record the voice events they receive, a block-latency effect, a constant
// modulator for containers, and their registration records. Header-only; link vor_model.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/model/kinds/VorModulator.h"
#include "framework/voices/VoiceManager.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Felu::Test {

// Levels 0, 1 and 2; plus the analysis and processed-while-bypassed bits.
inline const VorPluginInfo kGainEffectInfo { "@TestGain", "Test Gain", "Tests", 0x1e, 0, 0.1f };
inline const VorPluginInfo kAnalysisEffectInfo { "@TestAnalysis", "Test Analysis", "Tests", 0x21e, 0, 0.1f };
inline const VorPluginInfo kBypassedProcessingEffectInfo { "@TestMeter", "Test Meter", "Tests", 0x41e, 0, 0.1f };
// Levels 0, 1 and 2.
inline const VorPluginInfo kConstantModulatorInfo { "@TestConstant", "Test Constant", "Tests", 0x1e, 0, 0.1f };

// A voice that writes input × its module's gain and counts the voice events it gets.
// Counters are relaxed atomics: the audio thread writes, tests read.
class GainEffectVoice : public VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice> {
public:
    using Base = VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice>;

    explicit GainEffectVoice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
    void processWhileBypassed(float**, int, int length) override { bypassedSamples.fetch_add(length); }
    void pitchBend(int channel, float value) override
    {
        pitchBends.fetch_add(1);
        Base::pitchBend(channel, value);
    }
    void noteOff(int channel, int note, int velocity) override
    {
        noteOffs.fetch_add(1);
        Base::noteOff(channel, note, velocity);
    }
    void setNoteAndVelocity(std::uint8_t note, std::uint8_t velocity) override
    {
        noteChanges.fetch_add(1);
        Base::setNoteAndVelocity(note, velocity);
    }
    void noteOffWhileSustained(std::uint8_t velocity) override
    {
        sustainedNoteOffs.fetch_add(1);
        Base::noteOffWhileSustained(velocity);
    }
    void reset() override
    {
        resets.fetch_add(1);
        Base::reset();
    }
    void resetFadeout() override
    {
        fadeResets.fetch_add(1);
        Base::resetFadeout();
    }
    void applyGlobalModulations() override
    {
        globalModulations.fetch_add(1);
        Base::applyGlobalModulations();
    }
    void trigger() override
    {
        triggers.fetch_add(1);
        linksAtTrigger.store(static_cast<int>(getNumLinks()));
        Base::trigger();
    }
    void refreshDerivedValues() override
    {
        refreshes.fetch_add(1);
        Base::refreshDerivedValues();
    }
    void onPitchBendChanged(float semitones) override
    {
        bendSemitones.store(semitones);
        Base::onPitchBendChanged(semitones);
    }

    std::atomic<int> renders { 0 };
    std::atomic<int> bypassedSamples { 0 };
    std::atomic<int> pitchBends { 0 };
    std::atomic<int> noteOffs { 0 };
    std::atomic<int> noteChanges { 0 };
    std::atomic<int> sustainedNoteOffs { 0 };
    std::atomic<int> resets { 0 };
    std::atomic<int> fadeResets { 0 };
    std::atomic<int> globalModulations { 0 };
    std::atomic<int> triggers { 0 };
    // The incoming modulation links when the latest trigger came.
    std::atomic<int> linksAtTrigger { -1 };
    std::atomic<int> refreshes { 0 };
    // The latest pitch bend reported, in semitones.
    std::atomic<float> bendSemitones { 0.0f };
    // The first left input sample of the latest render.
    std::atomic<float> lastInput { 0.0f };
};

// An effect of any record whose voices scale their input by `gain`; `fades` makes it a
// container for the bypass fade.
class GainEffect : public VorEffect {
public:
    using Voice = GainEffectVoice;

    GainEffect(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record = &kGainEffectInfo,
               float gain = 1.0f)
        : VorEffect(instrument, uid), record(record), gain(gain)
    {
    }

    const VorPluginInfo* getPluginInfo() override { return record; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<GainEffectVoice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    bool usesBypassFade() override { return fades; }
    void processMidiEvent(const unsigned char* bytes) override
    {
        midiEvents.fetch_add(1);
        VorEffect::processMidiEvent(bytes);
    }
    bool shouldClearOnTransportStart() override { return clearsOnTransport; }
    bool shouldClearOnTransportStop() override { return clearsOnTransport; }
    float getDryWetDezipperTime() override { return dezipperTimeMs; }

    // The active voice at `index`, or null.
    GainEffectVoice* activeVoice(std::uint32_t index = 0)
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? static_cast<GainEffectVoice*>(lease->getActiveVoice(index)) : nullptr;
    }
    std::uint32_t activeVoiceCount()
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? lease->getNumActiveVoices() : 0;
    }

    const VorPluginInfo* record;
    std::atomic<float> gain;
    bool fades = false;
    bool clearsOnTransport = false;
    std::atomic<int> midiEvents { 0 };
    float dezipperTimeMs = 0.0f;
};

inline GainEffectVoice::GainEffectVoice(Vudarar::VoiceOwner* owner) : Base(owner) {}

inline bool GainEffectVoice::render(float** inputs, float** outputs, int start, int length)
{
    renders.fetch_add(1, std::memory_order_relaxed);
    lastInput.store(inputs[0][start], std::memory_order_relaxed);
    const float g = static_cast<GainEffect*>(getModule())->gain.load(std::memory_order_relaxed);
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < start + length; ++i)
            outputs[c][i] = inputs[c][i] * g;
    return true;
}

// A block-latency voice whose block processing copies its input rings to its output rings.
class CopyBlockVoice : public VorEffect::EffectVoiceWithLatency {
public:
    explicit CopyBlockVoice(Vudarar::VoiceOwner* owner) : VorEffect::EffectVoiceWithLatency(owner) {}

    void processBlock(float** inputRings, float** outputRings, std::size_t size) override
    {
        ++blocks;
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < size; ++i)
                outputRings[c][i] = inputRings[c][i];
    }

    int blocks = 0;
};

// An effect whose voices delay by `ringSize` samples (rounded down to a power of two).
class BlockLatencyEffect : public VorEffect {
public:
    BlockLatencyEffect(IVorInstrument* instrument, const std::string& uid, std::int64_t ringSize, bool compensate)
        : VorEffect(instrument, uid), ringSize(ringSize), compensate(compensate)
    {
    }

    const VorPluginInfo* getPluginInfo() override { return &kGainEffectInfo; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        auto manager = std::make_unique<Vudarar::VoiceManager<CopyBlockVoice>>(this, getNumOutputs(), getVoicePoolSize());
        for (std::size_t i = 0; i < manager->getPoolSize(); ++i) {
            auto* voice = static_cast<CopyBlockVoice*>(manager->getPooledVoice(i));
            voice->ensureBlockSize(ringSize);
            voice->setLatencyCompensation(compensate);
        }
        return manager;
    }

    CopyBlockVoice* activeVoice()
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? static_cast<CopyBlockVoice*>(lease->getActiveVoice(0)) : nullptr;
    }

    std::int64_t ringSize;
    bool compensate;
};

// A modulator whose voices output `value` and count their triggers.
class ConstantModulator : public VorModulator {
public:
    class Voice : public ModulatorVoice {
    public:
        using ModulatorVoice::ModulatorVoice;
        float getOutputValue(int) override { return static_cast<ConstantModulator*>(module)->value.load(); }
        void trigger() override
        {
            triggers.fetch_add(1);
            ModulatorVoice::trigger();
        }
        std::atomic<int> triggers { 0 };
    };

    ConstantModulator(IVorInstrument* instrument, const std::string& uid) : VorModulator(instrument, uid)
    {
        resizeParameters(getNumParameters());
    }
    void processMidiEvent(const unsigned char* bytes) override
    {
        midiEvents.fetch_add(1);
        VorModulator::processMidiEvent(bytes);
    }
    const VorPluginInfo* getPluginInfo() override { return &kConstantModulatorInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    // A saved link from output 0 to `parameter` of the module with `target`'s instance number.
    void linkTo(VorPlugin* target, int parameter)
    {
        const int link = getLinks().addLink();
        getLinks().setLinkTargetInstance(link, target->getInstanceNumber());
        getLinks().setLinkTargetParameter(link, parameter);
    }
    Voice* activeVoice(std::uint32_t index = 0)
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? static_cast<Voice*>(lease->getActiveVoice(index)) : nullptr;
    }
    std::uint32_t activeVoiceCount()
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? lease->getNumActiveVoices() : 0;
    }

    std::atomic<float> value { 1.0f };
    std::atomic<int> midiEvents { 0 };
};

// Registers the gain effect and the constant modulator by tag.
// The factories are singletons: a SingletonFixture drops them after each test.
inline void registerTestEffectKinds()
{
    auto& effects = Vudarar::GlobalFactory<VorEffect>::getInstance();
    effects.registerCreator(
        kGainEffectInfo.key,
        [](IVorInstrument* instrument, const std::string& uid) -> VorPlugin* { return new GainEffect(instrument, uid); },
        &kGainEffectInfo);
    Vudarar::GlobalFactory<VorModulator>::getInstance().registerCreator(
        kConstantModulatorInfo.key,
        [](IVorInstrument* instrument, const std::string& uid) -> VorPlugin* {
            return new ConstantModulator(instrument, uid);
        },
        &kConstantModulatorInfo);
}

} // namespace Felu::Test
