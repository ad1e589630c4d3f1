#pragma once
// The root of one engine's module tree: the uid registry, the layer and module racks, seven
// parameters, settings, tuning and the pool of modulation links. Built, configured and
// rearranged on the UI thread; renders blocks, ticks and dispatches MIDI on the audio thread,
// taking no lock and allocating nothing there.

#include "dsp/base/math/DspMath.h"
#include "engine/content/ParameterTargets.h"
#include "engine/instrument/ModuleParameterTarget.h"
#include "engine/instrument/PluginsRegistryHolder.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/instrument/VorLayerBase.h"
#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/model/kinds/VorModulator.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/registry/SkippedModules.h"
#include "engine/model/registry/InternalPluginRack.h"
#include "engine/model/VorPluginInfo.h"
#include "engine/model/voices/MacroVoice.h"
#include "engine/model/registry/VorPluginRacks.h"
#include "engine/model/registry/VorPluginsContainer.h"
#include "engine/model/VorUtility.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/threading/LockFreePtrVectorPool.h"
#include "framework/threading/MainTimer.h"
#include "framework/threading/ReaderCount.h"
#include "framework/midi/MidiKeyboardState.h"
#include "framework/voices/ModulationLink.h"
#include "framework/events/PicoEvents.h"
#include "framework/voices/TuningScale.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PluginEvents;
class VorExpansion;
class VorProject;

namespace Vudarar {
class Configuration;
class VstPlugin;
} // namespace Vudarar

class VorInstrument : public PluginsRegistryHolder,
                      public Vudarar::InternalPlugin,
                      public VorPluginsContainer,
                      public IVorInstrument,
                      public picoevents::ScopedCallbacksHolder,
                      public ParameterTargetRegistry {
public:
    class LayerStack;

    // A one-pole smoothed gain: per sample current = target + (current − target) × coefficient
    // until the control tick finds it within `threshold` and snaps it. In single precision the
    // glide stops moving a few ulps short of the target; a tick that finds it stalled there snaps too.
    struct SmoothedGain {
        float coefficient = 0.0f;
        float current = 0.0f;
        float target = 0.0f;
        float threshold = 0.0f;
        bool settled = true;
        // The distance to the target when it was set or last checked.
        float lastDistance = 0.0f;

        // A new target for the span ahead (threshold and settled state follow).
        void setTarget(float value);
        // One sample of smoothing; answers the new current value.
        float advance() { return current = target + (current - target) * coefficient; }
        // The control tick's check: snaps to the target once close enough.
        void settle();
        // Straight to the target, settled.
        void jump();
    };

    // A linear fade: while `remaining` runs down, gain = end − remaining × step.
    struct LinearFade {
        float end = 1.0f;
        float step = 0.0f;
        float current = 1.0f;
        std::int32_t remaining = 0;
        std::int32_t length = 64;
        float inverseLength = 1.0f / 64.0f;

        float next();
    };

    // Scratch channels that remember how many of their first samples are known silent.
    class ScratchBuffers : public Vudarar::IBlockSizeBuffers {
    public:
        using Vudarar::IBlockSizeBuffers::IBlockSizeBuffers;
        // The channels now hold signal.
        void markHoldingSignal();
        // Every channel whose silent part is shorter than the block size is zeroed.
        void fillSilence();
    };

    using LinkPool = Vudarar::ModulationLinkPool;
    using EffectBusList = std::vector<VorEffect*>;
    // Builds a layer for the layer rack; null when none can be made.
    using LayerCreator = VorLayerBase* (*)(VorInstrument* instrument, const std::string& uid);

    // ---- Identity.
    static constexpr const char* kTag = "@VorInstrument";
    static constexpr const char* kDisplayName = ".VorInstrument";
    static constexpr std::uint64_t kRecordFlags = 0x1;
    static constexpr float kLoadWeight = 0.1f;
    static const VorPluginInfo kPluginInfo;

    // ---- Parameters.
    enum Parameter : int {
        kLevelParameter = 0,
        kPanParameter,
        kTransposeParameter,
        kUnusedParameter1,
        kUnusedParameter2,
        kUnusedParameter3,
        kWetParameter,
        kNumParameters
    };
    static constexpr const char* kLevelName = "Level";
    static constexpr const char* kPanName = "Pan";
    static constexpr const char* kTransposeName = "Transpose";
    static constexpr const char* kUnusedName = "Unused";
    static constexpr const char* kWetName = "Wet";
    static constexpr float kDefaultLevel = 0.5f;
    static constexpr float kDefaultPan = 0.5f;
    static constexpr float kDefaultTranspose = 0.5f;
    static constexpr float kDefaultWet = 1.0f;
    // Levels below this show as kSilentLevelText.
    static constexpr float kMinimumShownLevel = 0.001f;
    static constexpr const char* kSilentLevelText = "-oo";
    static constexpr float kDecibelsPerDecade = 20.0f;
    // Transpose in whole semitones, −kTransposeRange … +kTransposeRange.
    static constexpr int kTransposeRange = 12;
    static constexpr float kTransposeSteps = 24.0f;
    static constexpr float kRoundingOffset = 0.5f;
    static constexpr float kPanCentre = 0.5f;

    // ---- Output stage.
    // The gain smoothers are one-pole at 1 / kGainSmoothingSeconds (50 Hz).
    static constexpr float kGainSmoothingSeconds = 0.02f;
    // A glide snaps once closer than this share of the distance at the last span start …
    static constexpr float kSettleShare = 0.002f;
    // … but never closer than this.
    static constexpr float kMinimumSettleThreshold = 1e-6f;
    // A glide that no longer moves snaps only when it is this close (the stall lies near
    // ulp / (2 × (1 − coefficient)), 5e-6 at 48 kHz).
    static constexpr float kStallSnapDistance = 1e-3f;

    // ---- Preset-change silence and de-click.
    static constexpr float kDeclickDecay = 0.98f;
    // A tail whose square is below this is over.
    static constexpr float kDeclickSilence = 1e-8f;
    static constexpr float kSecondsPerMillisecond = 0.001f;

    // ---- Spans and scratch.
    static constexpr int kLayerScratchChannels = 2;
    static constexpr int kAuxScratchChannels = 4;
    // The longest span rendered at once without a control period; longer spans go in pieces.
    static constexpr int kUnclockedSpanLimit = 256;
    // Scheduled player events handled in one span at most; the rest wait for the next span.
    static constexpr int kMaxScheduledEventsPerSpan = 256;

    // ---- Description keys and defaults.
    static constexpr const char* kLinkPoolSizeKey = "modulationLinksPoolSize";
    static constexpr std::int64_t kDefaultLinkPoolSize = 512;
    static constexpr const char* kIsSynthKey = "isSynth";
    static constexpr const char* kDryWetIsMixLevelKey = "dryWetIsMixLevel";
    static constexpr const char* kCopyInputsKey = "copyInputsToOutputsBeforeProcessing";
    static constexpr const char* kExclusiveLayerSoloKey = "exclusiveLayerSolo";
    static constexpr const char* kDontProcessModsOnBypassedKey = "dontProcessModsOnBypassedLayers";
    static constexpr const char* kDontProcessModsOnIdleKey = "dontProcessModsOnIdleLayers";
    static constexpr const char* kDontRenderBypassedKey = "dontRenderBypassedLayers";
    static constexpr const char* kDontRenderIdleKey = "dontRenderIdleLayers";

    // ---- Configuration keys and defaults.
    static constexpr const char* kMasterFineTuneKey = "masterFineTune";
    static constexpr const char* kBendLockedKey = "bendLocked";
    static constexpr const char* kBendUpKey = "bendUp";
    static constexpr const char* kBendDownKey = "bendDown";
    static constexpr const char* kBendStepsKey = "bendSteps";
    static constexpr const char* kTuningLockedKey = "tuningLocked";
    static constexpr const char* kTuningScaleKey = "tuningScale";
    static constexpr const char* kTuningBaseNoteKey = "tuningBaseNote";
    static constexpr const char* kTuningBaseFrequencyKey = "tuningBaseFrequency";
    static constexpr std::int32_t kDefaultBendRange = 3;
    static constexpr std::int32_t kDefaultBendSteps = 64;

    // ---- MIDI.
    static constexpr unsigned char kStatusKindMask = 0xF0;
    static constexpr unsigned char kChannelMask = 0x0F;
    static constexpr unsigned char kDataMask = 0x7F;
    static constexpr unsigned char kNoteOffKind = 0x80;
    static constexpr unsigned char kNoteOnKind = 0x90;
    static constexpr unsigned char kControlChangeKind = 0xB0;
    static constexpr unsigned char kNoteOffVelocity = 127;

    // The registry's rule for a taken uid: one "_" more.
    static std::string appendUnderscore(const std::string& uid, const std::map<std::string, Vudarar::InternalPlugin*>&);
    // The creator the layer rack builds its layers with (null: no layers can be created).
    static void installLayerCreator(LayerCreator creator);
    static LayerCreator getLayerCreator();

    // UI thread. `events` is the engine's hub (owner of every module), `project` its content.
    VorInstrument(PluginEvents* events, VorProject* project, const std::string& uid);
    ~VorInstrument() override;

    // ---- Lifecycle (UI thread).
    void start() override;
    void stop() override;
    void suspend() override;
    void resume() override;
    // Audio thread, inside a block: the suspend and the resume above, admitted as a block is
    // (never while processing is suspended).
    bool resetInBlock(ResetStep between, void* context) override;
    void unregisterFromOwner() override;
    // A new rate reaches every registered module but the instrument; the stored rate nothing.
    void setSampleRate(float rate) override;
    void setBlockSize(std::int32_t size) override;
    // Destroys every module and layer (utilities, modulators, layers, effects, MIDI players)
    // with processing suspended and clears the solo state; `notify` announces the change.
    void clear(bool notify);
    // Whether the instrument plays its notes and fades out (false) or not.
    void makePrimary(bool primary);
    bool isPrimary() const { return primary.load(std::memory_order_relaxed); }

    // ---- Primary role (UI thread): the engine requests the primary instrument answers.
    static constexpr const char* kPanelWarningTitle = "Warning";
    static constexpr const char* kPanelWarningPrefix = "This preset requires an update to the ";
    static constexpr const char* kPanelWarningSuffix = " panel";
    // A panel warning is shown only when more than this has passed since the last one.
    static constexpr std::int64_t kPanelWarningIntervalMs = 2000;
    // Forgets the process-wide time of the last panel warning (the next request only arms it).
    static void resetPanelWarningClock();
    // Shows the panel warning when the interval has passed; answers whether it was shown.
    static bool warnPanelUpdate(const std::string& panel);

    // ---- Settings from the configuration (UI thread); each setter writes its key back.
    void loadSettings();
    void setMasterFineTune(float semitones);
    void setBendLocked(bool locked);
    void setBendUp(int semitones);
    void setBendDown(int semitones);
    void setBendSteps(int steps);
    void setTuningLocked(bool locked);
    // "" restores equal temperament; otherwise a Scala file path. False, nothing written or
    // announced, when the file cannot be read as a scale.
    bool setTuningScale(const std::string& path);
    void setTuningBaseNote(int note);
    void setTuningBaseFrequency(float hertz);

    // ---- Framework plug-in operations.
    std::uint32_t getControlPeriod() override;
    float getControlPeriodInverse() override;
    std::string getPath() override { return kTag; }
    std::string getPluginName(bool fullState) override { return kDisplayName; }
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefault(int index) override;
    bool isParameterBipolar(int index) override;
    // Audio thread, from the control tick.
    void applyParameter(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    bool isSilent() override;

    // ---- Blocks (audio thread).
    // The block entry: preset-change silence, de-click, suspension, then the block loop.
    // The outputs arrive cleared; missing inputs count as silence.
    void process(Vudarar::IMidiEventsSource& events, float** inputs, float** outputs, int numSamples) override;
    void processReplacing(Vudarar::IMidiEventsSource& events, float** inputs, float** outputs,
                          int numSamples) override;
    void renderSubBlock(float** inputs, float** outputs, int start, int length) override;
    void renderSubBlockReplacing(float** inputs, float** outputs, int start, int length) override {}
    void processControlRate() override;
    void playbackStarted() override;
    void playbackStopped() override;
    // Adds the running de-click tail into `length` samples of the outputs from `start`.
    void applyDeclickTail(float** outputs, int start, int length);

    // ---- MIDI (audio thread).
    // The note gate, the velocity-0 rewrite and the MIDI players, then dispatchMidiEvent.
    void processMidiEvent(const unsigned char* bytes) override;
    // Keyboard state and note counters, then the layers, insert effects and modulators.
    void dispatchMidiEvent(const unsigned char* bytes);
    void noteOn(int channel, int note, int velocity) override;
    void noteOff(int channel, int note, int velocity) override;
    void allNotesOff(int channel) override;
    // The keyboard state kept for the widgets, or null.
    virtual Vudarar::MidiKeyboardState* getKeyboardState() { return nullptr; }

    // ---- Suspension handshake (UI thread): after suspendProcessing no block is being
    // processed and none is until the matching resumeProcessing. Calls nest. A suspension holds
    // the module structure (below) first, so it waits for a host prepare that runs.
    void suspendProcessing() override;
    void resumeProcessing() override;
    // ---- The module structure: held by every suspension, every module added outside a load,
    // every state or preset load the engine runs, the latency refresh and each host prepare,
    // so that a rebuild and a prepare never overlap. Recursive on one thread; never the audio thread.
    void lockStructure() override { structureMutex.lock(); }
    void unlockStructure() override { structureMutex.unlock(); }
    bool tryLockStructure() override { return structureMutex.try_lock(); }

    // ---- Modules (UI thread).
    VorOsc* addOscillator(const std::string& tag, const std::string& uid) override { return nullptr; }
    VorEffect* addEffect(const std::string& tag, const std::string& uid) override;
    VorModulator* addModulator(const std::string& tag, const std::string& uid) override;
    VorMidiPlayer* addMidiPlayer(const std::string& tag, const std::string& uid) override;
    VorUtility* addUtility(const std::string& tag, const std::string& uid) override;
    Vudarar::InternalPlugin* getContainerPlugin() override { return this; }
    // Appends a new empty layer built by the layer creator; null without one.
    VorLayerBase* addLayer();
    // A copy of a layer or instrument-level module kind with a fresh uid and the source's
    // settings, unsealed; null for null, another kind or a tag that cannot be created.
    VorPlugin* duplicatePlugin(VorPlugin* source);
    // Stops every voice of every module and layer and releases every key.
    void stopAllVoices();
    // Announces instrumentUpdated on the UI thread (queued when `queued`).
    void notifyInstrumentUpdated(bool queued);

    // ---- What modules ask of their instrument.
    PluginEvents* getEngineEvents() override { return engineEvents; }
    IVorInstrument::UidRegistry* getUidRegistry() override { return &registry; }
    VorProject* getProject() override { return project; }
    // Both keep the engine parameters' cached targets whole: a module that joins (or takes a
    // uid a parameter names) is cached at once, outside a load (whose end resolves every one).
    void registerPlugin(VorPlugin* module) override;
    void unregisterPlugin(VorPlugin* module) override;
    void moduleUidChanged(VorPlugin* module) override;
    void notifyLayoutChanged() override { notifyInstrumentUpdated(false); }
    VorPlugin* duplicateModule(VorPlugin* module) override { return duplicatePlugin(module); }
    int incrementCopyCounter() override { return ++copyCounter; }
    const Vudarar::TuningScale* getTuningScale() override { return &tuningScale; }
    Vudarar::IBlockSizeBuffers* getScratchBuffers() override { return &auxScratch; }
    float** getCurrentOutputs() override { return currentOutputs; }
    int getStretchOffset() const override { return stretchOffset; }
    // A layer's Solo changed; off the UI thread the bookkeeping is handed to the UI thread.
    void setLayerSoloed(IVorLayer* layer, bool soloed) override;
    // Audio thread: the other layers of the layer's exclusive zone fade their sounding voices.
    void stopOtherLayersOfZone(IVorLayer* layer) override;

    // ---- The engine parameters' view of the modules.
    ParameterTargetModule* findModule(const std::string& uid) const override;

    // ---- Preset entry points (UI thread).
    // Loads "presets/<name>" of `expansion` (backslashes as slashes), or the quick slot `name`
    // of the configuration; 0 when nothing was loaded, else 1 when the state was taken, −1 when refused.
    int loadPreset(const std::string& name, VorExpansion* expansion, bool quickSlot);
    // Restores a state the host saved (the engine's chunk). A refused state changes nothing
    // and shows one alert that says why; answers whether it was taken.
    bool restoreHostState(const std::string& text);
    static constexpr const char* kHostStateRefusedTitle = "Saved state not restored";
    static constexpr const char* kHostStateRefusedPrefix = "The saved state was not restored: ";
    static constexpr const char* kHostStateRefusedSuffix = ". The instrument keeps its current settings.";
    // Why the last loadPreset did not take a state (one of the reasons below, for the user);
    // empty after a load that took it.
    const std::string& getPresetLoadError() const { return presetLoadError; }
    static constexpr const char* kPresetUnsafeNameError = "its name leads outside the presets folder";
    static constexpr const char* kPresetMissingError = "the file is missing or empty";
    static constexpr const char* kQuickSlotEmptyError = "the quick slot is empty";
    static constexpr const char* kStateUnreadableError = "it is neither JSON text nor readable compressed data";
    static constexpr const char* kStateNotJsonPrefix = "it is not valid JSON (";
    static constexpr const char* kStateNotJsonSuffix = ")";
    static constexpr const char* kStateNotAnObjectError = "it holds no state object";
    static constexpr const char* kStateOtherInstrumentError = "it is the state of another instrument";
    static constexpr const char* kStateReferenceError = "the preset it refers to could not be loaded";
    static constexpr const char* kStateWithoutUidError = "it names no instrument uid (its modules were loaded as they are)";
    // A parser's error text is kept to this many characters, unprintable ones replaced.
    static constexpr std::size_t kMaxErrorDetailLength = 80;
    static constexpr char kUnprintableReplacement = '?';
    // Asks for the description's "initialPreset", else the first expansion's first preset,
    // then announces the instrument.
    void loadInitialPreset();
    bool isLoadingInitialPreset() const { return loadingInitialPreset; }
    // A content path, optionally "<XXXX>:"-prefixed, of a preset; remembered when it loads.
    bool loadInternalPresetByPath(const std::string& path);
    // {"internalPresetPath": path} after a load through a reference, else the full state.
    void getStateAsPresetReference(picojson::value& object);
    // Applies the other instrument's module states to the modules of the same uids.
    bool copySettingsFrom(const std::vector<std::string>& uids, VorInstrument* other);
    // Removes / \ : * ? " < > in place.
    static void sanitizeFileName(std::string& text);
    // False for names with a ".." element, a leading "/" or a NUL.
    static bool isSafePresetName(const std::string& name);
    const std::string& getInternalPresetPath() const { return internalPresetPath; }
    const std::string& getCurrentPresetName() const { return currentPresetName; }
    void setCurrentPresetName(const std::string& name) { currentPresetName = name; }
    // Adds "params" (every engine parameter) and, when the description names panels,
    // "extraSettings" to `members`.
    void writeParameterFormTo(picojson::object& members) { writeParameterForm(members); }
    // Stores the program name under `name` and the state under name + ".state"; false
    // without a configuration.
    bool saveQuickSlot(const std::string& name);
    static constexpr const char* kQuickSlotCompressedMarker = "zlib64:";
    // The notification every layer gets right before the instrument's state is stored as a preset.
    static constexpr std::uint32_t kPresetSaveNotification = 2;
    static constexpr const char* kPresetsFolder = "presets/";
    static constexpr const char* kQuickSlotStateSuffix = ".state";
    static constexpr const char* kPresetExtension = ".mvcp";
    // "<" + four-character expansion id + ">:".
    static constexpr std::size_t kExpansionPrefixLength = 7;

    // ---- Whole state (UI thread): full form, see VorInstrumentState.cpp.
    using Vudarar::InternalPlugin::setState;
    void getState(picojson::value& object) override;
    bool setState(const picojson::value& state) override;
    // Keeps the parser's reason for the preset loader.
    void jonParseError(const std::string& message) override;
    // The description's "compatibleTemplateVersions" rule for a stored template version.
    virtual bool isTemplateVersionCompatible(const std::string& version);
    // Two passes of refreshParameterValues (false, then true) over the instrument's racks.
    void refreshAllModules();
    bool isPresetLoaded() const { return presetLoaded; }
    const std::vector<std::string>& getTags() const { return tags; }
    void setTags(const std::vector<std::string>& list) { tags = list; }
    const std::string& getComments() const { return comments; }
    const std::string& getTemplateVersion() const { return templateVersion; }
    const std::string& getSourceProject() const { return sourceProject; }
    const std::string& getStash() const { return stash; }
    void setStash(const std::string& text) { stash = text; }
    std::uint64_t getPresetChangeCount() const { return presetChangeCount.load(std::memory_order_acquire); }
    // A state load grows the link pool to (max polyphony + 4) × saved links, never past this.
    static constexpr std::size_t kMaxLinkPoolPreGrowth = 262144;
    // Description "patchFormatVersion" fallback, and the stored one when absent.
    static constexpr std::int64_t kDefaultPatchFormatVersion = 1;
    static constexpr std::int64_t kExtraLinkVoices = 4;
    static constexpr const char* kTemplateMismatchTitle = "Error";
    static constexpr const char* kTemplateMismatchMessage = "This preset is not compatible with this plugin version";

    // ---- Preset changes: every state or preset load raises the count (any thread).
    void notePresetChange() { presetChangeCount.fetch_add(1, std::memory_order_acq_rel); }
    // The next span starts with a control tick in which no layer is reduced to the idle tick.
    void requestFullTick() { forceFullTick.store(true, std::memory_order_release); }

    // UI thread: the delay, in the instrument's samples, of what it plays: the longest effect
    // chain of a layer that is not bypassed, then the instrument's own effect rack.
    std::int32_t getLatencySamples();

    // ---- Racks and state.
    LayerStack& getLayers() { return *layers; }
    EffectsStack& getEffects() { return effects; }
    ModulatorsStack& getModulators() { return modulators; }
    ChildModules* getInstrumentModulatorModules() override { return &modulatorModules; }
    VorMidiPlayersStack& getMidiPlayers() { return midiPlayers; }
    VorUtilitiesStack& getUtilities() { return utilities; }
    LinkPool& getLinkPool() { return linkPool; }
    // The pool modulator voices take runtime links from.
    Vudarar::ModulationLinkPool* getModulationLinkPool() override { return &linkPool; }
    // Saved links a state load asks room for (the load grows the pool by what is missing).
    void addModulationLinkRequests(std::uint64_t count) override { linkRequests += count; }
    std::uint64_t getModulationLinkRequests() const { return linkRequests; }
    // UI thread: grows the link pool by `count` links with processing suspended.
    void growLinkPool(std::size_t count);
    Vudarar::TuningScale& getTuning() { return tuningScale; }

    VorLayerBase* getSoloLayer() const { return soloLayer.load(std::memory_order_acquire); }
    std::uint32_t getSoloCount() const { return soloCount.load(std::memory_order_relaxed); }
    bool isExclusiveLayerSolo() const { return exclusiveLayerSolo; }
    std::uint32_t getHeldNotes() const override { return heldNotes.load(std::memory_order_relaxed); }
    bool isSuspendedForReset() const override { return suspendedForReset; }
    std::uint32_t getNotesStarted() const { return notesStarted.load(std::memory_order_relaxed); }
    void resetNoteCounters();
    bool isSynthInstrument() const { return isSynth; }
    bool isLoadingState() const override { return loadingState; }
    // Collects what a load left out; outside a load shows it at once (one alert per call).
    void reportSkippedModules(const std::vector<SkippedModule>& skipped) override;
    bool isRenderingOffline() const override;
    void setLoadingState(bool loading) { loadingState = loading; }
    std::uint64_t getSuspendCount() const { return suspendCount.load(std::memory_order_acquire); }

    // Counts a caller outside the block that reaches the modules' lists (host automation on the
    // audio thread) as a reader of the processing state for its scope. It may touch them only
    // while admitted: never while processing is suspended. Any thread; never waits.
    class ProcessingReader {
    public:
        explicit ProcessingReader(VorInstrument& instrument);
        bool admitted() const { return open; }

    private:
        ReaderScope scope;
        bool open;
    };
    // A copy of the effect-bus list (UI thread).
    EffectBusList getEffectBuses() const;

    float getMasterFineTune() const override { return masterFineTune.load(std::memory_order_relaxed); }
    float getTransposeSemitones() const override { return transposeSemitones.load(std::memory_order_relaxed); }
    bool isBendLocked() const { return bendLocked; }
    std::int32_t getBendUp() const override { return bendUp.load(std::memory_order_relaxed); }
    std::int32_t getBendDown() const override { return bendDown.load(std::memory_order_relaxed); }
    std::int32_t getBendSteps() const { return bendSteps.load(std::memory_order_relaxed); }
    float getBendStepsInverse() const { return bendStepsInverse.load(std::memory_order_relaxed); }
    bool isTuningLocked() const { return tuningLocked; }
    float getLevelGain() const { return levelGain; }
    float getPanLeftGain() const { return panLeftGain; }
    float getPanRightGain() const { return panRightGain; }
    VorExpansion* getCurrentPresetExpansion() const override { return currentPresetExpansion; }

protected:
    // ---- The parameters' rows (names, defaults and texts come from them).
    using ParameterTable = VorParameterTableOf<VorInstrument>;
    static const ParameterTable& parameterTable();
    std::string levelText(int index, float value);
    // "Unused" in a synth, else the row's name.
    std::string wetName(int index);
    static std::string transposeText(float value);

    // ---- Audio-thread stages.
    void renderSpan(float** inputs, float** outputs, int start, int length);
    // Audio thread: tells every effect bus where the instrument rack's sends start (0 elsewhere).
    void setBusSendOrigins(int start);
    void renderLayers(float** inputs, float** outputs, int start, int length);
    // Answers whether a layer was rendered.
    bool renderLayerSet(float** inputs, float** outputs, int start, int length);
    bool renderOneLayer(VorLayerBase* layer, float** inputs, float** outputs, int start, int length);
    void renderOutputStage(float** inputs, float** outputs, int start, int length);
    void tickLayers();
    void reportToHost();
    void startDeclickOnPresetChange();
    // A block of no samples: the parameters set since the last tick reach the instrument and its layers.
    void applyFlushedParameters();
    void applyDeclick(float** outputs, int start, int length);
    bool layerReceivesEvent(VorLayerBase* layer, const unsigned char* bytes, bool endsNotes) const;
    static bool endsNotes(const unsigned char* bytes);

    // A removal request: the module is detached, announced, then destroyed (processing suspended).
    void removePluginRequestedByUid(const std::string& uid);
    // Takes the layer or instrument-level module with this uid out of its rack (not destroyed).
    void removePluginByUid(const std::string& uid);

    // Subscribes the primary instrument's handlers to the engine's requests, in order.
    void subscribePrimaryHandlers();
    // UI thread, outside a load: the engine parameters look up the targets they have not cached.
    void resolveMissingParameterTargets();

    // True while a referenced preset loads: a reference inside it is refused.
    bool loadingReference = false;
    // True while loadPreset runs: the preset's loader reports a refusal, not setState.
    bool loadingPresetFile = false;
    // True while restoreHostState runs: it reports a refusal, not setState.
    bool restoringHostState = false;
    // Why the last whole-state load was refused; set by setState and the parse-error report.
    std::string stateRefusal;
    std::string presetLoadError;

    // ---- State helpers.
    bool applyState(const picojson::value& state);
    void applyPitchBend(const picojson::object& members);
    void applyPatchFormatUpgrade(const picojson::object& members);
    void preGrowLinkPool();
    void writeState(picojson::value& object);
    // "params" (every engine parameter) and, when the description names panels, "extraSettings".
    void writeParameterForm(picojson::object& members);
    // The parameter form: engine parameters and module settings, the modules left in place.
    // Runs with processing suspended.
    void applyPresetParameters(const picojson::value& state);
    // UI thread only: runs the queued UI callbacks and runnables now.
    void flushUiWork(bool callbacksToo);

    // ---- UI-thread helpers.
    // Adds a module to one of the instrument's racks and attaches it at the global level
    // (`notifyHook`: its voices announce the restart); null when the rack made none.
    template <typename Rack>
    auto addInstrumentModule(Rack& rack, const std::string& tag, const std::string& uid, bool notifyHook)
        -> decltype(rack.addPlugin(tag, uid));
    template <typename Rack>
    void destroyAll(Rack& rack);
    void updateSoloState(VorLayerBase* layer, bool soloed);
    bool pollRefresh(void*& userData);
    void resetSmoothers();
    Vudarar::Configuration* getConfiguration() const;
    Vudarar::VstPlugin* getHostPlugin() const;
    bool containsLayer(const VorLayerBase* layer) const;
    static void soloOnUiThread(void* instrument, void* layer);
    // Keeps the set of live instruments that queued solo changes check.
    void registerLiveInstrument(bool alive);
    static void unsoloOnUiThread(void* instrument, void* layer);

    PluginEvents* const engineEvents;
    VorProject* const project;

    // ---- Effect buses and the suspension handshake.
    std::atomic<EffectBusList*> effectBuses;
    mutable std::atomic<std::uint64_t> effectBusesReaders { 0 };
    std::atomic<std::uint64_t> blocksInProcess { 0 };
    std::atomic<std::uint64_t> suspendCount { 0 };
    // Inside resetInBlock, around its suspend (the thread carrying out the reset only).
    bool suspendedForReset = false;
    std::recursive_mutex structureMutex;

    // ---- Preset-change silence.
    std::atomic<std::uint64_t> presetChangeCount { 0 };
    std::uint64_t handledPresetChangeCount = 0;
    std::int64_t silentSamplesLeft = 0;

    std::string currentPresetName;
    VorExpansion* currentPresetExpansion = nullptr;
    std::string sourceProject;
    bool dontProcessModsOnBypassedLayers = false;
    bool dontProcessModsOnIdleLayers = false;
    bool dontRenderBypassedLayers = true;
    bool dontRenderIdleLayers = true;

    // ---- Racks (the layer rack is built first and destroyed last).
    std::unique_ptr<LayerStack> layers;
    EffectsStack effects;
    ModulatorsStack modulators;
    ChildModulesOf<VorModulator> modulatorModules { modulators };
    VorMidiPlayersStack midiPlayers;
    VorUtilitiesStack utilities;

    float** currentOutputs = nullptr;
    int stretchOffset = 0; // audio thread
    ScratchBuffers layerScratch;
    ScratchBuffers auxScratch;
    // The longest span rendered at once (the scratch buffers' size); 0 until start.
    int spanLimit = 0;

    // ---- Solo.
    std::atomic<VorLayerBase*> soloLayer { nullptr };
    mutable std::atomic<std::uint64_t> soloLayerReaders { 0 };
    bool exclusiveLayerSolo = true;
    std::atomic<std::uint32_t> soloCount { 0 };

    bool presetLoaded = false;
    float lastSampleRate = 0.0f;
    std::atomic<std::int32_t> bendUp { kDefaultBendRange };
    std::atomic<std::int32_t> bendDown { kDefaultBendRange };
    bool bendLocked = false;
    std::atomic<std::int32_t> bendSteps { kDefaultBendSteps };
    std::atomic<float> bendStepsInverse { 1.0f / kDefaultBendSteps };

    // ---- Output stage (audio thread once started).
    float levelGain = 1.0f;
    float panLeftGain = 1.0f;
    float panRightGain = 1.0f;
    LinearFade primaryFade;
    std::atomic<float> transposeSemitones { 0.0f };
    std::atomic<float> masterFineTune { 0.0f };
    std::atomic<bool> primary { false };
    std::atomic<bool> noLayerTicked { false };
    std::atomic<bool> keepAliveLayerTicked { false };
    std::atomic<std::uint32_t> heldNotes { 0 };
    std::atomic<std::uint32_t> notesStarted { 0 };
    std::vector<std::string> tags;
    std::string comments;
    std::string stash;
    std::string templateVersion;
    std::string internalPresetPath;
    // The output stage's input was silent over the whole previous span.
    bool previousSpanSilent = true;
    SmoothedGain leftGain;
    SmoothedGain rightGain;
    bool isSynth = true;
    SmoothedGain wetGain;
    bool dryWetIsMixLevel = false;
    bool copyInputsToOutputsBeforeProcessing = false;
    float declickTail[2] = { 0.0f, 0.0f };
    float lastOutput[2] = { 0.0f, 0.0f };

    Vudarar::TuningScale tuningScale;
    bool tuningLocked = false;
    bool loadingInitialPreset = false;
    std::uint64_t linkRequests = 0;
    LinkPool linkPool;
    float globalLoad = 0.0f;
    std::atomic<bool> forceFullTick { false };
    bool loadingState = false;
    // What the loads in progress left out, shown in one alert when the outermost ends.
    class SkippedModulesScope;
    SkippedModules skippedModules;
    int skippedModulesDepth = 0;

    // ---- UI-side bookkeeping.
    int copyCounter = 0;
    // Set by applyParameter on the audio thread; the UI timer runs the refresh.
    std::atomic<bool> refreshWanted { false };
    Vudarar::MainTimer::CallID refreshPollCall;
    std::map<const Vudarar::InternalPlugin*, std::unique_ptr<ModuleParameterTarget>> parameterTargets;
};

// The instrument's layers. Changed on the UI thread; walked by the audio thread.
class VorInstrument::LayerStack : public Vudarar::InternalPluginRack<VorLayerBase> {
public:
    explicit LayerStack(VorInstrument* instrument);

    // The tag is ignored: a started layer attached to the instrument, or null.
    VorLayerBase* createPlugin(const std::string& tag, const std::string& uid) override;

private:
    VorInstrument* const owner;
};
