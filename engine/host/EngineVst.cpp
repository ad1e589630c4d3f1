/*
 * Brings a plug-in instance up and down, swaps presets and tells the host about latency. Opening
 * loads the project, builds the script context, runs the expansions' scripts and only then creates
 * the instrument, which takes the project; two main-timer calls start last. Requests from the
 * event hub come in through the handlers subscribed at construction, and a successful preset load
 * goes back out through the same hub to the cache and the script. Latency is computed under the
 * instrument's structure lock, while the host hears of a change later, from the timer tick,
 * through an atomic flag. Teardown runs the other way: timers, script context, instrument,
 * project.
 */
#include "engine/host/EngineVst.h"

#include "engine/content/Crypt.h"
#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/EngineScriptContent.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/instrument/VorInstrumentScriptApi.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/platform/AlertService.h"
#include "framework/platform/BoundedText.h"
#include "framework/state/Configuration.h"
#include "framework/platform/DataFolder.h"
#include "framework/platform/DebugAssert.h"
#include "framework/threading/Executionner.h"
#include "framework/midi/KeyboardStateMidiProcessor.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/StructureLock.h"
#include "framework/script/ScriptBinding.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>

using namespace Vudarar;

namespace {

// Disables an event for its scope; answers whether it was enabled before.
class ScopedEventSilence {
public:
    explicit ScopedEventSilence(picoevents::Event<>& silenced) : event(silenced), wasEnabled(silenced.isEnabled())
    {
        event.setEnabled(false);
    }
    // Puts back the state found at construction instead of enabling outright, so an inner silence
    // leaves the event off for the outer one.
    ~ScopedEventSilence() { event.setEnabled(wasEnabled); }
    ScopedEventSilence(const ScopedEventSilence&) = delete;
    ScopedEventSilence& operator=(const ScopedEventSilence&) = delete;
    bool enabledBefore() const { return wasEnabled; }

private:
    picoevents::Event<>& event;
    const bool wasEnabled;
};

// Holds the instrument's processing suspended for its scope.
class ScopedSuspension {
public:
    // The instrument must outlive this object, which keeps only a reference. The engine's tick
    // reads the suspend count and leaves out its latency refresh while it is not 0.
    explicit ScopedSuspension(VorInstrument& held) : instrument(held) { instrument.suspendProcessing(); }
    ~ScopedSuspension() { instrument.resumeProcessing(); }
    ScopedSuspension(const ScopedSuspension&) = delete;
    ScopedSuspension& operator=(const ScopedSuspension&) = delete;

private:
    VorInstrument& instrument;
};

std::string withTrailingSlash(std::string folder)
{
    // The empty test comes first because back() on an empty string is undefined. "data" gives
    // "data/", "data/" stays as it is, and an empty folder gives "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

// What the project asks of the engine that owns it.
class EngineVst::ProjectOwner : public VorProjectOwner {
public:
    explicit ProjectOwner(EngineVst& owner) : engine(owner) {}

    PluginDescription* getPluginDescription() override { return engine.getDescription(); }
    Configuration* getConfiguration() override { return engine.VstPlugin::getConfiguration(); }
    std::string getDataFolder() override { return engine.getDataFolder(); }
    HostRunnableQueue* getRunnableQueue() override { return &engine.VstPlugin::getRunnableQueue(); }
    // Hands out the hub's own event, not a copy. Firing it reaches the evaluateScript handler of
    // subscribeHandlers(), which writes the result over the text passed in.
    picoevents::Event<std::string&>* getScriptEvaluationRequest() override
    {
        PluginEvents* events = engine.getPluginEvents();
        return events != nullptr ? &events->evaluateScript : nullptr;
    }

private:
    EngineVst& engine;
};

// ---- Construction and destruction.

EngineVst::EngineVst(audioMasterCallback audioMaster, PluginDescription* description, ParametersDescription* parameters)
    : DukglueContextOwner(),
      VstPlugin(audioMaster, new PluginEvents(), description, parameters, nullptr),
      HostProgressNotifier(getEvents()),
      projectOwner(std::make_unique<ProjectOwner>(*this))
{
    // Step 6 of the set-up, the widget toolkit's idle rate, has nothing to set here.
    Executionner<GlobalCrypt>::getInstance();
    // A description without a name leaves the engine inert: no handlers are subscribed here, and
    // open() returns on the same test.
    if (getDescription()->getName().empty())
        return;
    Executionner<Vor::PluginFactory>::getInstance();
    subscribeHandlers();
    // The product installs its editor after construction.
    editor = nullptr;
}

EngineVst::~EngineVst()
{
    // The timer callbacks use the instrument and the script context, so they are cancelled before
    // either goes away.
    momentaryResetCall.cancel();
    engineTimerCall.cancel();
    destroyContext();
    if (InternalPlugin* main = VstPlugin::getInstrument()) {
        // A script context that kept the instrument must find a detached object, not freed memory.
        VorInstrumentScriptApi::releaseScriptObject(vorInstrument);
        // Both pointers are cleared before destroy(), so a call that comes back into the engine
        // during destruction finds no instrument instead of a dying one.
        instrument = nullptr;
        vorInstrument = nullptr;
        main->destroy();
    }
    delete project;
    project = nullptr;
}

PluginEvents* EngineVst::getPluginEvents() const { return static_cast<PluginEvents*>(getEvents()); }

InternalPlugin* EngineVst::findPluginByUid(const std::string& uid) const
{
    if (vorInstrument == nullptr)
        return nullptr;
    const auto entry = vorInstrument->getUidRegistry()->find(uid);
    return entry ? *entry : nullptr;
}

InternalPlugin* EngineVst::findPluginByUid(const char* uid) const
{
    // Building a std::string from a null pointer is undefined, so null is answered here and never
    // reaches the other overload.
    return uid != nullptr ? findPluginByUid(std::string(uid)) : nullptr;
}

void EngineVst::subscribeHandlers()
{
    PluginEvents* hub = getPluginEvents();
    if (hub == nullptr)
        return;
    subscribe(hub->loadQuickSlotPresetRequested, [this](const std::string& name) { loadPreset(name, nullptr, true); });
    // Exceptions from the script stop here and do not travel back into the code that fired the
    // event.
    subscribe(hub->padLearned, [this](const std::string& text) {
        try {
            if (duk_context* ctx = getContext())
                Script::callMethod(ctx, this, kWhenPadLearned, text);
        } catch (...) {
        }
    });
    subscribe(hub->projectRequested, [this](VorProject*& answer) { answer = project; });
    subscribe(hub->loadUserPresetRequested, [this](const VorExpansion* expansion, const std::string& name) {
        loadPreset(name, expansion, false);
    });
    subscribe(hub->randomizePresetRequested,
              [this](const std::string& group, float amount) { randomizeParameters(group, amount); });
    // The same string carries the request in and the answer out. When evaluation throws, the
    // assignment is skipped and the sender gets no sign of the failure other than the text.
    subscribe(hub->evaluateScript, [this](std::string& text) {
        try {
            text = evalScript(text);
        } catch (...) {
        }
    });
    subscribe(hub->presetChanged, [this]() { notifyPresetChanged(); });
}

// ---- Open and close.

void EngineVst::open()
{
    FELU_DEBUG_ASSERT(isUiThread(), kUiThreadRule);
    if (VstPlugin::getInstrument() != nullptr || getDescription()->getName().empty())
        return;
    initialiseEngine();
}

VorInstrument* EngineVst::createInstrument(VorProject* forProject)
{
    // The caller takes over the raw pointer. initialiseEngine() stores it, and the destructor ends
    // it through destroy(), not delete.
    return new KeyboardStateMidiProcessor<VorInstrument>(getPluginEvents(), forProject, kInstrumentName);
}

void EngineVst::initialiseEngine()
{
    Executionner<GlobalCrypt>::getInstance();
    const float hostRate = updateSampleRate();
    const VstInt32 hostBlockSize = updateBlockSize();
    // The host's values were read into locals above, so the stored rate and block size can be
    // zeroed first. Each setter then starts from 0, not from a value already equal to the one it
    // is given.
    sampleRate = 0.0f;
    setSampleRate(hostRate);
    blockSize = 0;
    setBlockSize(hostBlockSize);

    loadProject(getDataFilePath());
    DukglueContextOwner::setAlertTitle(getDescription()->getName());

    VorInstrument* created = createInstrument(project);
    if (created == nullptr)
        return;
    // The engine's own pointer is set before start() and the framework's `instrument` after it, so
    // during start() the object can be reached through the engine while `instrument` does not yet
    // name it.
    vorInstrument = created;
    created->start();
    instrument = created;
    created->makePrimary(true);
    created->loadSettings();
    if (shouldLoadInitialPreset()) {
        // The scope closes before refreshInstrumentReady() below, so the loaded values and the
        // latency are already taken over by then.
        StateLoadScope loading(*this);
        created->loadInitialPreset();
    }
    refreshInstrumentReady();

    momentaryResetCall = mainTimer.scheduleCall(this, &EngineVst::onMomentaryResetTimer, kMomentaryResetIntervalMs);
    engineTimerCall = mainTimer.scheduleCall(this, &EngineVst::onEngineTimerTick, 0);
}

void EngineVst::loadProject(const std::string& contentPath)
{
    // Keeps the old project alive until the new one, its context and its cache are in place. The
    // context goes first, since its script objects may still refer to the old project.
    std::unique_ptr<VorProject> previous(project);
    destroyContext();
    project = new VorProject(projectOwner.get());
    project->loadProject(contentPath);
    projectLoaded = true;

    const PluginDescription* description = getDescription();
    setInputGain(description->getInputLevelScaling());
    setOutputGain(description->getOutputLevelScaling());

    // Must come before the two steps below: the parameter definitions are read with the new
    // context, and the expansions' scripts run in it.
    registerScriptApi();
    project->loadParametersDefinition(getContext());
    for (int i = 0; i < project->getNumExpansions(); ++i) {
        VorExpansion* expansion = project->getExpansion(i);
        // The local shared pointer holds the file system for as long as its scripts run. A null
        // expansion or one without a file system is passed over.
        const std::shared_ptr<FileSystem> fileSystem = expansion != nullptr ? expansion->getFileSystem() : nullptr;
        if (fileSystem)
            runAllScriptsInFolder(*fileSystem, kContentScriptsFolder, kContentScriptsDepth);
    }
    // The clamp matters because a negative count cast to size_t would become a huge cache size; -1
    // is published as 0.
    publishParameterCache(static_cast<std::size_t>(std::max(project->getParametersDefinition().getNumParameters(), 0)));
    setOpenPathRootsFromProject();
    previous.reset();
}

// The folders a path may be opened in are those a script may open a file system in.
void EngineVst::setOpenPathRootsFromProject() { setOpenPathRoots(EngineScriptContent::scriptFolderRoots(*this)); }

void EngineVst::close()
{
    FELU_DEBUG_ASSERT(isUiThread(), kUiThreadRule);
    momentaryResetCall.cancel();
    engineTimerCall.cancel();
    // The script context goes while the instrument is still running. The instrument and the
    // project themselves stay allocated until the destructor.
    destroyContext();
    if (VorInstrument* current = getInstrument()) {
        current->makePrimary(false);
        current->stop();
    }
}

// ---- Presets.

void EngineVst::loadPreset(const std::string& path, const VorExpansion* expansion, bool quickSlot)
{
    FELU_DEBUG_ASSERT(isUiThread(), kUiThreadRule);
    VorInstrument* current = getInstrument();
    PluginEvents* hub = getPluginEvents();
    if (current == nullptr || hub == nullptr)
        return;
    hub->presetLoadStarting.fire();
    Executionner<GlobalCrypt>::getInstance();
    bool fireChanged = false;
    int result = 0;
    {
        // Holds back presetChanged during the load and the renaming, so listeners hear of it once,
        // after the loaded values are in the cache.
        ScopedEventSilence silence(hub->presetChanged);
        {
            StateLoadScope loading(*this);
            result = current->loadPreset(path, const_cast<VorExpansion*>(expansion), quickSlot);
        }
        // Takes the file name without its folder and last extension: "Bank/Lead.v2.fxp" becomes
        // "Lead.v2".
        if (result > 0)
            current->setProgramName(std::filesystem::path(path).stem().string());
        // A load started while an outer one has the event silenced sees it disabled and does not
        // fire, which leaves the announcement to the outer load.
        fireChanged = silence.enabledBefore() && result > 0;
    }
    // The history describes the instrument as it was: it goes only when a preset replaced it.
    if (result > 0) {
        if (LocalEvents* events = getEvents())
            events->getUndoManager().clear();
    }
    if (result <= 0) {
        AlertRequest alert;
        alert.title = kPresetErrorTitle;
        alert.message = kPresetErrorPrefix + path + kPresetErrorSeparator + current->getPresetLoadError();
        alert.kind = AlertKind::Caution;
        alert.buttons.push_back(Alerts::kDefaultButton);
        AlertService::get()->show(alert);
    }
    if (fireChanged)
        hub->presetChanged.fire();
    updateDisplay();
}

void EngineVst::notifyPresetChanged()
{
    ParameterCache* values = cache();
    VorInstrument* current = getInstrument();
    if (project != nullptr && values != nullptr && current != nullptr)
        project->getParametersDefinition().updateAllParameterValues(*current, values->values);
    // Only marks the host's display as stale. The next engine tick calls updateDisplay() once,
    // however many preset changes came before it.
    displayUpdatePending = true;
    if (current == nullptr)
        return;
    // Processing stays suspended while the script callback runs, and resumes on leaving the
    // function even if the script throws.
    ScopedSuspension suspended(*current);
    try {
        if (duk_context* ctx = getContext())
            Script::callMethod(ctx, this, kWhenPresetChanged);
    } catch (...) {
    }
}

// ---- Editor and host queries.

bool EngineVst::openEditor(void* parentView)
{
    FELU_DEBUG_ASSERT(isUiThread(), kUiThreadRule);
    if (isHostAaxWrapper()) {
        try {
            uiRunnables.flush();
            uiRunnables.startTimer();
        } catch (...) {
        }
    }
    // This mutex is not recursive and stays held through the framework's openEditor(), so nothing
    // reached from the calls below may lock it again on this thread.
    std::lock_guard<std::mutex> lock(stateMutex);
    if (VorInstrument* current = getInstrument(); current != nullptr && !current->isPresetLoaded())
        loadInitialState();
    return VstPlugin::openEditor(parentView);
}

std::string EngineVst::getDataFolder() { return withTrailingSlash(DataFolder::path()); }

VstIntPtr EngineVst::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (index == kVstParameterDefaultVendorIndex) {
        // Valid indexes run from 0 to the count less one: with 10 parameters, 9 is served and 10
        // answers 0 with the caller's float untouched.
        if (ptr == nullptr || project == nullptr || value < 0
            || value >= project->getParametersDefinition().getNumParameters())
            return 0;
        *static_cast<float*>(ptr) = getParameterDefault(static_cast<VstInt32>(value));
        return kVstParameterDefaultAnswer;
    }
    if (index != kVendorQuery || value != kVendorFolderValue)
        return VstPlugin::vendorSpecific(index, value, ptr, opt);
    if (ptr == nullptr)
        return 0;
    // The caller passes no size, so its buffer must really have room for kVendorFolderCapacity
    // bytes.
    copyBoundedText(static_cast<char*>(ptr), getPathInDataFolder(std::string()), kVendorFolderCapacity);
    return kVendorAnswer;
}

void EngineVst::engineTerminateHandler()
{
    // Terminate can also be reached with no exception in flight; the pointer is then null and the
    // process ends without an alert. The same goes for a thrown object not derived from
    // std::exception.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            displayAlert(kFatalErrorTitle, error.what());
        } catch (...) {
        }
    }
    // Ends the process without running static destructors or atexit handlers, which could touch
    // state the failure left broken.
    std::_Exit(kFatalExitStatus);
}

// ---- Latency and the engine's main-timer calls.

void EngineVst::setSampleRate(float rate)
{
    StructureLock structure(VstPlugin::getInstrument());
    VstPlugin::setSampleRate(rate);
    // Takes the new value without the settling wait. In the first call from initialiseEngine()
    // there is no instrument yet, so only the description's delay counts.
    refreshLatency(true);
}

VstInt32 EngineVst::computeLatency()
{
    const VstInt32 own = getDescription()->getInitialDelay();
    if (vorInstrument == nullptr)
        return own;
    // The instrument runs at the oversampled rate: its delay is that many fewer host samples.
    const VstInt32 factor = std::max<VstInt32>(getOversamplingFactor(), 1);
    const VstInt32 instrumentDelay = vorInstrument->getLatencySamples();
    // Rounds up, so a partial host sample is never left out: a delay of 10 at factor 4 gives (10 +
    // 3) / 4 = 3, and with an own delay of 32 the answer is 35.
    return own + (instrumentDelay + factor - 1) / factor;
}

void EngineVst::refreshLatency(bool atOnce)
{
    const VstInt32 latency = computeLatency();
    if (latency == getReportedLatency()) {
        latencyHeldTicks = 0;
        return;
    }
    if (!atOnce) {
        // Starts a new count when none is running or the value moved again. With 64 reported and 3
        // ticks to settle, looks of 96, 96, 96 take 96 at the third; 96, 128, 128, 128 take 128 at
        // the fourth; a look of 64 drops the count.
        if (latencyHeldTicks == 0 || latency != latencyCandidate) {
            latencyCandidate = latency;
            latencyHeldTicks = 0;
        }
        if (++latencyHeldTicks < kLatencySettleTicks)
            return;
    }
    latencyHeldTicks = 0;
    setInitialDelay(latency);
    // Set after the delay is stored: the release here pairs with the tick's exchange, so a tick
    // that sees the flag also sees the new delay.
    latencyChangePending.store(true, std::memory_order_release);
}

bool EngineVst::onEngineTimerTick(void*&)
{
    applyDeferredParameters();
    deliverScriptNotifications();
    refreshInstrumentReady();
    {
        // Takes no lock a block takes and never waits: a prepare or a rebuild on another thread
        // holds the structure, and one on this thread (a tick from inside a load) is mid-way; a
        // skipped refresh is the same look one tick later, and the held count only counts the
        // looks taken.
        StructureLock structure(VstPlugin::getInstrument(), std::try_to_lock);
        const bool rebuilding = isLoadingState() || (vorInstrument != nullptr && vorInstrument->getSuspendCount() != 0);
        if (structure.ownsLock() && !rebuilding)
            refreshLatency(false);
    }
    // Outside the mutex: the host may prepare again from inside its answer.
    if (latencyChangePending.exchange(false, std::memory_order_acq_rel))
        ioChanged();
    if (displayUpdatePending) {
        // Cleared before the call, so a request raised while the host answers is kept for the next
        // tick.
        displayUpdatePending = false;
        updateDisplay();
    }
    return true;
}
