#pragma once
// One sound of the instrument: its oscillators, effects, modulators and MIDI players filed in
// racks by processing level, its settings, 16 parameters with their modulation processor, the
// layer-wide oscillator parameters, the level and pan ramp, the cost estimate and the declick
// tail. Built and rearranged on the UI thread; parameters apply on the audio thread.

#include "dsp/base/math/DspMath.h"
#include "engine/instrument/VorLayerBase.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/model/kinds/VorModulator.h"
#include "engine/model/kinds/VorOsc.h"
#include "engine/model/voices/MacroVoice.h"
#include "engine/model/registry/VorPluginRacks.h"
#include "framework/voices/ModulationLink.h"
#include "framework/events/VuMeter.h"
#include "framework/events/VuMeterProviderInterface.h"

#include <picojson.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class VorInstrument;

class VorLayer : public VorLayerBase, public Vudarar::VuMeterProviderInterface {
public:
    class LayerSettings;
    class LayerGlobalOscParameters;
    class VorLayerModulationProcessor;

    // ---- Identity.
    static constexpr const char* kPath = "@VorLayer";
    static constexpr const char* kName = "VorLayer";
    static constexpr const char* kRecordTag = "@Layer";
    static constexpr const char* kRecordName = "Layer";
    static constexpr float kLoadWeight = 0.1f;
    static constexpr const char* kInstanceName = "Layer";
    static const VorPluginInfo kPluginInfo;

    // ---- Parameters after the module base's Bypass and Tempo sync.
    static constexpr int kFadeinParameter = 2;
    static constexpr int kLevelParameter = 3;
    static constexpr int kPanParameter = 4;
    static constexpr int kPolyphonyParameter = 6;
    static constexpr int kTrueLegatoParameter = 7;
    static constexpr int kExclusiveZoneParameter = 15;
    static constexpr int kNumLayerParameters = 16;
    static constexpr float kDefaultLevel = 1.0f;
    static constexpr float kDefaultPan = 0.5f;
    static constexpr float kDefaultPolyphonyValue = 0.5f;
    // "Fadein" shows v³ × kFadeinSeconds; switches and the zone round at kRoundingOffset.
    static constexpr float kFadeinSeconds = 0.1f;
    static constexpr float kRoundingOffset = 0.5f;
    static constexpr const char* kNoZoneText = "None";
    // "Level" is a linear gain shown in dB: "-oo" for silence, and never below the floor.
    static constexpr const char* kSilentLevelText = "-oo";
    static constexpr float kLevelFloorDb = -150.0f;
    static constexpr float kDecibelsPerLog = 20.0f;

    // ---- Level and pan ramp.
    static constexpr float kSecondsPerMillisecond = 0.001f;
    static constexpr float kArrivalShare = 0.002f;
    static constexpr float kMinimumArrivalThreshold = 1e-6f;

    // ---- Pitch-bend glide records, one per MIDI channel.
    static constexpr int kMidiChannels = 16;
    static constexpr std::uint32_t kDefaultBendSteps = 64;

    // Uids collected for the removal notices of removeAllModules.
    static constexpr std::size_t kRemovedUidsReserve = 256;
    static constexpr int kOutputChannels = 2;

    // One side of the level and pan stage: a one-pole glide from current to target.
    struct LevelRamp {
        float coefficient = 0.0f;
        float current = 0.0f;
        float target = 0.0f;
        float threshold = 0.0f;
        bool settled = true;
    };

    // The smoothed pitch bend of one MIDI channel, in semitones.
    struct BendGlide {
        float target = 0.0f;
        float step = 0.0f;
        float current = 0.0f;
        std::uint32_t remaining = 0;
        std::uint32_t length = kDefaultBendSteps;
        float inverseLength = 1.0f / static_cast<float>(kDefaultBendSteps);
    };

    // A decaying stereo offset left behind by voices cut at once.
    struct DeclickTail {
        float left = 0.0f;
        float right = 0.0f;
        float level = 0.0f;
        float step = 0.0f;
    };

    // What the instrument's layer rack builds its layers with.
    static VorLayerBase* create(VorInstrument* instrument, const std::string& uid);

    using VorLayerBase::fadeOutAllVoices;
    using VorLayerBase::process;

    // UI thread: racks, settings, modulation processor and the layer-wide module; not started.
    VorLayer(IVorInstrument* instrument, const std::string& uid);
    ~VorLayer() override;

    // ---- Module operations.
    // Destroys the layer-wide module and every module of the layer (no notices), then leaves.
    void unregisterFromOwner() override;
    void start() override;
    void stop() override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setSealed(bool sealed) override;
    void restartVoices(bool notifyHook, bool startGlobal) override;
    std::string getPath() override { return kPath; }
    std::string getPluginName(bool fullState) override { return kName; }
    const VorPluginInfo* getPluginInfo() override { return &kPluginInfo; }
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return kOutputChannels; }
    // The layer's pool of layer voices, sized and moded by the settings (VorLayerVoices.cpp).
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;

    // ---- Parameters (VorLayerParameters.cpp).
    int getNumParameters() override { return kNumLayerParameters; }
    // Fadein ... Exclusive Zone, after the module base's Bypass and Tempo sync.
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override { return index == kPanParameter; }
    // Any thread: a change of solo state reaches the instrument first, then the value is stored.
    void setParameter(int index, float value) override;
    // Audio thread: exclusive zone, true legato and polyphony from their parameters, then
    // the effective value of an unmodulated parameter.
    void applyParameter(int index, float value) override;
    // Links aimed at a parameter of the layer land in the modulation processor.
    Vudarar::ModulationTarget* getVoiceTarget(int parameter) override;

    // ---- Modules (UI thread). Each add answers the new module, or null with nothing changed.
    VorOsc* addOscillator(const std::string& tag, const std::string& uid) override;
    VorEffect* addEffect(const std::string& tag, const std::string& uid) override;
    VorModulator* addModulator(const std::string& tag, const std::string& uid) override;
    VorMidiPlayer* addMidiPlayer(const std::string& tag, const std::string& uid) override;
    // A module of the source's kind and tag with a fresh uid and the source's state; null
    // for a source of another kind or a tag no factory knows.
    VorPlugin* addCopyOfModule(VorPlugin* source);
    // Takes the module out of its racks (it stays alive); false when no rack holds it.
    bool removeModule(VorPlugin* module) override;
    // Files every effect (modulator) again by its present processing level, keeping their
    // order, with processing suspended; then the cost estimate.
    void refileEffects() override;
    void refileModulators() override;
    // Destroys every module, the modulation processor and the layer-wide module; with
    // `notify` the engine hears pluginRemoved for each uid afterwards.
    void removeAllModules(bool notify) override;

    // ---- Settings and layer-wide operations.
    // Pushes loaded settings into the running layer (UI thread).
    void applySettings();
    // Announces the polyphony (UI thread); the layer's voices follow once it has them.
    void setPolyphony(std::uint32_t voices);
    void applyPolyphony();
    void setMonoBehaviorAndTrueLegato(bool monoBehavior, bool trueLegato);
    bool getMonoBehavior() const;
    bool getTrueLegato() const;
    void setExclusiveZone(std::uint32_t zone);
    std::int64_t getMaxExclusiveZones() const;
    bool isFastVoiceStealing() const;
    // The pool the polyphony is clamped to: "maxPolyphony" × "voiceManagerPolyphonyScaling".
    std::int64_t getPolyphonyPoolSize() const { return getMaxVoices(); }

    // ---- Level and pan ramp.
    void initLevelRamp();
    void updateLevelRamp();
    // Audio thread: the level and pan stage takes its targets at once (after silence).
    void jumpLevelRamp();
    const LevelRamp& getLevelRamp(int channel) const { return levelRamp[static_cast<std::size_t>(channel)]; }

    // ---- Cost estimate (recomputed on every structural change).
    float getFixedCost() const { return fixedCost.load(std::memory_order_relaxed); }
    float getVoiceCost() const { return voiceCost.load(std::memory_order_relaxed); }
    float getEstimatedCost() const;
    void updateCostEstimate();
    float getGlobalLoad() override { return getFixedCost(); }
    float getLoadEstimate() override { return getVoiceCost(); }
    float getTotalLoad() override { return getEstimatedCost(); }

    // ---- Declick tail (audio thread): a voice cut at once leaves its last stereo sample.
    void addToDeclickTail(const float last[2], float rate);
    const DeclickTail& getDeclickTail() const { return declickTail; }

    // ---- Layer services of the instrument and the modules (IVorLayer).
    const std::string& getClonedFrom() override { return cloneSource; }
    std::int32_t getPolyphony() override;
    VorPlugin* duplicateModule(VorPlugin* module) override { return addCopyOfModule(module); }
    void setParametersChanged() override { parametersChanged.store(true, std::memory_order_release); }
    bool hasParametersChanged() override { return parametersChanged.load(std::memory_order_acquire); }
    void clearParametersChanged() { parametersChanged.store(false, std::memory_order_release); }
    // Audio thread (VorLayerRender.cpp): auto-trigger, the MIDI players and their scheduled
    // events, the span's sub-spans and the meter; true while voices, tail or queued events sound.
    bool process(float** inputs, float** outputs, int start, int length) override;
    // The light tick: the layer-wide module's tick and the layer's modulation.
    void processIdleControlRate() override;
    void killAllVoices() override;
    void fadeOutAllVoices() override;
    void setMainEnvelope(VorModulator* envelope) override;
    VorModulator* getMainEnvelope() const override { return mainEnvelope.load(std::memory_order_acquire); }
    bool isOff() override { return off.load(std::memory_order_relaxed); }
    void setOff(bool switchedOff) override { off.store(switchedOff, std::memory_order_relaxed); }
    bool isSoloed() override { return getParameter(kSoloParameter) > kSoloThreshold; }
    bool isActive() override { return active.load(std::memory_order_relaxed); }
    bool isKeptAlive() override;
    bool isDoNotMix() override;
    bool isSleeping() override;
    void advanceWhileAsleep(int length) override;
    void wakeFromSleep() override
    {
        sleepWakeRequested.store(true, std::memory_order_release);
        tickRequested.store(true, std::memory_order_release);
    }
    bool restsWhileIdle() override;
    // The zone's low 32 bits; 0 for none.
    std::int32_t getExclusiveZone() override;
    bool isPortamentoLegato() override;
    bool isPortamentoRestoredVoices() override;
    std::int32_t getHeldNoteCount() override { return heldNotes.load(std::memory_order_relaxed); }
    float getGlideOffset() override { return glideOffset.load(std::memory_order_relaxed); }
    void setGlideOffset(float semitones) override { glideOffset.store(semitones, std::memory_order_relaxed); }
    float getPitchBend(int channel) override;
    // A layer voice's layer-wide offsets; until layer voices exist, none.
    OscillatorOffsets getOscillatorOffsets(const Vudarar::IVoice* layerVoice) override;
    // Audio thread: value `index` of a layer voice's layer-wide voice changed; the layer voice's
    // oscillator voices follow.
    void layerWideValueChanged(Vudarar::IVoice* layerVoice, int index);

    // ---- Layer voices and MIDI (VorLayerVoices.cpp, VorLayerMidi.cpp; audio thread unless noted).
    // Applies the polyphony and mode changes other threads asked for (start of a block).
    void applyVoiceManagerRequests();
    // UI thread: every layer voice has room for a child of each module (processing suspended
    // when room must be made).
    void reserveVoiceChildLists();
    void noteOn(int channel, int note, int velocity) override;
    void controlChange(int channel, int controller, int value) override;
    void allNotesOff(int channel) override;
    void pitchBend(int channel, float value) override;
    void polyAftertouch(int channel, int note, int pressure) override;
    void channelAftertouch(int channel, int pressure) override;
    // Every active layer voice of the channel hands the bend to its oscillator voices.
    void applyPitchBend(int channel, float semitones);
    bool isAllNotesOffInProgress() const { return allNotesOffInProgress; }

    // ---- Parts.
    LayerSettings& getLayerSettings() { return *layerSettings; }
    const LayerSettings& getLayerSettings() const { return *layerSettings; }
    VorLayerModulationProcessor* getModulationProcessor() const { return processor.load(std::memory_order_acquire); }
    LayerGlobalOscParameters* getGlobalOscParameters() const { return globalOsc.load(std::memory_order_acquire); }
    Vudarar::VuMeterProvider& getVuMeter() { return *vuMeter; }
    // The layer's output meter, shared with the widgets that read it.
    std::shared_ptr<Vudarar::VuMeterProvider> getVuMeterProvider() override { return vuMeter; }

    // ---- Program state (UI thread). keepUids is the module base's full-state flag: true
    // restores a saved state, false loads a program into a living layer with fresh uids.
    static constexpr const char* kClonedFromKey = "clonedFrom";
    static constexpr const char* kCloneIndexKey = "cloneIndex";
    static constexpr const char* kNumClonesKey = "numClones";
    static constexpr const char* kOscsKey = "oscs";
    static constexpr const char* kMidiPlayersKey = "midiPlayers";
    static constexpr const char* kEffectsKey = "fxs";
    static constexpr const char* kModulatorsKey = "mods";
    static constexpr const char* kIsOffKey = "isOff";
    static constexpr const char* kOscGlobalParametersKey = "oscGlobalParameters";
    static constexpr const char* kExclusiveZoneKey = "exclusiveZone";
    static constexpr const char* kOlderVoiceEffectsKey = "filters";
    static constexpr const char* kOlderLayerModulatorsKey = "gmod";
    static constexpr const char* kLoadedClonedFromKey = "clonedFrom_";
    static constexpr const char* kLoadedCloneIndexKey = "cloneIndex_";
    void getProgramState(picojson::value& object, bool forState) override;
    // A load into a started layer runs with the instrument's processing suspended.
    bool setProgramStateFromJson(const picojson::value& value, bool keepUids) override;
    bool loadProgramState(const picojson::value& state, bool keepUids);
    // Gives the modules a load just created their voices and the layer's voices room for them.
    void startLoadedModules();
    // Publishes the effects (modulators) of the view into the racks of their levels, in order.
    void fileEffectsByLevel();
    void fileModulatorsByLevel();
    std::int64_t getCloneIndex() const { return cloneIndex; }

    // ---- Control ticks and layer-wide operations (audio thread unless noted).
    // Layer-wide module, level arrival, glides and their delivery, module ticks, the layer's
    // own parameters, then its modulation.
    void processControlRate() override;
    // Every module's voices, then the layer's own: cut at once, or faded out.
    void stopAllVoices(bool immediately) override;
    // UI thread: the layer's own refresh, then every module's, the layer-wide module last.
    void refreshParameterValues(bool keepVoices) override;
    // The module hook's value reaches every oscillator's hook.
    void pluginNotification(std::uint32_t code) override { broadcastToOscillators(code); }
    void broadcastToOscillators(std::uint32_t code);
    // Called while the instrument applies preset parameters; the layer has nothing to do.
    void onPresetParametersLoaded() {}
    const BendGlide& getBendGlide(int channel) const { return bendGlides[static_cast<std::size_t>(channel)]; }

    // ---- Rendering (VorLayerRender.cpp; audio thread, no lock, no allocation).
    // Scheduled player events one span plays at most; the rest wait for the next span.
    static constexpr int kMaxScheduledEventsPerSpan = 256;
    // A tail sounding alone over at least kTailCheckMinFrames frames counts as silent when
    // the energy of its first eight samples is below kTailSilenceEnergy.
    static constexpr int kTailCheckMinFrames = 9;
    static constexpr float kTailSilenceEnergy = 1e-6f;
    // One event-free sub-span: layer modulators, voices, tail, pre-fader effects, level and
    // pan, post-fader effects; true when voices or the tail sounded.
    bool renderSpan(float** inputs, float** outputs, int start, int length);
    // The level and pan stage: a one-pole glide per unsettled side, a plain scale when settled.
    void applyOutputGain(float** outputs, int start, int length);
    // The players first (when asked), the held-note count, then the global effects and
    // modulators that listen, then the layer's own handlers.
    void processMidiEvent(const unsigned char* bytes) override { processMidiEvent(bytes, true); }
    void processMidiEvent(const unsigned char* bytes, bool runMidiPlayers);
    void setActive(bool on);
    bool isAlwaysPlaying() { return isKeptAlive(); }
    // Audio thread, after a span: nothing of the layer runs free of the notes, and every effect
    // it passes its sound through is asleep (or bypassed), so its output stays exact zero.
    bool mayFallAsleep();
    // Audio thread: a MIDI player or a layer-wide modulator that does not rest runs now.
    bool runsFreeOfNotes();
    bool dontMixIntoOutput() { return isDoNotMix(); }
    // Effective "Level", 0 without a modulation processor.
    float getModulatedLevel() const;
    // The pan gains of the effective "Pan".
    void computeOutputGains(float& left, float& right);
    EffectsStack& getEffectsStack(std::uint8_t level);

    OscsStack& getOscs() { return oscs; }
    EffectsStack& getAllEffects() { return allEffects; }
    ModulatorsStack& getAllModulators() { return allModulators; }
    EffectsStack& getPreFaderEffects() { return preFaderEffects; }
    EffectsStack& getPostFaderEffects() { return postFaderEffects; }
    EffectsStack& getVoiceEffects() { return voiceEffects; }
    ModulatorsStack& getVoiceModulators() { return voiceModulators; }
    ModulatorsStack& getLayerModulators() { return layerModulators; }
    ChildModules* getLayerModulatorModules() override { return &layerModulatorModules; }
    VorMidiPlayersStack& getMidiPlayers() { return midiPlayers; }
    // The voice effects, then the pre- and post-fader racks, in series.
    std::int32_t getLatencySamples() override;

protected:
    // (Re)creates the layer-wide module: started when the layer is, `state` applied when it is
    // an object. The previous one, if any, must be gone.
    void createGlobalOscParameters(const picojson::value& state);
    // Takes the modulation processor out (the audio thread stops reaching it) and answers it;
    // putting it back publishes it again. A load keeps it across removeAllModules.
    std::unique_ptr<VorLayerModulationProcessor> takeModulationProcessor();
    void restoreModulationProcessor(std::unique_ptr<VorLayerModulationProcessor> kept);
    // Hands the settings' mono and legato modes to the voice manager (applied on the audio thread).
    void applyVoiceManagerModes(bool monoBehavior, bool trueLegato);
    // Asks the voice manager for a polyphony of 1 … pool size; 1 also fades the sounding voices.
    void requestVoiceManagerPolyphony(std::uint32_t voices);
    // The offsets of a layer voice's layer-wide voice (none for null).
    OscillatorOffsets oscillatorOffsetsOf(const Vudarar::IVoice* layerVoice) const;

private:
    // The rows' texts.
    static std::string fadeinText(float value);
    static std::string levelText(float value);
    std::string polyphonyText(int index, float value);
    std::string exclusiveZoneText(int index, float value);

    void fileModule(VorPlugin* module);
    template <typename Rack>
    void destroyRack(Rack& rack, bool destroyModules);
    void initLevelRampAt(float sampleRate);
    void computeLevelTargets(float& left, float& right);
    void clearDeclickTail() { declickTail = DeclickTail {}; }
    void destroyGlobalOscParameters();
    void applyMeterSettings();
    // Parameter 6 announces its polyphony on the UI thread; the queued call finds the layer by serial.
    void postPolyphonyChanged();
    static void polyphonyChangedOnUiThread(void* layer, void* serial);
    void registerLiveLayer();
    void unregisterLiveLayer();
    // Writes a parameter without marking it for the audio thread (applySettings).
    void storeParameterQuietly(int index, float value);

    std::unique_ptr<LayerSettings> layerSettings;
    OscsStack oscs;
    EffectsStack allEffects;
    ModulatorsStack allModulators;
    EffectsStack preFaderEffects;
    EffectsStack postFaderEffects;
    EffectsStack voiceEffects;
    ModulatorsStack voiceModulators;
    ModulatorsStack layerModulators;
    ChildModulesOf<VorModulator> layerModulatorModules { layerModulators };
    VorMidiPlayersStack midiPlayers;

    std::atomic<VorModulator*> mainEnvelope { nullptr };
    // The processor and the layer-wide module are read by the audio thread under partReaders.
    std::atomic<VorLayerModulationProcessor*> processor { nullptr };
    std::atomic<LayerGlobalOscParameters*> globalOsc { nullptr };
    mutable std::atomic<std::uint64_t> partReaders { 0 };

    std::array<LevelRamp, 2> levelRamp {};
    // Audio thread: nothing went through the level and pan stage since the layer last fell silent.
    bool levelStageIdle = true;
    std::array<BendGlide, kMidiChannels> bendGlides {};
    // Shared: a widget still holding it after the layer is gone reads a harmless meter.
    const std::shared_ptr<Vudarar::VuMeterProvider> vuMeter = std::make_shared<Vudarar::VuMeterProvider>(kOutputChannels);
    DeclickTail declickTail;
    std::atomic<float> fixedCost { 0.0f };
    std::atomic<float> voiceCost { 0.0f };
    std::atomic<std::int32_t> heldNotes { 0 };
    std::atomic<float> glideOffset { 0.0f };
    std::atomic<bool> parametersChanged { false };
    std::atomic<bool> off { false };
    std::atomic<bool> active { false };
    // Audio thread: the layer sleeps (see isSleeping); any thread asks it to wake.
    bool asleep = false;
    std::atomic<bool> sleepWakeRequested { false };
    // Any thread: one of the layer's modules changed; its next tick is a full one.
    std::atomic<bool> tickRequested { true };
    std::string cloneSource;
    std::int64_t cloneIndex = 0;
    // Identifies this layer to the polyphony changes queued for the UI thread.
    std::uintptr_t liveSerial = 0;
    // Raised on the audio thread for the length of one allNotesOff.
    bool allNotesOffInProgress = false;
};

// The layer's settings, stored under "pluginSettings". UI thread, except the atomic fields:
// the audio thread reads them, and writes polyphony, legato and zone from the layer's parameters.
class VorLayer::LayerSettings : public VorPlugin::Settings {
public:
    static constexpr std::int64_t kDefaultPolyphony = 16;
    static constexpr std::int64_t kDefaultMaxExclusiveZones = 64;
    static constexpr std::int64_t kDefaultRange = 12;
    static constexpr float kDefaultDezipperMs = 10.0f;
    static constexpr float kDefaultFadeMs = 3.0f;
    static constexpr float kDefaultDbMin = -96.0f;
    static constexpr float kDefaultDbMax = 0.0f;
    static constexpr std::int64_t kNoAutoTriggerNote = -1;
    static constexpr std::int64_t kMinPolyphony = 1;
    static constexpr std::int64_t kMinExclusiveZones = 1;
    static constexpr std::size_t kNumKeys = 32;

    // `layer` gives the polyphony pool a load clamps to (null: the default pool).
    explicit LayerSettings(VorLayer* layer = nullptr);

    using Vudarar::Serializable::setState;
    // Writes the 32 keys: booleans, integers, and the six times and levels as numbers.
    void getState(picojson::value& value) override;
    // Defaults first, then each known key present; "fineTuneRange50" reads false when absent.
    // "polyphony" is clamped to 1 … pool size and "maxExclusiveZones" to at least 1. False,
    // nothing changed, for a value that is not an object.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    // 1 / time, 0 for a time of 0.
    static float inverseOf(float timeMs);

    bool useParametersForPolyAndTrueLegato = false;
    std::int64_t numClones = 0;
    std::atomic<std::int64_t> polyphony { kDefaultPolyphony };
    std::atomic<std::int64_t> polyphonyLinux { kDefaultPolyphony };
    bool monoBehavior = true;
    std::atomic<bool> trueLegato { false };
    bool portamentoRestoredVoices = false;
    bool portamentoIsLegato = false;
    std::atomic<std::int64_t> exclusiveZone { 0 };
    bool useParameterForExclusiveZone = false;
    std::int64_t maxExclusiveZones = kDefaultMaxExclusiveZones;
    std::int64_t globalPitchShiftRange = kDefaultRange;
    std::int64_t globalTransposeRange = kDefaultRange;
    bool fineTuneRange50 = true;
    bool quantizeGlobalPitch = false;
    bool quantizeGlobalTranspose = false;
    bool alwaysPlaying = false;
    bool dontMixIntoOutput = false;
    float levelDezipperTimeMs = kDefaultDezipperMs;
    float noEnvFadeoutTimeMs = kDefaultFadeMs;
    float noEnvFadeoutInverse = 1.0f / kDefaultFadeMs;
    float restoredVoiceFadeinTimeMs = kDefaultFadeMs;
    float restoredVoiceFadeinInverse = 1.0f / kDefaultFadeMs;
    float stealVoiceFadeOutTimeMs = kDefaultFadeMs;
    float stealVoiceFadeOutInverse = 1.0f / kDefaultFadeMs;
    bool stealRepeatedVoices = false;
    std::atomic<bool> fastVoiceStealing { false };
    bool dbMode = false;
    float dbMin = kDefaultDbMin;
    float dbMax = kDefaultDbMax;
    bool passMidiToGlobalEffects = false;
    bool passMidiToGlobalModulators = false;
    std::atomic<std::int64_t> autoTriggerNoteNum { kNoAutoTriggerNote };
    std::atomic<std::int64_t> autoTriggerNoteNumChannel { 0 };
    std::atomic<bool> autoTriggerNoteNumSkipMidiPlayers { false };

private:
    void recomputeInverses();

    VorLayer* const layer;
};

// The effective, possibly modulated, value of each layer parameter. Its links and values
// are moved on the audio thread; it never allocates there.
class VorLayer::VorLayerModulationProcessor : public Vudarar::ModulationTarget {
public:
    explicit VorLayerModulationProcessor(VorLayer* layer);

    // Stores the effective value, mirrors it into the layer's raw values and, for Bypass,
    // switches the layer's bypass when the state changes.
    void setModulationValue(int parameter, float value) override;
    // The layer's own value of the parameter (0 past the end).
    float getParameterValue(int parameter) override;
    bool isParameterBipolar(int parameter) override { return parameter == kPanParameter; }

private:
    VorLayer* const layer;
};
