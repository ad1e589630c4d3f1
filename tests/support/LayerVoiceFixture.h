#pragma once
// A started VorLayer over a test instrument at 44.1 kHz with one constant test oscillator and
// its voice manager built, plus helpers to find, render and count its layer voices.
// Header-only; link vor_instrument.

#include "engine/host/PluginEvents.h"
#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/LayerVoiceTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestModules.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Felu::Test {

// A test instrument with a link pool, so modulator voices can take runtime links.
class LinkPoolInstrument : public LayerTestInstrument {
public:
    static constexpr std::size_t kLinks = 64;
    LinkPoolInstrument() { pool.grow(kLinks); }
    Vudarar::ModulationLinkPool* getModulationLinkPool() override { return &pool; }
    Vudarar::ModulationLinkPool pool;
};

class LayerVoiceFixture : public SingletonFixture {
protected:
    static constexpr int kBlock = 64;
    // The notes and velocity the voice tests play, and a 3 ms fade's step per sample at 44.1 kHz.
    static constexpr int kC = 60;
    static constexpr int kE = 64;
    static constexpr int kVelocity = 100;
    static constexpr float kThreeMsRate = 1000.0f / (44100.0f * 3.0f);

    void SetUp() override
    {
        registerLayerTestKinds();
        registerLayerVoiceTestKinds();
        midiCallLog().clear();
    }

    // A started layer with `polyphony`, its settings adjusted by `configure` before its voices are built.
    template <typename Configure>
    ModuleHandle<VorLayer> makeLayer(std::int64_t polyphony, Configure&& configure, const std::string& uid = "layer")
    {
        ModuleHandle<VorLayer> layer(new VorLayer(&instrument, uid));
        layer->start();
        VorLayer::LayerSettings& settings = layer->getLayerSettings();
        settings.polyphony.store(polyphony);
        configure(settings);
        osc = static_cast<LvOsc*>(layer->addOscillator(kLvOscInfo.key, uid + "osc"));
        layer->restartVoices(false, false);
        return layer;
    }
    ModuleHandle<VorLayer> makeLayer(std::int64_t polyphony = 4)
    {
        return makeLayer(polyphony, [](VorLayer::LayerSettings&) {});
    }

    static LayerVoiceManager& managerOf(VorLayer& layer)
    {
        return *static_cast<LayerVoiceManager*>(layer.peekVoiceManager());
    }
    static std::vector<LayerVoice*> activeVoices(VorLayer& layer)
    {
        std::vector<LayerVoice*> voices;
        LayerVoiceManager& manager = managerOf(layer);
        for (std::uint32_t i = 0; i < manager.getNumActiveVoices(); ++i)
            voices.push_back(static_cast<LayerVoice*>(manager.getActiveVoice(i)));
        return voices;
    }
    // The active voice playing `note`, preferring one not fading out.
    static LayerVoice* voiceOf(VorLayer& layer, int note)
    {
        LayerVoice* found = nullptr;
        for (LayerVoice* voice : activeVoices(layer))
            if (voice->getNote() == note && (found == nullptr || found->isFadingOut()))
                found = voice;
        return found;
    }
    static std::vector<int> fadingNotes(VorLayer& layer)
    {
        std::vector<int> notes;
        for (LayerVoice* voice : activeVoices(layer))
            if (voice->isFadingOut() || voice->isFinished())
                notes.push_back(voice->getNote());
        return notes;
    }
    // Renders `frames` through the manager as the audio thread does; answers the left channel.
    static std::vector<float> render(VorLayer& layer, int frames)
    {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
        float* outputs[2] = { left.data(), right.data() };
        for (int done = 0; done < frames; done += kBlock) {
            const int length = std::min(kBlock, frames - done);
            Vudarar::VoiceManagerLease lease(&layer);
            lease->processVoices(nullptr, outputs, done, length);
        }
        return left;
    }
    static std::size_t accountedVoices(VorLayer& layer)
    {
        LayerVoiceManager& manager = managerOf(layer);
        return manager.getNumActiveVoices() + manager.getNumIdleVoices() + manager.getNumRestorableVoices();
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    LinkPoolInstrument instrument;
    LvOsc* osc = nullptr;
};

} // namespace Felu::Test
