#pragma once
// The engine object of one plug-in instance: loads the project, runs the content scripts, owns
// the instrument, keeps the engine parameters' value cache and answers the host. Built, opened,
// closed and scripted on the UI thread; parameter writes and blocks arrive on the host's threads.

#include "engine/content/ParameterValueArray.h"
#include "engine/content/VorProjectOwner.h"
#include "engine/host/DukglueContextOwner.h"
#include "engine/host/HostProgressNotifier.h"
#include "engine/host/VorVendorCodes.h"
#include "framework/plugin/VstPlugin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PluginEvents;
class VorExpansion;
class VorInstrument;
class VorProject;

class EngineVst : public DukglueContextOwner, public Vudarar::VstPlugin, public HostProgressNotifier {
public:
    // The instrument's module tag, also its uid.
    static constexpr const char* kInstrumentName = "@VorInstrument";
    static constexpr const char* kContentScriptsFolder = "scripts/";
    static constexpr int kContentScriptsDepth = 0;
    static constexpr const char* kFatalErrorTitle = "Fatal Error";
    static constexpr int kFatalExitStatus = 1;
    // A preset that could not be loaded: kPresetErrorPrefix, its name, kPresetErrorSeparator, the reason.
    static constexpr const char* kPresetErrorTitle = "Preset not loaded";
    static constexpr const char* kPresetErrorPrefix = "The preset \"";
    static constexpr const char* kPresetErrorSeparator = "\" could not be loaded: ";

    // Script callbacks and texts.
    static constexpr const char* kPluginGlobal = "plugin";
    static constexpr const char* kWhenPresetChanged = "whenPresetChanged";
    static constexpr const char* kWhenPadLearned = "whenPadLearned";
    static constexpr const char* kParameterChangedCall = "plugin.whenParameterChanged(";
    static constexpr const char* kBeginEditCall = "beginEdit(";
    // Content may leave the global out: the call runs only where it is defined.
    static constexpr const char* kBeginEditGuard = "if (typeof beginEdit === 'function') ";

    // Vendor-specific query for the data folder (four-character codes, big-endian).
    static constexpr VstInt32 kVendorQuery = VorVendorCodes::kQuery;
    static constexpr VstIntPtr kVendorFolderValue = VorVendorCodes::kDataFolder;
    static constexpr VstIntPtr kVendorAnswer = VorVendorCodes::kServed;
    // The caller's buffer is taken to hold this many bytes, the terminator included.
    static constexpr std::size_t kVendorFolderCapacity = 1024;

    // The hosting shell's buffer for a parameter text, the terminator included.
    static constexpr std::size_t kParameterDisplayCapacity = kVstParameterTextCapacity;
    // Momentary parameters fall back to 0 on a main-timer call of this period, open to close.
    static constexpr unsigned kMomentaryResetIntervalMs = 50;
    // What a debug build reports when a UI-thread entry point is called from another thread.
    static constexpr const char* kUiThreadRule = "EngineVst: this call must run on the UI thread";

    // The parameter randomizer's use of the process-wide draw.
    static constexpr float kRandomSwitchThreshold = 0.5f;
    static constexpr float kRandomStepRounding = 0.5f;

    EngineVst(audioMasterCallback audioMaster, Vudarar::PluginDescription* description,
              Vudarar::ParametersDescription* parameters);
    // Destroys the script context, then the instrument, then the project.
    ~EngineVst() override;

    // ---- Script context.
    // The whole context build (the base globals first); clears wantParametersNotifications.
    void registerGlobals() override;
    void registerScriptApi();

    // ---- Lifecycle (UI thread).
    void open() override;
    void close() override;
    void initialiseEngine();
    void loadProject(const std::string& contentPath);
    // Loads a preset of an expansion or a quick slot into the instrument and announces it. A preset
    // that gives no state shows one alert naming it and why; the instrument keeps what it had.
    void loadPreset(const std::string& path, const VorExpansion* expansion, bool quickSlot);
    void notifyPresetChanged();
    bool openEditor(void* parentView) override;
    // Answers the data-folder query and the parameter-default query (Vst2Interface.h); the
    // rest goes to the framework.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- Latency. The host is told the description's "initialDelay" plus the delay of what the
    // instrument runs (in host samples). A state or preset load and a rate change take the new
    // value at once; changes made while playing (a look-ahead turned, a module bypassed) are
    // taken once the value has held for kLatencySettleTicks refreshes of the engine's timer tick.
    // Each change reaches the host as one audioMasterIOChanged from that tick. Every refresh and
    // its walk of the modules hold the instrument's structure, which a prepare on the host's
    // thread and every rebuild hold too, and never the processing mutex: blocks run beside the
    // walk, and a tick that finds the structure held leaves its refresh to a later tick.
    static constexpr int kLatencySettleTicks = 3;
    // The framework's rate change, then the latency at the new rate, under one hold of the
    // structure. The host's thread.
    void setSampleRate(float rate) override;
    // What the host should be told now. Holding the instrument's structure, or with no other
    // thread preparing or rebuilding the instrument.
    VstInt32 computeLatency();
    // What the host was last given (the effect record's "initialDelay"). Any thread.
    VstInt32 getReportedLatency() const { return getInitialDelay(); }

    // ---- Content (UI thread).
    std::string getDataFolder() override;
    virtual std::string getDataFilePath() = 0;
    virtual bool shouldLoadInitialPreset() { return true; }

    // Shows "Fatal Error" with the current exception's text and ends the process at once.
    [[noreturn]] static void engineTerminateHandler();

    // ---- Parameters: getParameter from any thread, setParameter from the host's threads.
    float getParameter(VstInt32 index) override;
    void setParameter(VstInt32 index, float value) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void notifyParameterChanged(VstInt32 index) override;
    void setInstrumentParameter(VstInt32 index, float value) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    // Both do nothing for an index whose gesture text is being evaluated (evalGestureText).
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;
    // Evaluates the script text of an edit gesture on parameter `index` ("beginEdit(3)").
    // Meanwhile the script's own plugin.beginEdit/endEdit of that index do nothing: the
    // gesture that sent the text reaches the host once, and the text never runs itself again.
    std::string evalGestureText(const std::string& text, VstInt32 index);
    bool isEvaluatingGestureText(VstInt32 index) const;
    std::string getParameterText(int index, float value);
    void notifyScriptParameterChanged(int index, float value);
    void randomizeParameters(const std::string& group, float amount);
    int getParameterNumSteps(int index);
    // Whether the modules parameter `index` drives are in the current instrument (of the
    // kind the parameter expects); false outside the list or before a project is loaded.
    bool hasParameterTarget(int index);
    // The engine's default of parameter `index`, 0..1 (what a host's reset should give);
    // 0 outside the list or before a project is loaded. UI thread.
    float getParameterDefault(VstInt32 index);

    bool getWantParametersNotifications() const { return wantParametersNotifications.load(std::memory_order_relaxed); }
    void setWantParametersNotifications(bool on) { wantParametersNotifications.store(on, std::memory_order_relaxed); }

    // ---- Editor timer and keyboard (UI thread).
    bool wantsEditorTimer() override { return true; }
    bool onEditorTimer(void*& userData) override;
    const Vudarar::MidiKeyboardState* getKeyboardState() override;
    float getModWheelValue() override;
    float getPitchBendValue() override;

    // ---- State (UI thread).
    VstInt32 applyState(const std::string& text) override;
    VstInt32 loadInitialState() override;

    // ---- Queries.
    VorInstrument* getInstrument() const { return vorInstrument; }
    VorProject* getProject() const { return project; }
    PluginEvents* getPluginEvents() const;
    // The module registered under `uid` in the instrument's registry; null when there is none
    // or no instrument. UI thread.
    Vudarar::InternalPlugin* findPluginByUid(const std::string& uid) const;
    Vudarar::InternalPlugin* findPluginByUid(const char* uid) const;
    bool isProjectLoaded() const { return projectLoaded; }
    // The value cache: its size (0 before the first project load) and one entry.
    std::size_t getNumParameterValues() const;
    // Whether a state load started by the engine is running.
    bool isLoadingState() const { return stateLoads.load(std::memory_order_seq_cst) != 0; }

protected:
    // Builds the instrument at open; tests substitute a subclass. UI thread.
    virtual VorInstrument* createInstrument(VorProject* forProject);

private:
    class ProjectOwner;

    // One bit per parameter: marked from any thread, taken on the UI thread.
    struct PendingBits {
        explicit PendingBits(std::size_t count);
        void mark(std::size_t index);
        // Clears the marks, then calls visit(index) for each one taken.
        template <typename Visit>
        void take(Visit&& visit);
        std::unique_ptr<std::atomic<std::uint64_t>[]> words;
        std::size_t numWords = 0;
        std::atomic<bool> pending { false };
    };
    // The value cache, the script notifications waiting for the UI thread and the host writes
    // held back while processing was suspended, sized once per project load and published
    // whole; replaced caches stay alive until destruction.
    struct ParameterCache {
        explicit ParameterCache(std::size_t count);
        ParameterValueArray values;
        PendingBits forScript;
        PendingBits deferred;
    };
    static constexpr std::size_t kBitsPerWord = 64;

    // Raises the loading flag for its scope, waits until no parameter apply is in flight, then
    // holds the instrument's structure (a prepare on the host's thread finishes first, and none
    // starts until the load ends). The outermost scope ends by reading the loaded values back
    // into the cache, taking the latency, and, with the structure given back, telling the host.
    class StateLoadScope {
    public:
        explicit StateLoadScope(EngineVst& engine);
        ~StateLoadScope();
        StateLoadScope(const StateLoadScope&) = delete;
        StateLoadScope& operator=(const StateLoadScope&) = delete;

    private:
        EngineVst& engine;
        bool outermost = false;
        Vudarar::InternalPlugin* structure = nullptr;
    };

    ParameterCache* cache() const { return parameterCache.load(std::memory_order_acquire); }
    void publishParameterCache(std::size_t count);
    void subscribeHandlers();
    void setOpenPathRootsFromProject();
    void refreshInstrumentReady();
    void refreshParameterCacheFromInstrument();
    bool isInstrumentReadyForThisThread() const;
    void resetMomentaryParameters();
    void deliverScriptNotifications();
    // Applies the host writes held back while processing was suspended (UI thread).
    void applyDeferredParameters();
    bool onMomentaryResetTimer(void*& userData);
    bool onEngineTimerTick(void*& userData);
    // Takes computeLatency() into the record when it differs: at once, or once it has held
    // for kLatencySettleTicks calls; the host hears of it at the end of the engine's next tick.
    // The caller holds the instrument's structure.
    void refreshLatency(bool atOnce);
    void evaluateParameterNotification(int index, float value);

    // Registration steps of the context build that other parts of the engine fill.
    void registerContentScriptClasses(duk_context* ctx);
    void registerFileSystemScriptClass(duk_context* ctx);
    void registerModelScriptClasses(duk_context* ctx);
    void registerPluginScriptMembers(duk_context* ctx);
    void linkModulePrototypes(duk_context* ctx);
    void registerModuleKindScriptClasses(duk_context* ctx);

    VorProject* project = nullptr;
    std::mutex stateMutex;
    bool projectLoaded = false;
    std::atomic<bool> wantParametersNotifications { false };
    std::atomic<ParameterCache*> parameterCache { nullptr };
    std::vector<std::unique_ptr<ParameterCache>> parameterCaches;

    std::unique_ptr<ProjectOwner> projectOwner;
    VorInstrument* vorInstrument = nullptr;
    // Mirrors the instrument's "has loaded a preset or state", for the host's threads.
    std::atomic<bool> instrumentReady { false };
    std::atomic<int> stateLoads { 0 };
    std::atomic<int> appliesInFlight { 0 };
    bool displayUpdatePending = false;
    // The parameters whose gesture text is being evaluated, innermost last (UI thread).
    std::vector<VstInt32> gestureTextIndexes;

    // A latency that differs from the reported one, and the refreshes it has held (under the
    // instrument's structure); whether the host is still to hear of a change (taken by the timer tick).
    VstInt32 latencyCandidate = 0;
    int latencyHeldTicks = 0;
    std::atomic<bool> latencyChangePending { false };

    Vudarar::MainTimer::CallID momentaryResetCall;
    Vudarar::MainTimer::CallID engineTimerCall;
};
