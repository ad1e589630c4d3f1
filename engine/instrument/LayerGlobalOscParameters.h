#pragma once
// The hidden module of every layer that carries the layer-wide "Pitch", "Tune" and "Pitch
// Shift" of its oscillators, and the offsets its voices give them. Created and renamed on the
// UI thread with its layer; its voices run on the audio thread.

#include "engine/instrument/VorLayer.h"
#include "engine/model/kinds/VorOsc.h"

#include <memory>
#include <string>

class VorLayer::LayerGlobalOscParameters : public VorOsc {
public:
    class LayerGlobalOscVoice;

    static constexpr const char* kPath = "@LayerGlobalOscParameters";
    static constexpr const char* kName = "GlobalOsc";
    static constexpr std::uint64_t kRecordFlags = 0x0a;
    static constexpr float kLoadWeight = 0.0f;
    static const VorPluginInfo kPluginInfo;
    // Registered as the layer's uid followed by this.
    static constexpr const char* kUidSuffix = ".oscGlobalParameters";
    // "Tune" spans ±50 cents with "fineTuneRange50", else ±100.
    static constexpr float kNarrowTuneCents = 50.0f;
    static constexpr float kWideTuneCents = 100.0f;
    // A layer voice without a layer-wide voice reads every value as centred (no offset).
    static constexpr float kCentre = 0.5f;

    // UI thread: registered under the layer's uid plus kUidSuffix, owned by the layer, at level 0,
    // with the ranges of the layer's settings.
    LayerGlobalOscParameters(IVorInstrument* instrument, VorLayer* layer);

    static std::string uidFor(const std::string& layerUid) { return layerUid + kUidSuffix; }

    // The offsets in semitones the oscillator voices of a layer voice add, from the values of its
    // layer-wide voice (`values`; null: no layer-wide voice). Any thread; never allocates.
    static IVorLayer::OscillatorOffsets offsetsFor(const LayerSettings& settings,
                                                   const Vudarar::ModulationTarget* values);

    // Start follows the layer's uid (pluginRenamed) until stop.
    void start() override;
    void stop() override;
    std::string getPath() override { return kPath; }
    std::string getPluginName(bool fullState) override { return kName; }
    const VorPluginInfo* getPluginInfo() override { return &kPluginInfo; }
    // "Tune" in whole cents of the layer's range; the rest as an oscillator's.
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;

    // Transpose range ±"globalTransposeRange", pitch range ±"globalPitchShiftRange".
    void applyRanges(const LayerSettings& settings);
    VorLayer* getLayer() const { return layer; }

private:
    void onUidChanged(const std::string& oldUid, const std::string& newUid);
    std::string tuneText(int index, float value);

    VorLayer* const layer;
};

// The voice a layer voice starts of the layer-wide module: holds the values its oscillator
// voices read; makes no sound. Audio thread.
class VorLayer::LayerGlobalOscParameters::LayerGlobalOscVoice : public VorOsc::OscVoice {
public:
    explicit LayerGlobalOscVoice(Vudarar::VoiceOwner* owner) : VorOsc::OscVoice(owner) {}

    bool render(float**, float**, int, int) override { return !isFinished(); }
    // Stores nothing beyond the voice's values; "Pitch", "Tune" and "Pitch Shift" changes
    // reach the oscillators of the parent layer voice.
    void setParameter(int index, float value) override;
    // Note, velocity and channel, gate open; none of an oscillator's note handling.
    void noteOn(int channel, int note, int velocity) override;
    // The key is held, or released under the sustain pedal.
    bool isHeld() const { return isGateOn() || getPendingReleaseVelocity() != 0; }
};
