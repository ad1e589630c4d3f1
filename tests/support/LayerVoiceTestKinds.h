#pragma once
// Module kinds for layer-voice tests: an oscillator with a known constant output, an envelope
// whose output and finished flag the test sets, effects and modulators with and without the
// MIDI flag that log the MIDI they hear, and MIDI players that pass, consume, rewrite or
// schedule. Header-only; link vor_instrument.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/model/kinds/VorModulator.h"
#include "engine/model/kinds/VorOsc.h"
#include "framework/voices/VoiceManager.h"
#include "tests/support/TestEffects.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Felu::Test {

inline const VorPluginInfo kLvOscInfo { "@LVOsc", "LV Osc", "", 0x0a, 0, 0.35f };
inline const VorPluginInfo kLvEnvelopeInfo { "@LVEnv", "LV Envelope", "Tests", 0x0a, 0, 0.1f };
// Voice modulators and voice effects with and without flag 0x40 (MIDI), a global modulator with it.
inline const VorPluginInfo kLvMidiModInfo { "@LVMidiMod", "LV Midi Mod", "Tests", 0x4a, 0, 0.1f };
inline const VorPluginInfo kLvDeafModInfo { "@LVDeafMod", "LV Deaf Mod", "Tests", 0x0a, 0, 0.1f };
inline const VorPluginInfo kLvMidiLayerModInfo { "@LVMidiLMod", "LV Midi Layer Mod", "Tests", 0x52, 0, 0.1f };
inline const VorPluginInfo kLvMidiFxInfo { "@LVMidiFx", "LV Midi Fx", "Tests", 0x4a, 0, 0.1f };
inline const VorPluginInfo kLvDeafFxInfo { "@LVDeafFx", "LV Deaf Fx", "Tests", 0x0a, 0, 0.1f };
inline const VorPluginInfo kLvPlayerInfo { "@LVPlayer", "LV Player", "Tests", 0x16, 0, 0.1f };

// What a MIDI-listening test module heard, in order, in fixed storage (no allocation).
struct MidiCall {
    const VorPlugin* module = nullptr;
    char kind = 0; // 'c' controller, 'b' bend, 'p' poly pressure, 'a' channel pressure
    int channel = 0;
    int data = 0;
    float value = 0.0f;
};

struct MidiCallLog {
    static constexpr std::size_t kCapacity = 256;
    void add(const MidiCall& call)
    {
        if (count < kCapacity)
            calls[count++] = call;
    }
    void clear() { count = 0; }
    std::array<MidiCall, kCapacity> calls {};
    std::size_t count = 0;
};

inline MidiCallLog& midiCallLog()
{
    static MidiCallLog log;
    return log;
}

// A counter the test voices stamp their note-on with, to tell the order children start in.
inline std::atomic<int>& noteOnSequence()
{
    static std::atomic<int> sequence { 0 };
    return sequence;
}

// Adds `value` (left) and half of it (right) per sample while its module says so.
class LvOscVoice : public VorOsc::OscVoice {
public:
    explicit LvOscVoice(Vudarar::VoiceOwner* owner) : VorOsc::OscVoice(owner) {}
    bool render(float**, float** outputs, int start, int length) override;
    void noteOn(int channel, int note, int velocity) override
    {
        startOrder = ++noteOnSequence();
        VorOsc::OscVoice::noteOn(channel, note, velocity);
    }
    void onPitchBendChanged(float semitones) override
    {
        bend = semitones;
        ++bendCalls;
        VorOsc::OscVoice::onPitchBendChanged(semitones);
    }
    float bend = 0.0f;
    int bendCalls = 0;
    int startOrder = 0;
};

class LvOsc : public VorOsc {
public:
    LvOsc(IVorInstrument* instrument, const std::string& uid) : VorOsc(instrument, uid) {}
    const VorPluginInfo* getPluginInfo() override { return &kLvOscInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<LvOscVoice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    std::atomic<float> value { 1.0f };
    // Voices report themselves ended after their render when set.
    std::atomic<bool> ends { false };
};

inline bool LvOscVoice::render(float**, float** outputs, int start, int length)
{
    auto* osc = static_cast<LvOsc*>(module);
    const float v = osc->value.load(std::memory_order_relaxed);
    for (int i = start; i < start + length; ++i) {
        outputs[0][i] += v;
        outputs[1][i] += 0.5f * v;
    }
    return !osc->ends.load(std::memory_order_relaxed);
}

// An envelope: its voices output `output` and report finished when `finished` is set.
class LvEnvelope : public VorModulator {
public:
    class Voice : public ModulatorVoice {
    public:
        using ModulatorVoice::ModulatorVoice;
        float getOutputValue(int) override { return static_cast<LvEnvelope*>(module)->output.load(); }
        bool isFinished() const override { return static_cast<LvEnvelope*>(module)->finished.load(); }
    };

    LvEnvelope(IVorInstrument* instrument, const std::string& uid) : VorModulator(instrument, uid)
    {
        resizeParameters(getNumParameters());
    }
    const VorPluginInfo* getPluginInfo() override { return &kLvEnvelopeInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    bool canBeLayerEnvelope() override { return true; }

    std::atomic<float> output { 1.0f };
    std::atomic<bool> finished { false };
};

// A module of kind `Base` that logs the controller, bend and aftertouch messages it hears.
template <typename Base>
class LvMidiLogging : public Base {
public:
    using Base::Base;
    void controlChange(int channel, int controller, int value) override
    {
        midiCallLog().add({ this, 'c', channel, controller, static_cast<float>(value) });
    }
    void pitchBend(int channel, float value) override { midiCallLog().add({ this, 'b', channel, 0, value }); }
    void polyAftertouch(int channel, int note, int pressure) override
    {
        midiCallLog().add({ this, 'p', channel, note, static_cast<float>(pressure) });
    }
    void channelAftertouch(int channel, int pressure) override
    {
        midiCallLog().add({ this, 'a', channel, 0, static_cast<float>(pressure) });
    }
};

// A modulator that logs the MIDI it hears.
class LvListeningModulator : public LvMidiLogging<VorModulator> {
public:
    class Voice : public ModulatorVoice {
    public:
        using ModulatorVoice::ModulatorVoice;
        float getOutputValue(int) override { return 0.5f; }
        void noteOn(int channel, int note, int velocity) override
        {
            startOrder = ++noteOnSequence();
            ModulatorVoice::noteOn(channel, note, velocity);
        }
        int startOrder = 0;
    };

    LvListeningModulator(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record)
        : LvMidiLogging<VorModulator>(instrument, uid), record(record)
    {
        resizeParameters(getNumParameters());
    }
    const VorPluginInfo* getPluginInfo() override { return record; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
    }

    const VorPluginInfo* record;
};

class LvEffectVoice : public GainEffectVoice {
public:
    using GainEffectVoice::GainEffectVoice;
    void noteOn(int channel, int note, int velocity) override
    {
        startOrder = ++noteOnSequence();
        GainEffectVoice::noteOn(channel, note, velocity);
    }
    int startOrder = 0;
};

// A voice effect that logs the MIDI it hears.
class LvListeningEffect : public LvMidiLogging<GainEffect> {
public:
    LvListeningEffect(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record)
        : LvMidiLogging<GainEffect>(instrument, uid, record)
    {
    }
    int getDefaultProcessingLevel() override { return VorPlugin::kPerVoiceLevel; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<LvEffectVoice>>(this, getNumOutputs(), getVoicePoolSize());
    }
};

// A MIDI player whose voice passes, consumes, rewrites (+12 semitones) or, on a note-on,
// schedules that note's note-off `delay` frames later and passes the note-on.
enum class PlayerMode { Pass, Consume, Rewrite, Schedule };

class LvPlayer;

class LvPlayerVoice : public VorMidiPlayer::PlayerVoice {
public:
    using VorMidiPlayer::PlayerVoice::PlayerVoice;
    int getNumChannels() const override { return 0; }
    bool render(float**, float**, int, int) override { return true; }
    bool processEvent(VstMidiEvent& event) override;
};

class LvPlayer : public VorMidiPlayer {
public:
    static constexpr int kRewriteSemitones = 12;

    LvPlayer(IVorInstrument* instrument, const std::string& uid) : VorMidiPlayer(instrument, uid) {}
    const VorPluginInfo* getPluginInfo() override { return &kLvPlayerInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<LvPlayerVoice>>(this, 0, getVoicePoolSize());
    }

    std::atomic<PlayerMode> mode { PlayerMode::Pass };
    std::atomic<int> delay { 100 };
    std::atomic<int> seen { 0 };
};

inline bool LvPlayerVoice::processEvent(VstMidiEvent& event)
{
    auto* player = static_cast<LvPlayer*>(module);
    player->seen.fetch_add(1);
    switch (player->mode.load()) {
    case PlayerMode::Pass:
        return true;
    case PlayerMode::Consume:
        return false;
    case PlayerMode::Rewrite:
        event.midiData[1] = static_cast<char>(event.midiData[1] + LvPlayer::kRewriteSemitones);
        return true;
    case PlayerMode::Schedule:
        if ((event.midiData[0] & 0xF0) == 0x90 && event.midiData[2] != 0)
            player->addEvent(static_cast<std::uint8_t>(0x80 | (event.midiData[0] & 0x0F)),
                             static_cast<std::uint8_t>(event.midiData[1]), 64, 0,
                             static_cast<std::uint32_t>(event.deltaFrames + player->delay.load()));
        return true;
    }
    return true;
}

template <const VorPluginInfo* Record>
VorPlugin* createListeningModulator(IVorInstrument* instrument, const std::string& uid)
{
    return new LvListeningModulator(instrument, uid, Record);
}

template <const VorPluginInfo* Record>
VorPlugin* createListeningEffect(IVorInstrument* instrument, const std::string& uid)
{
    return new LvListeningEffect(instrument, uid, Record);
}

// Registers the kinds above in their families' factories (again after the singletons go).
inline void registerLayerVoiceTestKinds()
{
    Vudarar::GlobalFactory<VorOsc>::getInstance().registerCreator(
        kLvOscInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new LvOsc(i, uid); },
        &kLvOscInfo);
    auto& modulators = Vudarar::GlobalFactory<VorModulator>::getInstance();
    modulators.registerCreator(
        kLvEnvelopeInfo.key,
        [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new LvEnvelope(i, uid); }, &kLvEnvelopeInfo);
    modulators.registerCreator(kLvMidiModInfo.key, &createListeningModulator<&kLvMidiModInfo>, &kLvMidiModInfo);
    modulators.registerCreator(kLvDeafModInfo.key, &createListeningModulator<&kLvDeafModInfo>, &kLvDeafModInfo);
    modulators.registerCreator(kLvMidiLayerModInfo.key, &createListeningModulator<&kLvMidiLayerModInfo>,
                               &kLvMidiLayerModInfo);
    auto& effects = Vudarar::GlobalFactory<VorEffect>::getInstance();
    effects.registerCreator(kLvMidiFxInfo.key, &createListeningEffect<&kLvMidiFxInfo>, &kLvMidiFxInfo);
    effects.registerCreator(kLvDeafFxInfo.key, &createListeningEffect<&kLvDeafFxInfo>, &kLvDeafFxInfo);
    Vudarar::GlobalFactory<VorMidiPlayer>::getInstance().registerCreator(
        kLvPlayerInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new LvPlayer(i, uid); },
        &kLvPlayerInfo);
}

} // namespace Felu::Test
