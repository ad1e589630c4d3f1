#pragma once
// Module kinds for layer rendering and tick tests: every layer kind with its control ticks,
// refreshes and oscillator notifications logged in order, MIDI-listening global effects and a
// layer modulator that count the events handed to them and log the sub-spans they render, a
// post-fader effect that keeps ringing after its input stops, and a MIDI player that schedules
// a note while it passes an event. Logs use fixed storage. Header-only; link vor_instrument.

#include "tests/support/LayerTestKinds.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Felu::Test {

inline const VorPluginInfo kRenderVoiceFxInfo { "@LRVoiceFx", "LR Voice Fx", "Tests", 0x0a, 0, 0.2f };
inline const VorPluginInfo kRenderPreFxInfo { "@LRPreFx", "LR Pre Fx", "Tests", 0x5e, 0, 0.3f };
inline const VorPluginInfo kRenderPostFxInfo { "@LRPostFx", "LR Post Fx", "Tests", 0x5e, 0, 0.4f };
inline const VorPluginInfo kRenderRingFxInfo { "@LRRingFx", "LR Ring Fx", "Tests", 0x1e, 0, 0.4f };
inline const VorPluginInfo kRenderEnvelopeInfo { "@LREnv", "LR Envelope", "Tests", 0x0a, 0, 0.5f };
inline const VorPluginInfo kRenderLfoInfo { "@LRLfo", "LR Lfo", "Tests", 0x56, 0, 0.6f };
inline const VorPluginInfo kRenderPlayerInfo { "@LRPlayer", "LR Player", "Tests", 0x16, 0, 0.7f };
inline const VorPluginInfo kRenderOscInfo { "@LROsc", "LR Osc", "", 0x0a, 0, 0.35f };

// What a logged module did: 't' control tick, 'r' refresh, 'n' notification, 's' sub-span.
struct ModuleCall {
    const VorPlugin* module = nullptr;
    char what = 0;
    int first = 0;
    int second = 0;
};

struct ModuleCallLog {
    static constexpr std::size_t kCapacity = 512;
    void add(const ModuleCall& call)
    {
        if (count < kCapacity)
            calls[count++] = call;
    }
    void clear() { count = 0; }
    std::array<ModuleCall, kCapacity> calls {};
    std::size_t count = 0;
};

inline ModuleCallLog& moduleCallLog()
{
    static ModuleCallLog log;
    return log;
}

// Base with its ticks, refreshes and notifications logged.
template <typename Base>
class Logged : public Base {
public:
    using Base::Base;
    void processControlRate() override
    {
        moduleCallLog().add({ this, 't' });
        Base::processControlRate();
    }
    void refreshParameterValues(bool keepVoices) override
    {
        moduleCallLog().add({ this, 'r', keepVoices ? 1 : 0 });
        Base::refreshParameterValues(keepVoices);
    }
    void pluginNotification(std::uint32_t code) override
    {
        moduleCallLog().add({ this, 'n', static_cast<int>(code) });
        Base::pluginNotification(code);
    }
};

// A layer modulator that logs each sub-span it renders.
class SpanLoggingModulator : public Logged<LayerTestModulator> {
public:
    using Logged<LayerTestModulator>::Logged;
    void renderSubBlock(float** inputs, float** outputs, int start, int length) override
    {
        moduleCallLog().add({ this, 's', start, length });
        LayerTestModulator::renderSubBlock(inputs, outputs, start, length);
    }
    void processMidiEvent(const unsigned char* bytes) override
    {
        midiEvents.fetch_add(1);
        LayerTestModulator::processMidiEvent(bytes);
    }
    std::atomic<int> midiEvents { 0 };
};

// Adds to its input a ring that takes the input's peak and decays by kDecay per sample.
class RingingVoice : public GainEffectVoice {
public:
    static constexpr float kDecay = 0.999f;
    using GainEffectVoice::GainEffectVoice;
    bool render(float** inputs, float** outputs, int start, int length) override
    {
        for (int i = start; i < start + length; ++i) {
            ring = std::fmax(ring * kDecay, std::fabs(inputs[0][i]));
            outputs[0][i] = inputs[0][i] + ring;
            outputs[1][i] = inputs[1][i] + ring;
        }
        return true;
    }
    float ring = 0.0f;
};

class RingingEffect : public Logged<LayerTestEffect> {
public:
    using Logged<LayerTestEffect>::Logged;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<RingingVoice>>(this, getNumOutputs(), getVoicePoolSize());
    }
};

class SchedulingPlayer;

// Passes every event; when its player is armed, the first event passing schedules a note-on.
class SchedulingPlayerVoice : public VorMidiPlayer::PlayerVoice {
public:
    using VorMidiPlayer::PlayerVoice::PlayerVoice;
    int getNumChannels() const override { return 0; }
    bool render(float**, float**, int, int) override { return true; }
    bool processEvent(VstMidiEvent& event) override;
};

class SchedulingPlayer : public Logged<VorMidiPlayer> {
public:
    SchedulingPlayer(IVorInstrument* instrument, const std::string& uid) : Logged<VorMidiPlayer>(instrument, uid) {}
    const VorPluginInfo* getPluginInfo() override { return &kRenderPlayerInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<SchedulingPlayerVoice>>(this, 0, getVoicePoolSize());
    }

    // Delta of the note-on the next passing event schedules; negative: none.
    std::atomic<int> scheduleAt { -1 };
    std::atomic<int> note { 72 };
    std::atomic<int> passed { 0 };
};

inline bool SchedulingPlayerVoice::processEvent(VstMidiEvent& event)
{
    auto* player = static_cast<SchedulingPlayer*>(module);
    player->passed.fetch_add(1);
    const int delta = player->scheduleAt.exchange(-1);
    if (delta >= 0)
        player->addEvent(0x90, static_cast<std::uint8_t>(player->note.load()), 100, 0, static_cast<std::uint32_t>(delta));
    return true;
}

// Registers the kinds above (again after the singletons go).
inline void registerLayerRenderKinds()
{
    auto& effects = Vudarar::GlobalFactory<VorEffect>::getInstance();
    effects.registerCreator(kRenderVoiceFxInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new Logged<LayerTestEffect>(i, uid, &kRenderVoiceFxInfo, VorPlugin::kPerVoiceLevel);
    }, &kRenderVoiceFxInfo);
    effects.registerCreator(kRenderPreFxInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new Logged<LayerTestEffect>(i, uid, &kRenderPreFxInfo, VorPlugin::kGlobalLevel);
    }, &kRenderPreFxInfo);
    effects.registerCreator(kRenderPostFxInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new Logged<LayerTestEffect>(i, uid, &kRenderPostFxInfo, VorPlugin::kSecondGlobalLevel);
    }, &kRenderPostFxInfo);
    effects.registerCreator(kRenderRingFxInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new RingingEffect(i, uid, &kRenderRingFxInfo, VorPlugin::kSecondGlobalLevel);
    }, &kRenderRingFxInfo);
    auto& modulators = Vudarar::GlobalFactory<VorModulator>::getInstance();
    modulators.registerCreator(kRenderEnvelopeInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new Logged<LayerTestModulator>(i, uid, &kRenderEnvelopeInfo, true);
    }, &kRenderEnvelopeInfo);
    modulators.registerCreator(kRenderLfoInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new SpanLoggingModulator(i, uid, &kRenderLfoInfo, false);
    }, &kRenderLfoInfo);
    Vudarar::GlobalFactory<VorMidiPlayer>::getInstance().registerCreator(
        kRenderPlayerInfo.key,
        [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new SchedulingPlayer(i, uid); },
        &kRenderPlayerInfo);
    Vudarar::GlobalFactory<VorOsc>::getInstance().registerCreator(
        kRenderOscInfo.key,
        [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new Logged<LayerTestOsc>(i, uid); },
        &kRenderOscInfo);
}

} // namespace Felu::Test
