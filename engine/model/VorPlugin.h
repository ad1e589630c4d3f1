#pragma once
// Base of every engine module: the three base parameters, bypass, parameter changes
// carried to the control tick, processing levels, the module's voice manager and its
// custom feedback module. Set up on the UI thread; ticked and rendered on the audio thread.

#include "engine/model/IVorInstrument.h"
#include "engine/model/VorParameterTable.h"
#include "engine/model/VorPluginInfo.h"
#include "engine/model/registry/VorPluginsContainer.h"
#include "framework/events/AsyncRunnableQueue.h"
#include "framework/voices/IVoice.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/voices/ModulationLink.h"
#include "framework/events/PicoEvents.h"
#include "framework/state/Serializable.h"
#include "framework/voices/VoiceManager.h"
#include "framework/voices/VoiceOwner.h"

#include <picojson.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IVorLayer;
class PluginEvents;
class TempoSyncDivisionsManager;
class VorProject;
struct VoiceGroup;

namespace Vudarar {
class MainTimer;
class TuningScale;
} // namespace Vudarar

class VorPlugin : public Vudarar::InternalPlugin,
                  public Vudarar::VoiceOwner,
                  public VorPluginsContainer,
                  public Collapsible,
                  public picoevents::ScopedCallbacksHolder {
public:
    class Settings;
    class VorVoice;
    class VorBypassModulationProcessor;

    // ---- Base parameters, in front of every kind's own.
    static constexpr int kBypassParameter = 0;
    static constexpr int kTempoSyncParameter = 1;
    static constexpr int kContextualParameter = 2;
    static constexpr int kNumBaseParameters = 3;
    // Bypass: at most this bypasses; Tempo sync: above this is on.
    static constexpr float kSwitchThreshold = 0.5f;
    static constexpr float kActiveValue = 1.0f;
    static constexpr float kBypassedValue = 0.0f;
    // A module parameter holding exactly this is not sent to starting voices.
    static constexpr float kUnsetVoiceValue = -1.0f;
    // Bypass, Tempo sync and Contextual, in front of every base's and kind's rows.
    static const VorParameterRow kBaseRows[kNumBaseParameters];

    // ---- Processing levels: one voice per layer voice, or one global voice.
    static constexpr int kPerVoiceLevel = 0;
    static constexpr int kGlobalLevel = 1;
    static constexpr int kSecondGlobalLevel = 2;
    static constexpr std::uint8_t kUnassignedLevel = 255;
    static constexpr std::uint8_t kGlobalVoiceVelocity = 127;
    static constexpr std::uint8_t kGlobalVoiceChannel = 0;

    // ---- Host values used without a project.
    static constexpr std::uint32_t kDefaultControlPeriod = 128;
    static constexpr float kDefaultControlPeriodInverse = 1.0f / 128.0f;

    // An instance name starting with this becomes the owner's uid plus the rest.
    static constexpr const char* kOwnerUidMarker = "[$]";
    static constexpr std::int32_t kNoPresetParameters = -1;

    // ---- Stored-state keys added to the framework's.
    static constexpr const char* kPanelVersionKey = "panelVersion";
    static constexpr const char* kCurrentPresetParametersKey = "currentPresetParameters";
    static constexpr const char* kPluginSettingsKey = "pluginSettings";
    static constexpr const char* kCustomFeedbackPluginKey = "customFeedbackPlugin";
    static constexpr const char* kStashKey = "stash";
    static constexpr const char* kScriptKey = "js";
    static constexpr const char* kSealedKey = "isSealed";
    static constexpr const char* kProcessingLevelKey = "processingLevel";
    static constexpr const char* kTimeDivisionsKey = "timeDivManager";
    static constexpr const char* kBaseParameterCountKey = "ncpp";
    static constexpr const char* kPathKey = "path";
    static constexpr const char* kUidKey = "uid";
    static constexpr const char* kSelfKey = "self";
    static constexpr const char* kMainEnvelopeKey = "mainEnv";
    static constexpr const char* kParametersKey = "parameters";
    // Copies rename uids with this prefix around the copy counter.
    static constexpr const char* kCopyPrefixFormat = "_{}_";
    static constexpr char kCopyPrefixDelimiter = '_';

    // Called with a module that stops or goes away, so the engine's script context
    // can invalidate the module's script object. Only the address may be used.
    using ScriptObjectHook = void (*)(VorPlugin* module);
    static void installScriptObjectHook(ScriptObjectHook hook); // null removes it

    // UI thread. The framework base gets the instrument's hub and uid registry; an
    // empty uid is replaced by a generated one, a taken one renamed by the registry.
    VorPlugin(IVorInstrument* instrument, const std::string& uid);
    ~VorPlugin() override;

    // ---- Framework plug-in operations.
    // Leaves the instrument; destroys the custom feedback module and announces it removed.
    void unregisterFromOwner() override;
    // Takes the MIDI and transport flags; subscribes the editor tick for flag 0x800.
    void start() override;
    // Drops subscriptions, releases the script object, deletes the voice manager.
    void stop() override;
    void suspend() override;
    void resume() override;
    // Clear every voice when the module's clear-on-transport query says so.
    void playbackStarted() override;
    void playbackStopped() override;
    void setSampleRate(float rate) override;
    void setBlockSize(std::int32_t size) override;
    std::uint32_t getControlPeriod() override;
    float getControlPeriodInverse() override;
    std::string getPath() override;
    std::string getPluginName(bool fullState) override;

    int getNumParameters() override { return kNumBaseParameters; }
    void resizeParameters(int count) override;
    std::string getParameterName(int index) override;
    float getParameterDefault(int index) override;
    int getParameterNumSteps(int index) override;
    std::pair<float, float> getParameterRange(int index) override;
    float normalizeParameterValue(int index, float value) override;
    // 0 steps: continuous (0); 1 step: two-state (2); more: stepped (1).
    int getParameterType(int index) override;
    // Any thread: stores, marks dirty for the control tick, keeps the raw value
    // for scripts and tells the owner layer.
    void setParameter(int index, float value) override;
    // Audio thread: the two mask words, then parameters from index 128 up.
    void flushDirtyParameters() override;
    // Bypass is quantised to 0 or 1 and switched at once on the calling thread.
    void filterParameterValue(int index, float& value) override;
    // Audio thread: hands a changed value to the voices that do not hold it already.
    void applyParameter(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    // The kind's own parameters after its base's; the answers above come from its rows
    // (none in the base), then from the base's rows.
    virtual const VorParameterTable& getParameterTable();
    // The rows of the base a kind continues, from parameter 0: the module base's three here,
    // each intermediate base's joined after its own base's. A kind's own row of an index wins.
    virtual const VorParameterTable& getBaseParameterTable();
    // The framework's text (a percentage): what a row shows without a rule of its own, and
    // what a row's function falls back to.
    std::string plainParameterDisplay(int index, float value)
    {
        return Vudarar::InternalPlugin::getParameterDisplay(index, value);
    }

    using Serializable::setState;
    void getState(picojson::value& object) override;
    bool setState(const picojson::value& value) override;
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    void getProgramState(picojson::value& object, bool forState) override;
    void setParametersFromJson(const picojson::value& values, const picojson::value& state) override;

    void renderSubBlockReplacing(float** inputs, float** outputs, int start, int length) override;
    void renderSubBlock(float** inputs, float** outputs, int start, int length) override;
    // Audio thread: tempo for synced voices, the parameter flush, voice updates,
    // bypass modulation, then the custom feedback module's tick.
    void processControlRate() override;

    // MIDI reaches the voice manager.
    void noteOn(int channel, int note, int velocity) override;
    void noteOff(int channel, int note, int velocity) override;
    void allNotesOff(int channel) override;
    void pitchBend(int channel, float value) override;
    void sustain(int channel, bool down) override { setSustain(channel, down); }

    Vudarar::InternalPlugin* getContainerPlugin() override { return this; }

    // ---- Voices (the voice manager is read only under its reader count).
    virtual void setBypassed(bool bypassed);
    virtual void updateVoicesBypass();
    // UI thread: builds a new manager, publishes it, and deletes the old one once
    // no reader holds it (under the instrument's suspension inside a layer or a feedback pair).
    virtual void recreateVoiceManager();
    virtual Vudarar::IVoice* startVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel,
                                        Vudarar::IVoice* listener);
    virtual void stopVoiceOf(Vudarar::IVoice* voice);
    virtual void setSustain(int channel, bool on);
    virtual void stopAllVoices(bool immediately);
    // Each kind builds its VoiceManager<Voice> for getNumOutputs() channels with
    // getVoicePoolSize() voices.
    virtual std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() = 0;
    // Whether this kind's voices touch nothing another voice reads or writes while they
    // render, so a layer may render the voices of its notes stage by stage. Kinds opt in.
    virtual bool rendersVoicesApart() { return false; }
    // Renders every voice of `group` (this module's, rendered apart) over start … start +
    // length of its buffers exactly as its own render would; false, with nothing rendered,
    // for a kind (or a group) rendered voice by voice. Audio thread.
    virtual bool renderVoiceGroup(VoiceGroup& group, int start, int length) { return false; }

    // ---- Owners (UI thread).
    virtual void setOwnerLayer(IVorLayer* layer);
    virtual void setOwnerInstrument(IVorInstrument* instrument);

    // ---- Levels and load.
    virtual bool canSetProcessingLevel(int level);
    virtual bool isProcessedWhileBypassed();
    // Audio thread: whether the module's output holds still while its layer has no notes and
    // none of its parameters change (a layer holding only such modules may sleep).
    virtual bool restsWithoutNotes() { return false; }
    virtual float getGlobalLoad();
    virtual float getLoadEstimate();
    virtual float getTotalLoad();
    virtual bool canHaveFeedbackPlugin();
    // Asks the owner to copy this module; the copy or null.
    virtual VorPlugin* duplicate();
    virtual VorPlugin* duplicateChild(VorPlugin* child) { return nullptr; }
    virtual void assignProcessingLevel(int level);
    // UI thread, under the instrument's suspension: a new voice manager, the feedback
    // module's restart, the global voice when asked, then voicesRestarted when asked.
    virtual void restartVoices(bool notifyHook, bool startGlobal);
    virtual void voicesRestarted() {}
    virtual int getDefaultProcessingLevel();
    virtual bool shouldClearOnTransportStart() { return false; }
    virtual bool shouldClearOnTransportStop() { return false; }
    virtual void tempoSyncChanged() {}
    virtual void setSealed(bool sealed);
    // A feedback effect of `tag` for this module; null when refused.
    virtual VorPlugin* createCustomFeedbackPlugin(const std::string& tag);
    VorPlugin* asPlugin() { return this; }
    // UI thread, every editor tick, for kinds with flag 0x800.
    virtual void onHostEvent() {}
    virtual void startGlobalVoice();
    // The module-level target of links to `parameter` (Bypass only), else null.
    virtual Vudarar::ModulationTarget* getVoiceTarget(int parameter);
    // Audio thread: every active voice processes the span while bypassed.
    virtual void forwardToVoices(float** inputs, int start, int length);
    virtual std::string getPanelPresetsSubfolder() { return std::string(); }
    virtual void panelPresetsSubfolderApplied(const std::string& subfolder) {}
    virtual const VorPluginInfo* getPluginInfo() = 0;

    // ---- Built-in parameter presets of a kind (none in the base).
    virtual int getNumPresetParameters() { return 0; }
    virtual std::string getPresetParametersName(int index) { return std::string(); }
    virtual std::string getPresetParametersJson(int index) { return std::string(); }
    virtual void setPresetParameters(int index);
    // Runs after a panel preset or built-in parameter preset was applied.
    virtual void programApplied() {}

    virtual void refreshParameterValues(bool keepVoices);
    virtual void customFeedbackPluginRemoved(VorPlugin* plugin);
    virtual bool isOwnerLayerCloned();
    virtual void refreshVoicesAfterLoad();
    // Repair of parameter lists written with fewer base parameters ("ncpp").
    virtual void patchParameterValues(picojson::value& values, const picojson::value& state);
    virtual bool needsParameterPatch(const picojson::value& state);
    // Scripts: an allowed, different level restarts the voices and announces the layout.
    virtual void setProcessingLevel(int level);
    // Takes this module (and what it carries) out of the uid registry, so that a
    // reload can register new modules under the same uids.
    virtual void releaseUids();
    // Enters this module (and what it carries) in the registry again under its uid.
    virtual void reclaimUids();

    // ---- Values for scripts and the modulation matrix.
    // Bypass answers 1 (active) or 0 (bypassed); others the raw or modulated value, 0 past the end.
    float getModulatedParameter(int index) const;
    float getModulatedParameterValue(int index) const { return getModulatedParameter(index); }
    void setModulatedValue(int index, float value);

    // ---- Owner links and services.
    IVorLayer* getOwnerLayer() const { return ownerLayer; }
    IVorInstrument* getOwnerInstrument() const { return ownerInstrument; }
    VorProject* getProject() const { return project; }
    PluginEvents* getEngineEvents() const { return events; }
    Vudarar::IBlockSizeBuffers* getOwnerScratchBuffers() const;
    float** getOwnerOutputs() const;
    // The engine's main timer and UI-thread runnable queue; null without a host.
    Vudarar::MainTimer* getHostMainTimer() const;
    Vudarar::HostRunnableQueue* getHostRunnableQueue() const;

    // ---- Voice counts from the project (defaults without one).
    std::int64_t getMaxVoices() const;
    std::int64_t getMaxPolyphony() const;
    std::int64_t getMaxLinuxPolyphony() const;
    // The pool a kind's createVoiceManager builds: getMaxVoices() at level 0, else 1.
    std::size_t getVoicePoolSize() const;
    // UI thread: every pooled voice hears settingsChanged under the instrument's suspension.
    void notifyVoicesSettingsChanged();
    // 0: every voice stops at its next render; otherwise voices not fading fade over `length` steps.
    void fadeOutAllVoices(int length);
    // Renders the voices over the span (overwriting or adding); false without voices.
    bool renderVoices(float** inputs, float** outputs, int start, int length, bool replacing);

    // ---- Custom feedback module (UI thread).
    void setCustomFeedbackPlugin(VorPlugin* plugin);
    void relinkFeedbackVoices(VorPlugin* plugin);
    VorPlugin* getCustomFeedbackPlugin() const { return customFeedbackPlugin.load(std::memory_order_acquire); }
    VorPlugin* getFeedbackOwner() const { return feedbackOwner; }
    // UI thread: a container makes itself the parent of a child module (copies and
    // restarts then go through it); null when the child leaves.
    void setParentModule(VorPlugin* parent) { feedbackOwner = parent; }

    // ---- Uids and names (UI thread).
    // Refuses the current uid and one another module holds; otherwise announces
    // pluginRenamed (old, new) and moves the registry entry.
    bool setUid(const std::string& newUid);
    // Moves the registry entry to `name` without announcing it; answers the uid taken.
    const std::string& moveToUid(const std::string& name);
    void setInstanceName(const std::string& name) { instanceName = name; }
    // Renames the uids of a state taken from this module's source before it is
    // applied to this copy; an empty prefix takes the instrument's next copy counter.
    void updateUids(picojson::value& state, std::string prefix);

    // Restarts the voices of the top module of the feedback chain under suspension.
    void restartFromRoot();
    // Schedules the throttled refresh on the UI thread (at once when called there);
    // a request still queued when the module goes away does nothing.
    void requestRefreshOnUiThread();

    // ---- Flags and state.
    bool isBypassed() const { return bypassed.load(std::memory_order_relaxed); }
    bool isTempoSync() const { return tempoSync.load(std::memory_order_relaxed); }
    int getProcessingLevel() const { return processingLevel.load(std::memory_order_relaxed); }
    bool isSealed() const { return sealed; }
    bool isLoadingState() const { return loadingState; }
    bool receivesMidiEvents() const { return receivesMidi; }
    bool isTransportAware() const { return transportAware; }
    Settings* getSettings() const { return settings; }
    const std::string& getStash() const { return stash; }
    void setStash(const std::string& text) { stash = text; }
    std::int32_t getCurrentPresetParameters() const { return currentPresetParameters; }
    // The module's own division table, or null when the project's is used. The
    // audio thread reads it under the voice-manager reader count.
    TempoSyncDivisionsManager* getOwnTempoDivisions() const { return timeDivManager.load(std::memory_order_acquire); }
    // UI thread: publishes a table (null: the project's), deleting the old one once unread.
    void setOwnTempoDivisions(std::unique_ptr<TempoSyncDivisionsManager> table);

    // Walks under the reader count: the active voices, or every voice of the pool.
    template <typename Function>
    void forEachActiveVoice(Function&& function);
    template <typename Function>
    void forEachVoice(Function&& function);

protected:
    // The new uid's identity published, then the owner instrument told.
    void uidChanged() override;

    // The voice manager most kinds build: `Voice` for getNumOutputs() channels with getVoicePoolSize() voices.
    template <typename Voice>
    std::unique_ptr<Vudarar::IVoiceManager> makeVoiceManager()
    {
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    // The built-in record of `Module::kTag`, looked up once (an empty record for an unknown tag).
    template <typename Module>
    static const VorPluginInfo* builtInRecord()
    {
        static const VorPluginInfo* const record = builtInRecordOrEmpty(Module::kTag);
        return record;
    }
    static const VorPluginInfo* builtInRecordOrEmpty(const char* tag);

    // For kinds: the module's voice as the most recently started one (or none active).
    bool isNewestVoice(const Vudarar::IVoice* voice, const Vudarar::IVoiceManager* manager) const;

    Settings* settings = nullptr;
    bool loadingState = false;
    bool receivesMidi = false;
    bool transportAware = false;
    std::atomic<std::uint8_t> processingLevel { kUnassignedLevel };
    std::atomic<bool> tempoSync { false };
    std::atomic<bool> bypassed { false };
    bool sealed = false;
    VorPlugin* feedbackOwner = nullptr;
    IVorLayer* ownerLayer = nullptr;
    IVorInstrument* ownerInstrument = nullptr;
    VorProject* project = nullptr;
    PluginEvents* events = nullptr;
    std::unique_ptr<VorBypassModulationProcessor> bypassModulation;
    std::int32_t currentPresetParameters = kNoPresetParameters;
    std::atomic<VorPlugin*> customFeedbackPlugin { nullptr };
    std::atomic<TempoSyncDivisionsManager*> timeDivManager { nullptr };
    std::string stash;

private:
    struct ParameterMirror;
    class LifeToken;

    // Restores loadingState on every exit.
    class LoadingScope;

    void replaceVoiceManagerWith(std::unique_ptr<Vudarar::IVoiceManager> next);
    bool needsSuspensionForVoiceChanges() const;
    void relinkActiveFeedbackVoices();
    void publishParameterMirror(std::size_t count);
    void applyWideDirtyParameters();
    void noteVoiceStarted(const Vudarar::IVoice* voice);
    void noteVoiceReleased(const Vudarar::IVoice* voice);
    void applySettingsFromState(const picojson::value& state);
    void applyFeedbackPluginFromState(const picojson::value& state);
    void clearVoicesOnTransport();
    bool isHostPlaying() const;

    // Raw (and voice-modulated) values and dirty bits of parameters from 128 up,
    // published whole; read under the voice-manager reader count.
    std::atomic<ParameterMirror*> parameterMirror { nullptr };
    // Start stamp of the most recently started active voice; 0 for none.
    std::atomic<std::uint32_t> newestVoiceStamp { 0 };
    std::shared_ptr<LifeToken> lifeToken;

    // The kind's own row of `index`, else its base's, else null.
    const VorParameterRow* findParameterRow(int index);
    static std::string bypassText(float value);
    static std::string tempoSyncText(float value);
};

inline constexpr VorParameterRow VorPlugin::kBaseRows[VorPlugin::kNumBaseParameters] = {
    row("Bypass").byDefault(VorPlugin::kActiveValue).steps(1).shownAs(&VorPlugin::bypassText),
    row("Tempo sync").steps(1).shownAs(&VorPlugin::tempoSyncText),
    row("Contextual"),
};

// The settings object of a kind, stored under "pluginSettings".
class VorPlugin::Settings : public Vudarar::Serializable {
public:
    // Every setting back to its default (a program state without settings).
    virtual void resetToDefaults() = 0;
};

// The target of modulation links to a module's Bypass: switches the module's bypass
// when the modulated value crosses 0.5. Audio thread (its links are ticked there).
class VorPlugin::VorBypassModulationProcessor : public Vudarar::ModulationTarget {
public:
    explicit VorBypassModulationProcessor(VorPlugin* module);
    void setModulationValue(int parameter, float value) override;
    float getParameterValue(int parameter) override;
    bool isParameterBipolar(int parameter) override;

private:
    VorPlugin* module;
};

// Base of every module voice: its copy of the module's parameter values, modulation,
// and the voice of the module's custom feedback module started for the same note.
// Built with its module on the UI thread; started, ticked and rendered on the audio thread.
class VorPlugin::VorVoice : public Vudarar::IVoiceWithFadeout, public Vudarar::ModulationTarget {
public:
    // `owner` is the module (every VorPlugin is the voice owner of its manager).
    explicit VorVoice(Vudarar::VoiceOwner* owner);
    ~VorVoice() override;

    VorPlugin* getModule() const { return module; }

    // Modulation, then the feedback voice's update.
    void update() override;
    // Kinds apply the value to their DSP.
    void setParameter(int index, float value) override {}
    // The module's values, the fade start, the feedback voice, every value sent once,
    // then refreshDerivedValues.
    void start() override;
    void reset() override { clear(); }
    // Drops the modulation links, tells the listener, releases the feedback voice.
    void detachListener() override;
    void onChildVoiceDeleted(Vudarar::IVoice* child) override;
    void onChildVoiceStopped(Vudarar::IVoice* child) override;

    float getParameterValue(int parameter) override;
    bool isParameterBipolar(int parameter) override;
    // Both store a changed value, call setParameter and mirror it to the module.
    void setModulationValue(int parameter, float value) override;
    virtual void setParameterValue(int index, float value);
    float getParameter(int index);

    virtual void settingsChanged() {}
    // Clears, sends every stored value again, clears.
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(std::int32_t size) {}
    virtual void afterProgramLoad() { clear(); }
    // The global voice (no listener) runs its modulation.
    virtual void applyGlobalModulations();
    virtual void setBypassed(bool bypassed);
    virtual void setTempo(float bpm) {}
    virtual void setTempoSync(bool on) {}
    virtual void processWhileBypassed(float** inputs, int start, int length) {}
    // This voice when its module has that instance number, else the feedback voice's answer.
    virtual VorVoice* findVoiceOf(std::uint64_t instanceNumber);
    // Kinds reset their DSP state.
    virtual void clear() {}
    // Starts the voice's sound once its parent has connected its modulations (after
    // start and note-on). Empty in the base.
    virtual void trigger() {}
    // Recomputes what the voice derives from its values; the base start and sample-rate
    // change end with it. The base clears.
    virtual void refreshDerivedValues() { clear(); }
    // The pitch bend of the voice's channel moved (in semitones). Empty in the base.
    virtual void onPitchBendChanged(float semitones) {}

    const Vudarar::TuningScale& getTuningScale() const;
    VorVoice* getFeedbackVoice() const { return feedbackVoice; }
    // Releases the feedback voice and starts one of the module's feedback module.
    void relinkFeedbackVoice();
    void releaseFeedbackVoice();

    // Stores into the target part without calling setParameter.
    void storeValue(int index, float value) { ModulationTarget::setModulationValue(index, value); }

protected:
    VorPlugin* const module;
    VorVoice* feedbackVoice = nullptr;
};

template <typename Function>
void VorPlugin::forEachActiveVoice(Function&& function)
{
    Vudarar::VoiceManagerLease lease(this);
    if (!lease)
        return;
    const std::uint32_t count = lease->getNumActiveVoices();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (Vudarar::IVoice* voice = lease->getActiveVoice(i))
            function(static_cast<VorVoice*>(voice));
    }
}

template <typename Function>
void VorPlugin::forEachVoice(Function&& function)
{
    Vudarar::VoiceManagerLease lease(this);
    if (!lease)
        return;
    const std::size_t count = lease->getPoolSize();
    for (std::size_t i = 0; i < count; ++i) {
        if (Vudarar::IVoice* voice = lease->getPooledVoice(i))
            function(static_cast<VorVoice*>(voice));
    }
}
