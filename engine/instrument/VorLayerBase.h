#pragma once
// A layer as the instrument keeps it: a module with the layer's services, so the layer rack
// reaches both without a cast. Built on the UI thread; rendered, ticked and fed MIDI on the audio thread.

#include "engine/model/IVorLayer.h"
#include "engine/model/VorPlugin.h"

#include <cstdint>

class VorLayerBase : public VorPlugin, public IVorLayer {
public:
    // The layer's "Solo" parameter: soloed above kSoloThreshold.
    static constexpr int kSoloParameter = 5;
    static constexpr float kSoloThreshold = 0.5f;
    static constexpr float kSoloOff = 0.0f;

    using VorPlugin::VorPlugin;
    using IVorLayer::fadeOutAllVoices;
    using VorPlugin::fadeOutAllVoices;
    using IVorLayer::process;
    using VorPlugin::process;

    VorPlugin* getLayerPlugin() override { return this; }
    // The layer's solo setter; a change of state reaches the instrument before it is stored.
    virtual void setSolo(bool on) { setParameter(kSoloParameter, on ? 1.0f : kSoloOff); }
    // UI thread: the delay, in the layer's samples, of the effects its sound passes through.
    virtual std::int32_t getLatencySamples() { return 0; }
};
