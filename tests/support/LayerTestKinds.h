#pragma once
// Module kinds for layer tests: effects whose default processing level is 0, 1 or 2, an
// envelope and a global modulator with settable outputs, a MIDI player and an oscillator,
// each counted while alive, and a test instrument that records solo reports. Header-only;
// link vor_instrument.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/model/kinds/VorModulator.h"
#include "framework/voices/VoiceManager.h"
#include "tests/support/TestEffects.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestOscillators.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Felu::Test {

// Distinct load weights, so a cost sum tells which modules it counted.
inline const VorPluginInfo kLayerVoiceFxInfo { "@LTVoiceFx", "LT Voice Fx", "Tests", 0x0a, 0, 0.2f };
inline const VorPluginInfo kLayerPreFxInfo { "@LTPreFx", "LT Pre Fx", "Tests", 0x1e, 0, 0.3f };
inline const VorPluginInfo kLayerPostFxInfo { "@LTPostFx", "LT Post Fx", "Tests", 0x1e, 0, 0.4f };
inline const VorPluginInfo kLayerEnvelopeInfo { "@LTEnv", "LT Envelope", "Tests", 0x0a, 0, 0.5f };
inline const VorPluginInfo kLayerLfoInfo { "@LTLfo", "LT Lfo", "Tests", 0x16, 0, 0.6f };
inline const VorPluginInfo kLayerPlayerInfo { "@LTPlayer", "LT Player", "Tests", 0x16, 0, 0.7f };
inline const VorPluginInfo kLayerOscInfo { "@LTOsc", "LT Osc", "", 0x0a, 0, 0.35f };

// Layer test modules alive right now (to see what a layer destroys).
inline std::atomic<int> liveLayerTestModules { 0 };

struct LayerKindLife {
    LayerKindLife() { ++liveLayerTestModules; }
    ~LayerKindLife() { --liveLayerTestModules; }
    LayerKindLife(const LayerKindLife&) = delete;
    LayerKindLife& operator=(const LayerKindLife&) = delete;
};

// A gain effect whose default processing level is `defaultLevel` (negative: the record's rule).
class LayerTestEffect : public GainEffect {
public:
    LayerTestEffect(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record, int defaultLevel)
        : GainEffect(instrument, uid, record), defaultLevel(defaultLevel)
    {
    }
    int getDefaultProcessingLevel() override
    {
        return defaultLevel < 0 ? GainEffect::getDefaultProcessingLevel() : defaultLevel;
    }

    int defaultLevel;
    LayerKindLife life;
};

// A modulator whose voices output `output`; an envelope when `envelope`.
class LayerTestModulator : public VorModulator {
public:
    class Voice : public ModulatorVoice {
    public:
        using ModulatorVoice::ModulatorVoice;
        float getOutputValue(int) override
        {
            return static_cast<LayerTestModulator*>(module)->output.load(std::memory_order_relaxed);
        }
    };

    LayerTestModulator(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record, bool envelope)
        : VorModulator(instrument, uid), record(record), envelope(envelope)
    {
        resizeParameters(getNumParameters());
    }
    const VorPluginInfo* getPluginInfo() override { return record; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    bool canBeLayerEnvelope() override { return envelope; }

    const VorPluginInfo* record;
    bool envelope;
    std::atomic<float> output { 0.0f };
    LayerKindLife life;
};

class LayerTestPlayerVoice : public VorMidiPlayer::PlayerVoice {
public:
    using VorMidiPlayer::PlayerVoice::PlayerVoice;
    int getNumChannels() const override { return 0; }
    bool render(float**, float**, int, int) override { return true; }
};

class LayerTestPlayer : public VorMidiPlayer {
public:
    LayerTestPlayer(IVorInstrument* instrument, const std::string& uid) : VorMidiPlayer(instrument, uid)
    {
        resizeParameters(getNumParameters());
    }
    const VorPluginInfo* getPluginInfo() override { return &kLayerPlayerInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<LayerTestPlayerVoice>>(this, 0, getVoicePoolSize());
    }

    LayerKindLife life;
};

class LayerTestOsc : public TestOsc {
public:
    using TestOsc::TestOsc;
    const VorPluginInfo* getPluginInfo() override { return &kLayerOscInfo; }

    LayerKindLife life;
};

// Registers every layer test kind in its family's factory (call again after the singletons go).
inline void registerLayerTestKinds()
{
    auto& effects = Vudarar::GlobalFactory<VorEffect>::getInstance();
    effects.registerCreator(kLayerVoiceFxInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new LayerTestEffect(i, uid, &kLayerVoiceFxInfo, -1);
    }, &kLayerVoiceFxInfo);
    effects.registerCreator(kLayerPreFxInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new LayerTestEffect(i, uid, &kLayerPreFxInfo, -1);
    }, &kLayerPreFxInfo);
    effects.registerCreator(kLayerPostFxInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new LayerTestEffect(i, uid, &kLayerPostFxInfo, VorPlugin::kSecondGlobalLevel);
    }, &kLayerPostFxInfo);
    auto& modulators = Vudarar::GlobalFactory<VorModulator>::getInstance();
    modulators.registerCreator(kLayerEnvelopeInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new LayerTestModulator(i, uid, &kLayerEnvelopeInfo, true);
    }, &kLayerEnvelopeInfo);
    modulators.registerCreator(kLayerLfoInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* {
        return new LayerTestModulator(i, uid, &kLayerLfoInfo, false);
    }, &kLayerLfoInfo);
    Vudarar::GlobalFactory<VorMidiPlayer>::getInstance().registerCreator(
        kLayerPlayerInfo.key,
        [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new LayerTestPlayer(i, uid); },
        &kLayerPlayerInfo);
    Vudarar::GlobalFactory<VorOsc>::getInstance().registerCreator(
        kLayerOscInfo.key, [](IVorInstrument* i, const std::string& uid) -> VorPlugin* { return new LayerTestOsc(i, uid); },
        &kLayerOscInfo);
}

// A test instrument that records what layers report of their solo state.
class LayerTestInstrument : public TestInstrument {
public:
    using TestInstrument::TestInstrument;

    void setLayerSoloed(IVorLayer* layer, bool soloed) override { soloReports.emplace_back(layer, soloed); }

    std::vector<std::pair<IVorLayer*, bool>> soloReports;
};

} // namespace Felu::Test
