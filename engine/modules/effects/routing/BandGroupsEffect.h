#pragma once
// An effect that owns a fixed set of FX groups, one per band of its signal (mid and side,
// or frequency bands), carries the module operations to them and saves each under its own
// key. Built and changed on the UI thread; its voices render on the audio thread.

#include "engine/model/voices/MacroVoice.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/model/registry/VorPluginRacks.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "framework/plugin/IBlockSizeBuffers.h"

#include <picojson.h>

#include <cstdint>
#include <string>

namespace Vor {

class BandGroupsEffect : public VorEffect {
public:
    class BandVoice;

    // One owned group: its instance name, the suffix of its uid and its program-state key.
    struct Band {
        const char* name;
        const char* uidSuffix;
        const char* stateKey;
    };
    static constexpr int kMaxBands = 4;
    static constexpr int kChannelsPerBand = 2;
    // Scratch frames at least; spans longer than the scratch are processed in pieces.
    static constexpr int kMinScratchFrames = ParallelEffectChain::kMinScratchFrames;

    // UI thread: the groups of `bands` (at most kMaxBands), each empty, named and parented here.
    BandGroupsEffect(IVorInstrument* instrument, const std::string& uid, const Band* bands, int numBands);
    // Destroys the groups its rack still holds.
    ~BandGroupsEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }

    // Empties the rack, destroys the groups, then leaves the owner.
    void unregisterFromOwner() override;
    // Sizes the scratch, starts the groups, then the module base.
    void start() override;
    void stop() override;
    void setBlockSize(std::int32_t size) override;
    void setSampleRate(float rate) override;
    void processControlRate() override;
    // Sleep: once its split's ring has ended and every group would sleep (their longest hold);
    // asleep, the groups are moved on and cleared with it.
    std::int64_t getSilenceHoldFrames() override;
    void advanceAsleep(int start, int length) override;
    void fallAsleep() override;
    void assignProcessingLevel(int level) override;
    void restartVoices(bool notifyHook, bool startGlobal) override;
    void startGlobalVoice() override;
    void stopAllVoices(bool immediately) override;
    void setOwnerLayer(IVorLayer* layer) override;
    void setOwnerInstrument(IVorInstrument* instrument) override;
    void setSealed(bool sealed) override;
    void releaseUids() override;
    void reclaimUids() override;
    void refreshParameterValues(bool keepVoices) override;
    void processMidiEvent(const unsigned char* bytes) override;

    // The base state, then each group's whole module state under its key.
    void getProgramState(picojson::value& object, bool forState) override;
    // UI thread: each group from its key (null when missing), then the base; unless
    // `fromState` the uids are renamed first and the values refreshed after. True when all loaded.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;

    int getNumBands() const { return numBands; }
    ParallelEffectChain* getBand(int band) const { return bandGroups[band]; }
    ChildModules* getBandModules() { return &bandModules; }
    // Audio thread: the scratch pair of `band` (valid up to getScratchFrames() samples).
    float** getBandPair(int band) { return scratch.getChannels() + kChannelsPerBand * band; }
    int getScratchFrames() const { return scratch.getBlockSize(); }

private:
    template <typename Function>
    void forEachBand(Function&& function);
    // Takes every group out of the rack and destroys it.
    void destroyBands();

    const Band* const bands;
    const int numBands;
    EffectsStack bandRack;
    ChildModulesOf<VorEffect> bandModules { bandRack };
    ParallelEffectChain* bandGroups[kMaxBands] = {};
    Vudarar::IBlockSizeBuffers scratch;
};

// A voice holding one voice of each band's group; kinds render through it. Audio thread.
class BandGroupsEffect::BandVoice : public MacroVoice<VorPlugin::VorVoice> {
public:
    using Base = MacroVoice<VorPlugin::VorVoice>;

    explicit BandVoice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    ChildModules* getEffectsStack() override { return getOwnerEffect()->getBandModules(); }
    bool startsVoicesOfBypassedModules() override { return true; }
    // Renders in pieces no longer than the scratch; always alive.
    bool render(float** inputs, float** outputs, int start, int length) override;

    BandGroupsEffect* getOwnerEffect() const { return static_cast<BandGroupsEffect*>(module); }
    // The voice of `band`'s group held by this voice; null when it has none.
    ChildVoice* bandVoice(int band) const;

protected:
    // One piece of at most the scratch size.
    virtual void renderPiece(float** inputs, float** outputs, int start, int length) = 0;
    // Runs `band`'s voice in place over `length` samples of its scratch pair when its group
    // is active; a bypassed group's voice gets `bypassInputs` from `bypassStart` instead.
    void runBand(int band, float** bypassInputs, int bypassStart, int length);
    // "Dry/Wet" as this voice holds it now (0 when it holds no value for it).
    float dryWet() const;
};

} // namespace Vor
