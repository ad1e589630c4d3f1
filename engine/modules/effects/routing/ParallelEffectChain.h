#pragma once
// An effect that runs the effects of its rack in one of four routings (parallel,
// serial, two feedback routings) and mixes the result with its input, with a bypass
// fade; it also holds modulators whose voices modulate its effects. Built and changed
// on the UI thread; its voice renders on the audio thread.

#include "engine/model/voices/MacroVoice.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/model/kinds/VorModulator.h"
#include "engine/model/registry/VorPluginRacks.h"
#include "engine/modules/effects/routing/ParallelChainRouting.h"
#include "framework/plugin/IBlockSizeBuffers.h"

#include <picojson.h>

#include <cstdint>
#include <memory>
#include <string>

class ParallelEffectChain : public VorEffect {
public:
    class Voice;
    class ParallelEffectChainSettings;

    static constexpr const char* kTag = "@ParallelChain";

    // ---- Parameters after the effect's five.
    static constexpr int kModeParameter = 5;
    static constexpr int kFeedback1Parameter = 6;
    static constexpr int kFeedback1MixParameter = 7;
    static constexpr int kFeedback2Parameter = 8;
    static constexpr int kFeedback2MixParameter = 9;
    static constexpr int kFxMixParameter = 10;
    static constexpr int kSilentOutParameter = 11;
    static constexpr int kNumChainParameters = 12;
    // "Silent Out" is on above this value.
    static constexpr float kSilentOutThreshold = 0.5f;

    // ---- Scratch: a work pair (channels 0, 1) and an accumulation pair (2, 3).
    static constexpr int kScratchChannels = 4;
    static constexpr int kWorkChannel = 0;
    static constexpr int kAccumulationChannel = 2;
    // Scratch frames at least; spans longer than the scratch are processed in pieces.
    static constexpr int kMinScratchFrames = 256;

    // Keys of the program state beside the module base's.
    static constexpr const char* kEffectsKey = "fxs";
    static constexpr const char* kModulatorsKey = "mods";

    // UI thread: an empty chain with its settings at their defaults and the fade at 1.
    ParallelEffectChain(IVorInstrument* instrument, const std::string& uid);
    // Destroys the effects and the modulators it holds.
    ~ParallelEffectChain() override;

    const VorPluginInfo* getPluginInfo() override;
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumChainParameters; }
    // "Mode" shows its routing's name; the others as the base shows them.
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override;

    // The base state, then the effects under "fxs" and the stored modulators under "mods".
    void getProgramState(picojson::value& object, bool forState) override;
    // UI thread: the children from "fxs" and "mods", then the base. Unless `fromState`, the
    // uids are renamed under the chain's, the bypass fade ends, "Dry/Wet" is kept when the
    // settings say so and the voices restart from the top. True when every part loaded.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    // The panel presets of a chain live in the folder its settings name.
    std::string getPanelPresetsSubfolder() override;
    void panelPresetsSubfolderApplied(const std::string& subfolder) override;
    // The first child effect with that instance name, else the first stored modulator; null otherwise.
    VorPlugin* findModuleByName(const std::string& name);

    // Sizes the scratch pairs, starts the effects and the modulators, then the module
    // base; then follows the removal of modules and the restarts of modulators.
    void start() override;
    void stop() override;
    void setBlockSize(std::int32_t size) override;
    // The modulators' control ticks (per-voice, then global), the effects', the chain's own.
    void processControlRate() override;
    // Every effect runs at the chain's level; the modulators at level 1 inside a global
    // chain, at their own level inside a per-voice one.
    void assignProcessingLevel(int level) override;
    // The chain's manager, then the effects' and the modulators' (all without their
    // global voices); then, when asked, the children's global voices and the chain's.
    void restartVoices(bool notifyHook, bool startGlobal) override;
    // The global modulators, the global effects, then the chain.
    void startGlobalVoice() override;
    void stopAllVoices(bool immediately) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    void setOwnerLayer(IVorLayer* layer) override;
    void setOwnerInstrument(IVorInstrument* instrument) override;
    void setSealed(bool sealed) override;
    void releaseUids() override;
    void reclaimUids() override;
    // Takes the MIDI and transport flags of its effects (never clearing its own), then
    // refreshes the children and itself.
    void refreshParameterValues(bool keepVoices) override;
    // Audio thread: the event reaches every modulator and every effect that takes MIDI,
    // then the chain's own voices.
    void processMidiEvent(const unsigned char* bytes) override;
    // True when any effect of the chain asks for it.
    bool shouldClearOnTransportStart() override;
    bool shouldClearOnTransportStop() override;

    // ---- Children (UI thread). Every change stops the chain's voices and restarts the
    // voices from the top module, so every voice holds one child voice per child module.
    // A child created by tag (empty uid: a generated one) at the chain's level; null when
    // no kind has that tag.
    VorEffect* addEffect(const std::string& tag, const std::string& uid) override;
    VorModulator* addModulator(const std::string& tag, const std::string& uid) override;
    // Takes a module built elsewhere as the last effect (or modulator) of the chain.
    void adoptEffect(VorEffect* effect);
    void adoptModulator(VorModulator* modulator);
    // A copy of a child effect or modulator (its state with renamed uids), added to the chain; null otherwise.
    VorPlugin* duplicateChild(VorPlugin* child) override;
    // Takes the child holding `uid` out of the chain and hands it over; null when none.
    VorPlugin* detachChild(const std::string& uid);

    bool usesBypassFade() override { return true; }
    float getDryWetDezipperTime() override;

    // Sleep: the chain sleeps when every effect it runs would (their longest hold), and none
    // of its modulators runs free; asleep, its effects are moved on and cleared with it.
    std::int64_t getSilenceHoldFrames() override;
    void advanceAsleep(int start, int length) override;
    void fallAsleep() override;

    EffectsStack& getEffects() { return effects; }
    ChildModules* getEffectModules() { return &effectModules; }
    // Owns every modulator; the two lists hold them by processing level (0, and above).
    ModulatorsStack& getModulators() { return modulatorStore; }
    ModulatorsStack& getPerVoiceModulators() { return perVoiceModulators; }
    ModulatorsStack& getGlobalModulators() { return globalModulators; }
    // The per-voice modulators, then the global ones.
    ChildModules* getModulatorModules() { return &modulatorModules; }
    ParallelEffectChainSettings& getChainSettings() { return *chainSettings; }
    // Audio thread: the scratch pairs (valid up to getScratchFrames() samples).
    float** getWorkPair() { return scratch.getChannels() + kWorkChannel; }
    float** getAccumulationPair() { return scratch.getChannels() + kAccumulationChannel; }
    int getScratchFrames() const { return scratch.getBlockSize(); }

protected:
    // Walks the per-voice modulators, then the global ones.
    class ModulatorModules : public ChildModules {
    public:
        explicit ModulatorModules(const ParallelEffectChain& chain) : chain(chain) {}
        void forEachModule(Visitor& visitor) const override;
        std::size_t countModules() const override;

    private:
        const ParallelEffectChain& chain;
    };

    // The longest span the chain renders at once.
    int scratchFramesWanted();
    // A child takes the chain as its parent, its owners and its level.
    void adopt(VorPlugin* child);
    // The level a modulator runs at inside the chain.
    int modulatorLevelFor(VorModulator* modulator) const;
    // Moves a modulator of the store into the list of its present level.
    void fileModulator(VorModulator* modulator);
    void onPluginRemoved(const std::string& uid);
    // Rebuilds the voices from the top module (the old ones release their children).
    void childrenChanged();
    template <typename Function>
    void forEachChild(Function&& function);
    // Tells the engine that every present child goes away (the chain's own handler ignores it).
    void announceChildrenRemoved();
    // Every stored modulator in the list of its level again.
    void refileModulators();

    std::unique_ptr<ParallelEffectChainSettings> chainSettings;
    EffectsStack effects;
    ModulatorsStack modulatorStore;
    ModulatorsStack perVoiceModulators;
    ModulatorsStack globalModulators;
    ChildModulesOf<VorEffect> effectModules { effects };
    ModulatorModules modulatorModules { *this };
    Vudarar::IBlockSizeBuffers scratch { kScratchChannels, 0 };
    bool followingChildren = false;
    // Set while the chain announces its children's removal to others.
    bool announcingRemoval = false;
};

// The chain's settings, stored under "pluginSettings". UI thread.
class ParallelEffectChain::ParallelEffectChainSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kPreserveDryWetStatusKey = "preserveDryWetStatus";
    static constexpr const char* kSilentMutesOutputKey = "silentMutesOutput";
    static constexpr const char* kDryWetDezipperTimeKey = "dryWetDezipperTime";
    static constexpr const char* kPresetsFolderKey = "presetsFolder";

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Missing keys take their defaults; a value that is not an object answers false.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    bool preserveDryWetStatus = false;
    // With "Silent Out": silence instead of the untouched input.
    bool silentMutesOutput = false;
    // Milliseconds of the "Dry/Wet" smoother (0: none).
    float dryWetDezipperTime = 0.0f;
    // Sub-folder of the chain's panel presets.
    std::string presetsFolder;
};

// The chain's voice: the effects' voices in its second child list, routed, mixed with
// the dry signal through the smoothed mix and the chain's bypass fade. Audio thread.
class ParallelEffectChain::Voice : public MacroVoice<VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice>> {
public:
    using Base = MacroVoice<VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice>>;

    // Reserves a child slot for every effect and every modulator of the chain.
    explicit Voice(Vudarar::VoiceOwner* owner);

    // Renders in pieces no longer than the chain's scratch; always alive.
    bool render(float** inputs, float** outputs, int start, int length) override;
    // "Dry/Wet" as the base; "Mode" picks the routing; "Silent Out" switches at 0.5.
    void setParameter(int index, float value) override;
    // Feedback cleared, children reset, mix settled on "Dry/Wet", the chain's fade
    // finished, the smoothing coefficient recomputed.
    void clear() override;
    void reset() override { clear(); }
    // While the chain is bypassed: the voices of the effects that process while bypassed get the span.
    void processWhileBypassed(float** inputs, int start, int length) override;

    ChildModules* getEffectsStack() override { return getChain()->getEffectModules(); }
    ChildModules* getModulatorsStack() override { return getChain()->getModulatorModules(); }
    // The owner layer's modulators and the instrument's, so that a child's parameter can
    // follow them; null for a chain without an owner layer.
    ChildModules* getLayerModulatorsStack() override;
    ChildModules* getInstrumentModulatorsStack() override;
    bool startsVoicesOfBypassedModules() override { return true; }
    // The saved links of a modulator of the chain.
    const Vudarar::ModulationLinksModel* getModulationLinksOf(VorPlugin* modulator) override;

    ParallelEffectChain* getChain() const { return static_cast<ParallelEffectChain*>(module); }
    int getRoutingMode() const { return routingMode; }
    bool isSilentOut() const { return silentOut; }
    const ParallelChainRouting::FeedbackState& getFeedbackState() const { return feedbackState; }

protected:
    // One piece of at most the scratch size.
    void renderPiece(float** inputs, float** outputs, int start, int length);
    // No effect runs: the input (or silence with "Silent Out"), and a running fade ends.
    void passThrough(float** inputs, float** outputs, int start, int length);

    ParallelChainRouting::FeedbackState feedbackState;
    int routingMode = ParallelChainRouting::kParallel;
    bool silentOut = false;
};
