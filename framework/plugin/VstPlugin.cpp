/*
 * Connects a VST 2 host to an instrument, which runs at the oversampled rate and block size. For
 * each block, processReplacing takes the processing mutex and renderBlock upsamples the inputs,
 * gathers time and MIDI, runs the instrument, decimates and applies the gains. Calls that prepare
 * or resize take the structure lock first and then that mutex, so they cannot overlap a block
 * being rendered. State set off the UI thread waits in an atomic slot until the main timer applies
 * it. What the audio thread notices reaches the UI through atomic flags and counters that timers
 * read.
 */
#include "framework/plugin/VstPlugin.h"

#include "framework/platform/BoundedText.h"
#include "framework/state/Configuration.h"
#include "framework/platform/DataFolder.h"
#include "framework/platform/DenormalGuard.h"
#include "framework/platform/DisplayInfo.h"
#include "framework/events/EditorNotifications.h"
#include "framework/threading/Executionner.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/state/JsonHelpers.h"
#include "framework/events/LocalEvents.h"
#include "framework/state/ParametersDescription.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/StructureLock.h"
#include "framework/plugin/VstInstancesTracker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

namespace Vudarar {
namespace {

constexpr const char* kConfigurationLoadFailure = "Unable to load configuration in {}!";
constexpr const char* kLowRateReport = "{}: host sample rate {} Hz is below {} Hz; the output stays silent\n";
constexpr std::size_t kPinLabelCapacity = sizeof(VstPinProperties::label);
constexpr VstInt32 kStereoPinFlags = kVstPinIsActive | kVstPinIsStereo;

// Stands in for a missing parameter description: no parameters.
class NoParameters : public ParametersDescription {
public:
    int getNumParameters() const override { return 0; }
    std::string getParameterName(int) const override { return std::string(); }
    bool isParameterAutomatable(int) const override { return false; }
    bool getParameterFlag(int, int) const override { return false; }
};

PluginDescription* descriptionOrEmpty(PluginDescription* description)
{
    static JsonPluginDescription empty;
    return description != nullptr ? description : &empty;
}

ParametersDescription* parametersOrEmpty(ParametersDescription* parameters)
{
    static NoParameters empty;
    return parameters != nullptr ? parameters : &empty;
}

VstPlugin* pluginOf(AEffect* effect)
{
    // The void pointer is cast back to AudioEffect first and only then down to VstPlugin. A direct
    // cast would give a wrong address if the AudioEffect base did not lie at the start of the
    // object.
    return effect != nullptr ? static_cast<VstPlugin*>(static_cast<AudioEffect*>(effect->object)) : nullptr;
}

// The host's parameter entry: only automatable parameters are taken.
void automatableSetParameterEntry(AEffect* effect, VstInt32 index, float value)
{
    VstPlugin* self = pluginOf(effect);
    if (self != nullptr && self->canParameterBeAutomated(index))
        self->setParameter(index, value);
}

bool isUsableTempo(float bpm) { return HostTransport::isUsableTempo(static_cast<double>(bpm)); }

// Answers null both for a missing editor and for one that does not implement the notifications, so
// callers need a single test.
IEditorNotifications* notificationsOf(AEffEditor* editor) { return dynamic_cast<IEditorNotifications*>(editor); }

// Counts a reader of the parked-state slot for its scope.
class PendingStateReader {
public:
    // The count must go up before the slot is loaded. A writer first exchanges the slot and then
    // waits for the count to reach zero, so with sequentially consistent operations either the
    // writer sees this reader or the reader sees the new pointer; the old text is never freed
    // while it is being read.
    explicit PendingStateReader(std::atomic<std::uint64_t>& users) : count(users) { count.fetch_add(1); }
    ~PendingStateReader() { count.fetch_sub(1); }
    PendingStateReader(const PendingStateReader&) = delete;
    PendingStateReader& operator=(const PendingStateReader&) = delete;

private:
    std::atomic<std::uint64_t>& count;
};

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

VstPlugin::VstPlugin(audioMasterCallback audioMaster, LocalEvents* hub, PluginDescription* pluginDescription,
                     ParametersDescription* parametersDescription, InternalPlugin* attachedInstrument)
    : AudioEffectX(audioMaster, descriptionOrEmpty(pluginDescription)->getNumPrograms(),
                   parametersOrEmpty(parametersDescription)->getNumParameters()),
      mainTimer(0), uiRunnables(mainTimer), instrument(attachedInstrument), events(hub),
      parameters(parametersOrEmpty(parametersDescription)), description(descriptionOrEmpty(pluginDescription)),
      outputVuMeter(static_cast<std::uint32_t>(std::max(description->getNumOutputs(), 0))),
      inputVuMeter(static_cast<std::uint32_t>(std::max(description->getNumInputs(), 0))),
      lastChunkTime(SteadyClock::currentTime())
{
    // A hub that already has a host keeps it.
    if (events != nullptr && events->getHost() == nullptr)
        events->setHost(this);
    mainTimerCall = mainTimer.scheduleCall(this, &VstPlugin::onMainTimerTick, 0);

    recordUiThread();
    // Replaces the SDK's entry in the effect structure, so the automatable filter applies to calls
    // from the host only; setParameter called from inside still reaches the other parameters.
    cEffect.setParameter = automatableSetParameterEntry;

    char vendor[kVstNameTextCapacity] = {};
    getHostVendorString(vendor);
    // Terminated by hand, so that strcmp stops inside the buffer whatever the host wrote into it.
    // The resulting flag enables the chunk reuse in getChunk.
    vendor[kVstNameTextCapacity - 1] = 0;
    hostIsAaxWrapper = std::strcmp(vendor, kAaxWrapperVendor) == 0;

    // Without a name the object stays a shell: no MIDI sources, decimators, configuration or event
    // subscriptions, and it is not tracked. This is why later code tests the number of sources and
    // why the destructor tests `tracked`.
    if (description->getName().empty())
        return;

    const VstInt32 numInputs = std::max(description->getNumInputs(), 0);
    const VstInt32 numOutputs = std::max(description->getNumOutputs(), 0);
    // Sized once for the largest factor, so a later change of oversampling allocates no filters.
    // This has to come before setNumDecimators, which refuses to oversample while the vector is
    // empty, and the channel counts must be set by then too because resizeScratch reads them.
    decimators.resize(static_cast<std::size_t>(kMaxDecimators) * static_cast<std::size_t>(numOutputs));
    upsamplers.resize(static_cast<std::size_t>(numInputs));
    setNumInputs(numInputs);
    setNumOutputs(numOutputs);

    setNumDecimators(description->getNumDecimators());

    configuration = ConfigurationRegistry::getConfiguration(getPathInDataFolder(std::string()));
    // A missing configuration is reported but does not stop construction; the editor scale then
    // keeps its initial value.
    if (configuration == nullptr)
        displayAlert(Configuration::kAlertTitle, fmt::format(kConfigurationLoadFailure, getDataFolder()));
    else
        chooseEditorScale();

    VstInstancesTracker::addInstance(this);
    tracked = true;

    // An id text of "Abcd" becomes 0x41626364.
    setUniqueID(static_cast<VstInt32>(packFourCharacterId(description->getVstId())));
    isSynth(description->isSynth());
    // Tail sizes 0 and 1 both count as no tail; in VST 2 the answer 1 means exactly that.
    noTail(description->getTailSize() < 2);
    canProcessReplacing(true);
    programsAreChunks(true);

    // The order of the sources is fixed: 0 carries the host's events, 1 those generated for the
    // instrument alone, 2 those also sent to the host. takeGeneratedEvents and detachHostEvents
    // address them by these numbers.
    midiAggregator.addSource();
    if (description->hasMidiOut()) {
        midiAggregator.addSource();
        midiAggregator.addSource();
        hostMidiOut = std::make_unique<MidiEventsGenerator>(kMidiOutCapacity);
        internalMidiOut = std::make_unique<MidiEventsGenerator>(kMidiOutCapacity);
    }
    // Allocated here so that scaleEventPositions needs no memory on the audio thread. The capacity
    // is shared by all sources of a block.
    oversampledEvents.assign(static_cast<std::size_t>(kMaxOversampledEvents), VstMidiEvent {});
    oversampledEventPointers.assign(static_cast<std::size_t>(kMaxOversampledEvents), nullptr);

    // Zeroed so that setSampleRate does not take the construction rate for an unchanged one and
    // return before the meters and the instrument are set up.
    sampleRate = 0.0f;
    setSampleRate(kConstructionSampleRate);

    if (instrument != nullptr) {
        instrument->volume(0, 1.0f);
        instrument->pan(0, 0.5f);
        instrument->pitchBend(0, 0.5f);
    }

    hostSendsTimeInfo = canHostDo("sendVstTimeInfo") != 0;
    float startTempo = kDefaultTempo;
    if (hostSendsTimeInfo) {
        // The host may answer with no time info or without a valid tempo; both leave the default
        // in place.
        if (const VstTimeInfo* info = getTimeInfo(kVstTempoValid)) {
            if ((info->flags & kVstTempoValid) != 0)
                startTempo = static_cast<float>(info->tempo);
        }
    }
    // Also guards the division below, which needs a tempo that is not zero.
    if (!isUsableTempo(startTempo))
        startTempo = kDefaultTempo;
    tempo.store(startTempo);
    inverseTempo.store(1.0f / startTempo);

    // The instance begins suspended; the host's resume starts it.
    suspend();
    subscribeToEvents();
}

VstPlugin::~VstPlugin()
{
    // Set before the slot is emptied, so that setChunk turns away calls that come later and does
    // not park a state nobody would free.
    closing.store(true);
    std::unique_ptr<std::string> parked(pendingState.exchange(nullptr));
    // A getChunk on another thread may still be copying the parked text, so it is freed only after
    // the last reader has left.
    waitForPendingStateReaders();
    parked.reset();

    outputVuMeter.setEnabled(false);
    inputVuMeter.setEnabled(false);
    // The timer calls target this object and use the editor and the hub, so they are cancelled
    // before either is deleted.
    mainTimer.cancelCall(editorTimerCall);
    mainTimer.cancelCall(uiQueueCall);
    mainTimer.cancelCall(mainTimerCall);

    destroying = true;
    delete editor;
    // Cleared so that code running later in the destruction does not find a dead editor.
    editor = nullptr;
    internalMidiOut.reset();
    hostMidiOut.reset();
    inputScratch.reset();
    outputScratch.reset();
    decimators.clear();
    upsamplers.clear();

    if (tracked) {
        // Dropped before leaving the tracker, because the last instance to leave tears down the
        // process-wide singletons.
        configuration = nullptr;
        VstInstancesTracker::removeInstance(this);
    }
    // The subscriptions capture `this` and belong to signals inside the hub, so they are released
    // while the hub still exists. The hub is owned by this object and deleted here.
    releaseCallbacks();
    delete events;
    events = nullptr;
}

void VstPlugin::subscribeToEvents()
{
    if (events == nullptr)
        return;
    subscribe(events->loadStateRequested, [this](const std::string& path) { loadStateFromFile(path); });
    subscribe(events->saveStateRequested, [this](const std::string& path) { saveStateToFile(path); });
    subscribe(events->dataFolderRequested, [this](std::string& folder) { folder = getDataFolder(); });
    // Resolved at the time of sending, so a change of the default channel applies to the next
    // event without subscribing again.
    auto channelOf = [this](std::uint8_t channel) {
        return channel == kDefaultMidiChannelMarker ? getDefaultMidiChannel() : channel;
    };
    subscribe(events->sendNoteOn, [this, channelOf](unsigned char note, unsigned char velocity, unsigned char channel,
                                                    bool toHost) {
        sendMidiEvent(static_cast<std::uint8_t>(kNoteOnStatus | channelOf(channel)), note, velocity, 0, toHost);
    });
    subscribe(events->sendControlChange, [this, channelOf](unsigned char controller, unsigned char value,
                                                           unsigned char channel, bool toHost) {
        sendMidiEvent(static_cast<std::uint8_t>(kControlChangeStatus | channelOf(channel)), controller, value, 0,
                      toHost);
    });
    subscribe(events->sendPitchBend, [this, channelOf](float value, unsigned char channel, bool toHost) {
        // A value that is not finite is sent as 0, the lowest bend.
        const float scaled = std::isfinite(value) ? value * static_cast<float>(kPitchBendSteps) : 0.0f;
        // The clamp matters at the top: with 16384 steps, 1.0 scales to 16384, one too many for 14
        // bits, and becomes 16383. The bend is then split into its low and high 7 bits, so 0.5
        // gives 8192 and the data bytes 0 and 64.
        const int bend = std::clamp(static_cast<int>(std::max(scaled, 0.0f)), 0, kPitchBendSteps - 1);
        sendMidiEvent(static_cast<std::uint8_t>(kPitchBendStatus | channelOf(channel)),
                      static_cast<std::uint8_t>(bend & 0x7F), static_cast<std::uint8_t>(bend >> 7), 0, toHost);
    });
}

// A stored scale wins if it is in range. Otherwise the product's list is tried against the main
// display, and the default is the last resort. The result is written back, so later instances find
// it stored. Needs a loaded configuration.
void VstPlugin::chooseEditorScale()
{
    // The scale may be stored as text, which is what this method writes, or as a number; the
    // number is read when the text is empty.
    const std::string storedScale = configuration->getString(kScalingKey, std::string());
    float scale = storedScale.empty() ? configuration->getFloat(kScalingKey, 0.0f)
                                      : std::strtof(storedScale.c_str(), nullptr);
    // A hand-edited or damaged configuration must not size the editor beyond any screen
    // (or below nothing).
    if (!(scale >= kMinEditorScale && scale <= kMaxEditorScale))
        scale = 0.0f;
    std::string folder;
    if (scale != 0.0f) {
        folder = configuration->getString(kScalingFolderKey, std::string());
    } else {
        const picojson::value& scales = description->getValue("uiScales");
        // The two lists run in parallel: entry i of the folders holds the graphics for entry i of
        // the scales. Lists of different lengths are ignored altogether.
        const picojson::value& folders = description->getValue("uiScalesFolders");
        const auto display = DisplayInfo::get()->mainDisplaySize();
        if (display && scales.is<picojson::array>() && folders.is<picojson::array>()) {
            const picojson::array& scaleList = scales.get<picojson::array>();
            const picojson::array& folderList = folders.get<picojson::array>();
            const double width = description->getEditorWidth();
            const double height = description->getEditorHeight();
            if (!scaleList.empty() && scaleList.size() == folderList.size()) {
                // The last scale that fits wins and the first that does not ends the search, so
                // the list must be in ascending order. An 800 by 600 editor on a 1920 by 1080
                // display with scales 1, 1.5 and 2 gets 1.5: 1200 by 900 fits, while 1600 by 1200
                // is too high.
                for (std::size_t i = 0; i < scaleList.size(); ++i) {
                    double candidate = 0.0;
                    if (!jsonReadNumber(scaleList[i], candidate) || !folderList[i].is<std::string>())
                        break;
                    // The comparison is strict, so an editor exactly as large as the display does
                    // not fit. Written as a negation so that a NaN also ends the search.
                    if (!(width * candidate < display->width && height * candidate < display->height))
                        break;
                    scale = static_cast<float>(candidate);
                    folder = folderList[i].get<std::string>();
                }
            }
        }
    }
    // Zero marks that nothing was chosen. The folder is cleared because the default scale has no
    // graphics folder of its own.
    if (scale == 0.0f) {
        scale = kDefaultEditorScale;
        folder.clear();
    }
    configuration->setString(kScalingKey, fmt::format("{:.6f}", scale));
    configuration->setString(kScalingFolderKey, folder);
    configuration->save();
    editorScale = scale;
    editorScaleFolder = folder;
}

// ---------------------------------------------------------------------------
// Dispatcher and SDK operations

VstIntPtr VstPlugin::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effClose:
        // prepareClose runs first, so that blocks, parameters and state calls are already turned
        // away when close begins.
        prepareClose();
        close();
        return 0;
    case effEditOpen: {
        const bool opened = openEditor(ptr);
        afterEditorOpen();
        return opened ? 1 : 0;
    }
    case effEditClose:
        // Stops the editor timer first, so no idle call reaches an editor that is closing.
        beforeEditorClose();
        if (editor != nullptr)
            editor->close();
        return 0;
    default:
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
}

void VstPlugin::suspend()
{
    {
        // A prepare: apart from rebuilds, then from blocks.
        StructureLock structure(instrument);
        // The structure lock comes before the processing mutex, here and in resume, setSampleRate,
        // setBlockSize and setNumDecimators. Taking them in the opposite order in one place could
        // deadlock two threads.
        std::lock_guard<std::mutex> lock(processingMutex);
        InstanceRandom::Scope randomScope(random);
        suspended = true;
        if (instrument != nullptr)
            instrument->suspend();
    }
    // The editor is told after both locks are released, so its handler can call back into this
    // object without blocking on them.
    if (IEditorNotifications* notifications = notificationsOf(editor))
        notifications->pluginSuspended();
    mainTimer.cancelCall(uiQueueCall);
}

void VstPlugin::resume()
{
    // The host hears the event request before the prepare, outside the processing mutex.
    wantEvents(1);
    AudioEffectX::resume();
    {
        StructureLock structure(instrument);
        std::lock_guard<std::mutex> lock(processingMutex);
        // Must precede the instrument's resume: what the modules draw there then starts from the
        // seeds, and two runs after a resume get the same random values.
        random.reset();
        // A host that sends no position finds the instance at beat 0 again, as when it was new.
        transport.restart();
        // This prepare is the reset a request asked for.
        resetRequested.store(false, std::memory_order_relaxed);
        InstanceRandom::Scope randomScope(random);
        if (instrument != nullptr)
            instrument->resume();
    }
    if (IEditorNotifications* notifications = notificationsOf(editor))
        notifications->pluginResumed();
    // suspend cancelled this call, so the UI callback queue is not drained by it between suspend
    // and resume.
    uiQueueCall = mainTimer.scheduleCall(this, &VstPlugin::drainUiCallbackQueue, 0);
    suspended = false;
}

VstIntPtr VstPlugin::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The index and value together identify the request; other combinations go to the SDK. The
    // call only marks the request, and the next block that gets as far as rendering carries it
    // out.
    if (index == kVstResetVendorIndex && value == kVstResetVendorValue) {
        requestReset();
        return kVstResetAnswer;
    }
    return AudioEffectX::vendorSpecific(index, value, ptr, opt);
}

// Runs on the audio thread at the start of a block, with the processing mutex held and the
// instance's random scope active. Random streams and transport go back to their start together
// with the modules.
void VstPlugin::takeResetRequest()
{
    // Taken before the reset starts: a request made meanwhile is a later block's.
    if (!resetRequested.exchange(false, std::memory_order_acq_rel))
        return;
    // Between the modules' suspend and their resume, as in a prepare: the resume's draws then
    // come from the streams back at their seeds.
    const InternalPlugin::ResetStep restartHostState = [](void* context) {
        // The lambda captures nothing, so the instance comes in through the context pointer.
        auto* self = static_cast<VstPlugin*>(context);
        self->random.reset();
        self->transport.restart();
    };
    if (instrument == nullptr)
        restartHostState(this);
    else if (!instrument->resetInBlock(restartHostState, this)) {
        // The instrument could not reset during this block. The request is put back and the next
        // block tries again, while this one is rendered without a reset.
        resetRequested.store(true, std::memory_order_release);
        return;
    }
    // Counts completed resets only; a refused attempt has returned above.
    blockResets.fetch_add(1, std::memory_order_relaxed);
}

bool VstPlugin::drainUiCallbackQueue(void*&)
{
    uiCallbackQueue.drain();
    return true;
}

void VstPlugin::setSampleRate(float rate)
{
    StructureLock structure(instrument);
    std::lock_guard<std::mutex> lock(processingMutex);
    // Repeated calls with the same rate do not cut sounding notes.
    if (rate == sampleRate)
        return;
    setInitialDelay(description->getInitialDelay());
    InstanceRandom::Scope randomScope(random);
    // A rate of zero or less gives a period of 0 and avoids the division by zero.
    samplePeriod = rate > 0.0f ? 1.0f / rate : 0.0f;
    sampleRate = rate;
    // An atomic copy, because processReplacing compares the rate with the minimum before it takes
    // the mutex.
    processingRate.store(rate);
    for (VuMeterProvider* meter : { &outputVuMeter, &inputVuMeter }) {
        meter->setDbRange(description->getVuMeterDbMin(), description->getVuMeterDbMax());
        meter->setDbMode(description->getVuMeterDbMode());
    }
    if (instrument != nullptr) {
        // Notes are ended before the rate changes under them. The instrument then gets the
        // oversampled rate: 48000 Hz with a factor of 4 is 192000 Hz.
        instrument->allNotesOff(0);
        instrument->setSampleRate(rate * oversamplingFactorFloat);
    }
}

void VstPlugin::setBlockSize(VstInt32 size)
{
    size = std::max(size, 0);
    StructureLock structure(instrument);
    std::lock_guard<std::mutex> lock(processingMutex);
    // Done before the comparison below, so the scratch buffers exist even if the host announces
    // the size already in force. Without them, renderBlock would silence blocks that need a copy.
    resizeScratch(size * oversamplingFactor);
    if (size == blockSize)
        return;
    blockSize = size;
    if (instrument != nullptr)
        instrument->setBlockSize(size * oversamplingFactor);
}

// Both callers hold the processing mutex, because a block in progress would otherwise lose the
// buffers it is using. `frames` is already oversampled.
void VstPlugin::resizeScratch(VstInt32 frames)
{
    const VstInt32 numInputs = cEffect.numInputs;
    const VstInt32 numOutputs = cEffect.numOutputs;
    if (numInputs > 0) {
        if (inputScratch == nullptr)
            inputScratch = std::make_unique<IBlockSizeBuffers>(numInputs, frames);
        inputScratch->setBlockSize(frames);
    }
    if (numOutputs > 0) {
        if (outputScratch == nullptr)
            outputScratch = std::make_unique<IBlockSizeBuffers>(numOutputs, frames);
        outputScratch->setBlockSize(frames);
    }
}

// Sets the oversampling to two to the power of n, with n brought into 0 to kMaxDecimators: 3
// stages mean a factor of 8. Everything that depends on the factor changes under one hold of the
// mutex, so no block sees a new factor with old buffers.
void VstPlugin::setNumDecimators(VstInt32 n)
{
    VstInt32 k = std::clamp(n, 0, kMaxDecimators);
    // With outputs but no filters allocated, decimate would index an empty vector, so oversampling
    // stays off.
    if (decimators.empty() && cEffect.numOutputs > 0)
        k = 0;
    if (k == numDecimators)
        return;
    const VstInt32 factor = 1 << k;
    StructureLock structure(instrument);
    std::lock_guard<std::mutex> lock(processingMutex);
    if (instrument != nullptr)
        instrument->allNotesOff(0);
    for (LinearUpsampler& upsampler : upsamplers)
        upsampler.setFactor(factor);
    numDecimators = k;
    oversamplingFactor = factor;
    oversamplingFactorFloat = static_cast<float>(factor);
    oversamplingFactorInverse = 1.0f / static_cast<float>(factor);
    // The filters hold samples from the old factor, and their assignment to channels depends on
    // the number of stages. Resetting them keeps one channel's history out of another.
    for (HalfBandDecimator& decimator : decimators)
        decimator.reset();
    resizeScratch(blockSize * factor);
    if (instrument != nullptr) {
        instrument->setSampleRate(sampleRate * oversamplingFactorFloat);
        instrument->setBlockSize(blockSize * factor);
    }
}

void VstPlugin::setParameter(VstInt32 index, float value)
{
    // Parameter changes are dropped once closing has begun.
    if (closing.load(std::memory_order_relaxed) || instrument == nullptr)
        return;
    setInstrumentParameter(index, value);
}

void VstPlugin::setInstrumentParameter(VstInt32 index, float value)
{
    // Checked against the instrument's own count, which need not equal the count announced to the
    // host in numParams.
    if (index >= 0 && instrument != nullptr && index < instrument->getNumParameters())
        instrument->setParameter(index, value);
}

float VstPlugin::getParameter(VstInt32 index) { return instrument != nullptr ? instrument->getParameter(index) : 0.0f; }

void VstPlugin::setParameterAutomated(VstInt32 index, float value)
{
    // The SDK's version sets the value and reports it to the host. A parameter that is not
    // automatable is set without the host hearing of it.
    if (canParameterBeAutomated(index))
        AudioEffectX::setParameterAutomated(index, value);
    else
        setParameter(index, value);
}

bool VstPlugin::canParameterBeAutomated(VstInt32 index)
{
    return index >= 0 && index < numParams && parameters->isParameterAutomatable(index);
}

// Only reports a value to the host; the instrument's parameter is not touched.
void VstPlugin::notifyHostAutomate(VstInt32 index, float value, bool onlyIfAutomatable)
{
    if (audioMaster != nullptr && (!onlyIfAutomatable || canParameterBeAutomated(index)))
        callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// The instrument hears of an edit for any valid index, the host for automatable parameters alone.
// An edit the host is not told of still counts as begun. endEdit mirrors this.
bool VstPlugin::beginEdit(VstInt32 index)
{
    if (index < 0 || index >= numParams)
        return false;
    if (instrument != nullptr)
        instrument->beginEdit(index);
    return canParameterBeAutomated(index) ? AudioEffectX::beginEdit(index) : true;
}

bool VstPlugin::endEdit(VstInt32 index)
{
    if (index < 0 || index >= numParams)
        return false;
    if (instrument != nullptr)
        instrument->endEdit(index);
    return canParameterBeAutomated(index) ? AudioEffectX::endEdit(index) : true;
}

void VstPlugin::setProgramName(const char* name)
{
    if (instrument != nullptr && name != nullptr)
        instrument->setProgramName(std::string(name));
}

void VstPlugin::getProgramName(char* name)
{
    copyBoundedText(name, instrument != nullptr ? instrument->getProgramName() : std::string(), kVstProgramNameLength);
}

bool VstPlugin::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    // Index 0 is the sole program with a name here, whatever the category.
    if (index != 0)
        return false;
    getProgramName(text);
    return true;
}

void VstPlugin::getParameterDisplay(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    // The value is shown as a whole percentage with at least three digits, cut and not rounded:
    // 0.5 gives "050", 0.999 gives "099" and 1.0 gives "100".
    const double percent = static_cast<double>(getParameter(index)) * 100.0;
    // Converting a NaN or a number beyond the int range to int is undefined, so a NaN, the one
    // value unequal to itself, becomes 0 and the rest is clamped first.
    const int shown = percent == percent ? static_cast<int>(std::clamp(percent, -2147483648.0, 2147483647.0)) : 0;
    std::snprintf(text, kVstShortParameterTextLength, "%03d", shown);
}

void VstPlugin::getParameterName(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    if (index < 0 || index >= numParams) {
        text[0] = 0;
        return;
    }
    copyBoundedText(text, parameters->getParameterName(index), kVstParameterTextCapacity);
}

bool VstPlugin::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (properties == nullptr || index < 0 || index >= cEffect.numInputs)
        return false;
    copyBoundedText(properties->label, description->getInputName(index), kPinLabelCapacity);
    // Pins are paired by position: 0 and 2 carry the stereo flag as the first of a pair, 1 and 3
    // are merely active.
    properties->flags = index % 2 == 0 ? kStereoPinFlags : kVstPinIsActive;
    return true;
}

bool VstPlugin::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (properties == nullptr || index < 0 || index >= cEffect.numOutputs)
        return false;
    copyBoundedText(properties->label, description->getOutputName(index), kPinLabelCapacity);
    properties->flags = index % 2 == 0 ? kStereoPinFlags : kVstPinIsActive;
    return true;
}

VstPlugCategory VstPlugin::getPlugCategory() { return static_cast<VstPlugCategory>(description->getPluginCategory()); }

bool VstPlugin::getEffectName(char* name)
{
    copyBoundedText(name, description->getName(), kVstNameTextCapacity);
    return true;
}

bool VstPlugin::getVendorString(char* text)
{
    copyBoundedText(text, description->getVendorName(), kVstNameTextCapacity);
    return true;
}

bool VstPlugin::getProductString(char* text)
{
    copyBoundedText(text, description->getProductName(), kVstNameTextCapacity);
    return true;
}

VstInt32 VstPlugin::getVendorVersion() { return description->getVendorVersion(); }

VstInt32 VstPlugin::canDo(const char* text)
{
    if (text == nullptr)
        return 0;
    // Answered here and not from the description's list, because vendorSpecific supports the reset
    // for every product.
    if (std::string_view(text) == kVstCanDoResetAtNextBlock)
        return 1;
    const std::vector<std::string> list = description->getCanDoList();
    // A capability outside the list gets 0, which VST 2 reads as "don't know"; the firm "no" of -1
    // is not used.
    return std::find(list.begin(), list.end(), text) != list.end() ? 1 : 0;
}

VstInt32 VstPlugin::getGetTailSize()
{
    // The description gives the tail in samples at the reference rate, so it is scaled to last the
    // same time at the host's rate: at twice the reference rate, 1000 samples become 2000.
    const double tail = static_cast<double>(description->getTailSize()) * sampleRate / kTailReferenceRate;
    return static_cast<VstInt32>(tail);
}

VstInt32 VstPlugin::getNumMidiInputChannels() { return kNumMidiChannels; }

VstInt32 VstPlugin::getNumMidiOutputChannels() { return description->hasMidiOut() ? kNumMidiChannels : 0; }

// ---------------------------------------------------------------------------
// Facade hooks, editor, tempo and MIDI out

std::string VstPlugin::getDataFolder()
{
    // A folder set on the description takes precedence over the shared one.
    return description->dataFolder.empty() ? DataFolder::path() : description->dataFolder;
}

std::string VstPlugin::getPathInDataFolder(const std::string& relative)
{
    const std::string folder = getDataFolder();
    // An empty path gives the folder exactly as configured; joining would append a separator.
    if (relative.empty())
        return folder;
    return (std::filesystem::path(folder) / relative).string();
}

bool VstPlugin::useCompression() { return description->useCompression(); }

void VstPlugin::processOutputVuMeter(float** outputs, VstInt32 frames)
{
    if (outputs != nullptr)
        outputVuMeter.process(outputs, 0, frames);
}

void VstPlugin::processInputVuMeter(float** inputs, VstInt32 frames)
{
    if (inputs != nullptr)
        inputVuMeter.process(inputs, 0, frames);
}

bool VstPlugin::openEditor(void* parentView) { return editor != nullptr && editor->open(parentView); }

void VstPlugin::afterEditorOpen()
{
    if (wantsEditorTimer())
        editorTimerCall = mainTimer.scheduleCall(this, &VstPlugin::onEditorTimer, kEditorTimerIntervalMs);
    // Told after the timer call is scheduled; beforeEditorClose cancels that call before it tells
    // the editor.
    if (IEditorNotifications* notifications = notificationsOf(editor))
        notifications->afterEditorOpen();
}

void VstPlugin::beforeEditorClose()
{
    mainTimer.cancelCall(editorTimerCall);
    if (IEditorNotifications* notifications = notificationsOf(editor))
        notifications->beforeEditorClose();
}

bool VstPlugin::onEditorTimer(void*& userData)
{
    // Fired before the editor is tested, so subscribers get this tick even when there is no
    // editor.
    if (events != nullptr && events->editorTick.getCallbackCount() > 0)
        events->editorTick.fire();
    if (editor == nullptr)
        return false;
    // Reading also clears the flag that processEvents sets. The event fires on changes alone: once
    // when input begins, and once at the first tick that finds no new input.
    const bool seen = midiInputSeen.exchange(false);
    if (seen != midiActivityReported) {
        midiActivityReported = seen;
        if (events != nullptr)
            events->midiInputActivity.fire(seen);
    }
    editor->idle();
    return true;
}

void VstPlugin::prepareClose()
{
    // Comes first, because from here on blocks are silent and setChunk and setParameter do
    // nothing; the queued work is then flushed with no new changes coming in.
    closing.store(true);
    mainTimer.cancelCall(uiQueueCall);
    uiRunnables.flush();
    uiRunnables.startTimer();
}

void VstPlugin::setTempo(float bpm)
{
    // The negated comparison turns away a NaN as well as zero and negative tempos, so the inverse
    // below is never a division by zero.
    if (bpm == tempo.load() || !(bpm > 0.0f))
        return;
    tempo.store(bpm);
    inverseTempo.store(1.0f / bpm);
    tempoChanged.store(true);
    if (events != nullptr)
        uiRunnables.postEvent(events->tempoChanged, bpm);
}

void VstPlugin::sendMidiEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t data3,
                              bool toHost)
{
    MidiEventsGenerator* generator = toHost ? hostMidiOut.get() : internalMidiOut.get();
    // Without MIDI output neither generator exists, and the event is dropped silently.
    if (generator != nullptr)
        generator->addEvent(status, data1, data2, data3, 0);
}

bool VstPlugin::onMainTimerTick(void*&)
{
    try {
        // Happens on the UI thread, as setChunk requires of a state it parked. If applying throws,
        // stateAppliedFromPending stays unset and the host is not told of a change.
        applyPendingState();
    } catch (...) {
        // The parked state is gone; the instrument keeps whatever it made of it.
    }
    notifyHostIfStateApplied();
    // Several tempo changes between two ticks give one event with the latest tempo. The acquire
    // pairs with the release in readHostTime, so the tempo stored before the flag is visible here.
    if (tempoEventPending.exchange(false, std::memory_order_acq_rel) && events != nullptr)
        events->tempoChanged.fire(tempo.load());
    // Reported once per instance, and from the timer, because formatting and printing do not
    // belong on the audio thread.
    if (!lowRateReported && lowRateBlocks.load(std::memory_order_relaxed) > 0) {
        lowRateReported = true;
        std::fprintf(stderr, "%s",
                     fmt::format(kLowRateReport, description->getName(), processingRate.load(), kMinimumSampleRate)
                         .c_str());
    }
    return true;
}

// ---------------------------------------------------------------------------
// Block processing (audio thread)

VstInt32 VstPlugin::processEvents(VstEvents* hostEvents)
{
    const AudioCallScope audioCall;
    if (hostEvents == nullptr)
        return 0;
    if (hostEvents->numEvents != 0)
        midiInputSeen.store(true, std::memory_order_relaxed);
    // The events belong to the block that follows; processReplacing detaches them on each way out,
    // so they are not played twice.
    if (midiAggregator.getNumSources() > 0)
        midiAggregator.getSource(0).setEvents(hostEvents);
    return 0;
}

void VstPlugin::clearOutputs(float** outputs, VstInt32 frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    // Channels the host left null are skipped. `frames` may be an oversampled length when the
    // target is the scratch buffer.
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

void VstPlugin::detachHostEvents()
{
    if (midiAggregator.getNumSources() > 0)
        midiAggregator.getSource(0).setEvents(nullptr, 0);
}

// Tells whether the host processes in place. That matters because renderBlock clears the outputs
// before the instrument reads its inputs. Equal channel pointers are found, buffers that overlap
// only in part are not.
bool VstPlugin::inputsAliasOutputs(float** inputs, float** outputs) const
{
    if (inputs == outputs)
        return true;
    if (outputs == nullptr)
        return false;
    for (VstInt32 i = 0; i < cEffect.numInputs; ++i) {
        // A null input must not match an output that is null too.
        if (inputs[i] == nullptr)
            continue;
        for (VstInt32 o = 0; o < cEffect.numOutputs; ++o)
            if (inputs[i] == outputs[o])
                return true;
    }
    return false;
}

bool VstPlugin::scratchHolds(const IBlockSizeBuffers* scratch, VstInt32 frames) const
{
    return scratch != nullptr && scratch->getBlockSize() >= frames;
}

void VstPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    const AudioCallScope audioCall;
    // Drained before the early return below, so queued callbacks still run while the block itself
    // stays silent.
    audioCallbackQueue.drain();
    sampleFrames = std::max(sampleFrames, 0);
    const bool isClosing = closing.load(std::memory_order_relaxed);
    // Both tests use atomics and come before the mutex, so a closing instance does not wait for a
    // prepare. The silent blocks are counted for the one-time report in onMainTimerTick, but not
    // when closing is the reason.
    if (isClosing || processingRate.load(std::memory_order_relaxed) < kMinimumSampleRate) {
        if (!isClosing)
            lowRateBlocks.fetch_add(1, std::memory_order_relaxed);
        clearOutputs(outputs, sampleFrames);
        detachHostEvents();
        return;
    }
    renderingOffline.store(getCurrentProcessLevel() == kProcessLevelOffline, std::memory_order_relaxed);

    std::lock_guard<std::mutex> lock(processingMutex);
    DenormalGuard denormals;
    InstanceRandom::Scope randomScope(random);
    // An exception must not pass into the host. The failed block is replaced by silence and
    // counted, and the next one is tried as usual.
    try {
        // A plain load on each block is cheaper than the exchange inside takeResetRequest. The
        // reset precedes rendering, so the block starts from the reset state.
        if (resetRequested.load(std::memory_order_acquire))
            takeResetRequest();
        renderBlock(inputs, outputs, sampleFrames);
    } catch (...) {
        failedBlocks.fetch_add(1, std::memory_order_relaxed);
        clearOutputs(outputs, sampleFrames);
        detachHostEvents();
    }
}

// Renders one block with the processing mutex held. The size checks come first, so a refused block
// changes neither filters, transport nor generated events.
void VstPlugin::renderBlock(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    const VstInt32 numInputs = cEffect.numInputs;
    const VstInt32 numOutputs = cEffect.numOutputs;
    // A block longer than announced would overrun buffers sized in setBlockSize, so it is answered
    // with silence and counted. Shorter blocks are fine.
    if (outputs == nullptr || sampleFrames > blockSize) {
        oversizeBlocks.fetch_add(1, std::memory_order_relaxed);
        clearOutputs(outputs, sampleFrames);
        detachHostEvents();
        return;
    }
    const VstInt32 frames = oversamplingFactor * sampleFrames;
    const float gainIn = inputGain.load(std::memory_order_relaxed);
    const bool useInputs = inputs != nullptr && numInputs > 0;
    // The inputs are copied for three reasons: they must be upsampled, the gain must not alter the
    // host's own buffers, or clearing the outputs would wipe inputs that share memory with them.
    // Otherwise the instrument reads the host's buffers directly.
    const bool copyInputs = useInputs && (numDecimators > 0 || gainIn != 1.0f || inputsAliasOutputs(inputs, outputs));
    if ((copyInputs && !scratchHolds(inputScratch.get(), frames))
        || (numDecimators > 0 && numOutputs > 0 && !scratchHolds(outputScratch.get(), frames))) {
        oversizeBlocks.fetch_add(1, std::memory_order_relaxed);
        clearOutputs(outputs, sampleFrames);
        detachHostEvents();
        return;
    }

    // Measured at the host's rate and before the input gain.
    processInputVuMeter(inputs, sampleFrames);

    float** instrumentInputs = inputs;
    if (copyInputs) {
        for (VstInt32 c = 0; c < numInputs; ++c) {
            float* scratch = inputScratch->getChannel(c);
            const float* source = inputs[c];
            // A missing input channel counts as silence; the scratch may still hold the previous
            // block.
            if (source == nullptr)
                std::fill(scratch, scratch + frames, 0.0f);
            else if (numDecimators > 0)
                upsamplers[static_cast<std::size_t>(c)].process(source, scratch, sampleFrames);
            else
                std::copy(source, source + sampleFrames, scratch);
            // Applied after upsampling, hence over all oversampled frames: 64 host samples at
            // factor 4 are 256 here.
            if (gainIn != 1.0f)
                for (VstInt32 i = 0; i < frames; ++i)
                    scratch[i] *= gainIn;
        }
        instrumentInputs = inputScratch->getChannels();
    }

    // Time, then generated events, then scaling: the scaling covers the sources as they stand, so
    // all of them must be attached before it runs.
    readHostTime(sampleFrames);
    takeGeneratedEvents();
    if (oversamplingFactor > 1)
        scaleEventPositions();

    float** target = numDecimators > 0 && numOutputs > 0 ? outputScratch->getChannels() : outputs;
    // Without an instrument this silence is the output. It also keeps the previous block's samples
    // in the scratch from being decimated again.
    clearOutputs(target, frames);
    if (instrument != nullptr)
        instrument->processReplacing(midiAggregator, instrumentInputs, target, frames);

    if (numDecimators > 0)
        decimate(outputs, sampleFrames);
    detachHostEvents();

    float gainOut = outputGain.load(std::memory_order_relaxed);
    // The decimation gain is applied once, whatever the number of stages, and is merged with the
    // output gain so that one pass at the host's rate is enough.
    if (numDecimators > 0)
        gainOut *= kDecimationGain;
    if (gainOut != 1.0f) {
        for (VstInt32 c = 0; c < numOutputs; ++c) {
            if (float* channel = outputs[c])
                for (VstInt32 i = 0; i < sampleFrames; ++i)
                    channel[i] *= gainOut;
        }
    }
    // Comes last, so the meter shows what the host receives.
    processOutputVuMeter(outputs, sampleFrames);
}

void VstPlugin::readHostTime(VstInt32 hostFrames)
{
    const VstTimeInfo* info = hostSendsTimeInfo ? getTimeInfo(HostTransport::kRequestedFlags) : nullptr;
    if (info != nullptr && (info->flags & kVstTempoValid) != 0) {
        const float hostTempo = static_cast<float>(info->tempo);
        // The first usable host tempo is taken even if it equals the current one, so that it is
        // announced once. After that only a different tempo counts.
        if (isUsableTempo(hostTempo) && (!hostTempoSeen || hostTempo != tempo.load(std::memory_order_relaxed))) {
            hostTempoSeen = true;
            tempo.store(hostTempo, std::memory_order_relaxed);
            inverseTempo.store(1.0f / hostTempo, std::memory_order_relaxed);
            tempoChanged.store(true, std::memory_order_relaxed);
            // Stored last and with release, so the timer that sees the flag also sees the new
            // tempo. The event itself is left to the UI thread.
            tempoEventPending.store(true, std::memory_order_release);
        }
    }
    // Called even without host time info, and after the tempo update, so it works with this
    // block's tempo. Frames and rate are the host's, not the oversampled ones.
    transport.update(info, hostFrames, static_cast<double>(sampleRate),
                     static_cast<double>(tempo.load(std::memory_order_relaxed)));
    if (info == nullptr)
        return;
    transportPlaying.store((info->flags & kVstTransportPlaying) != 0, std::memory_order_relaxed);
    // The instrument hears of starts and stops in the block where the host flags a change, not in
    // each block that plays.
    if ((info->flags & kVstTransportChanged) != 0 && instrument != nullptr) {
        if ((info->flags & kVstTransportPlaying) != 0)
            instrument->playbackStarted();
        else
            instrument->playbackStopped();
    }
}

// Hands over what the generators have collected since the previous swap.
void VstPlugin::takeGeneratedEvents()
{
    if (internalMidiOut != nullptr) {
        VstEvents* list = internalMidiOut->swapLists();
        if (midiAggregator.getNumSources() >= 2)
            midiAggregator.getSource(1).setEvents(list);
    }
    if (hostMidiOut != nullptr) {
        VstEvents* list = hostMidiOut->swapLists();
        // Sent before scaleEventPositions runs, so the host gets positions in its own frames. The
        // instrument receives the same list through source 2.
        if (list->numEvents > 0)
            sendVstEventsToHost(list);
        if (midiAggregator.getNumSources() >= 3)
            midiAggregator.getSource(2).setEvents(list);
    }
}

// Replaces the lists of all sources by copies with positions in oversampled frames. The originals
// stay as they are, since the host owns some of them and may have been handed others.
void VstPlugin::scaleEventPositions()
{
    // Runs on across the sources, which share one buffer: sources with 3, 0 and 2 events start at
    // 0, 3 and 3.
    std::size_t used = 0;
    const std::size_t capacity = oversampledEvents.size();
    for (std::size_t s = 0; s < midiAggregator.getNumSources(); ++s) {
        MidiEventsSource& source = midiAggregator.getSource(s);
        VstEvent** original = source.getEvents();
        const std::int64_t count = source.getCount();
        const std::size_t first = used;
        for (std::int64_t i = 0; i < count; ++i) {
            const VstEvent* event = original[i];
            // Only short MIDI events fit the buffer, so other types, such as system exclusive, do
            // not reach the instrument while oversampling is on.
            if (event == nullptr || event->type != kVstMidiType)
                continue;
            if (used == capacity) {
                droppedMidiEvents.fetch_add(1, std::memory_order_relaxed);
                // The loop goes on, so each event that finds no room is counted.
                continue;
            }
            VstMidiEvent& copy = oversampledEvents[used];
            std::memcpy(&copy, event, sizeof(VstMidiEvent));
            // Position 10 at factor 4 becomes 40.
            copy.deltaFrames = event->deltaFrames * oversamplingFactor;
            oversampledEventPointers[used] = reinterpret_cast<VstEvent*>(&copy);
            ++used;
        }
        source.setEvents(used > first ? oversampledEventPointers.data() + first : nullptr,
                         static_cast<std::int64_t>(used - first));
    }
}

// Halves the rate once per stage until the host's length is reached. With 3 stages, 64 host
// samples start as 512 and pass through 256 and 128.
void VstPlugin::decimate(float** outputs, VstInt32 sampleFrames)
{
    const VstInt32 numOutputs = cEffect.numOutputs;
    for (VstInt32 c = 0; c < numOutputs; ++c) {
        float* scratch = outputScratch->getChannel(c);
        VstInt32 length = sampleFrames << numDecimators;
        for (VstInt32 stage = 0; stage < numDecimators; ++stage) {
            length /= 2;
            const bool last = stage == numDecimators - 1;
            // Earlier stages work in place in the scratch and the last writes to the host. For a
            // null output the result stays in the scratch, but the filters still run, so their
            // history remains continuous.
            float* destination = last && outputs[c] != nullptr ? outputs[c] : scratch;
            // Each channel owns a run of consecutive filters, one per stage: with 3 stages,
            // channel 1 uses filters 3 to 5. The run depends on the current stage count, not on
            // the maximum.
            decimators[static_cast<std::size_t>(c * numDecimators + stage)].process(scratch, destination, length);
        }
    }
}

// ---------------------------------------------------------------------------
// State chunks

void VstPlugin::waitForPendingStateReaders() const
{
    // Works only after the slot has been exchanged: readers arriving later find the new content,
    // so the wait concerns those who may hold the old pointer. They stay just for one copy of the
    // text.
    while (pendingStateUsers.load() != 0)
        std::this_thread::yield();
}

void VstPlugin::parkState(std::string* text)
{
    // Takes ownership of the text. A state parked earlier and not yet applied is replaced and
    // lost; it is freed on return, after the wait for its readers.
    std::unique_ptr<std::string> displaced(pendingState.exchange(text));
    waitForPendingStateReaders();
}

bool VstPlugin::copyPendingState(std::string& out)
{
    // Has to be constructed before the load below and live until the copy is finished.
    PendingStateReader reader(pendingStateUsers);
    const std::string* parked = pendingState.load();
    if (parked == nullptr)
        return false;
    out = *parked;
    return true;
}

VstInt32 VstPlugin::getChunk(void** data, bool isPreset)
{
    if (data == nullptr)
        return 0;
    const SteadyClock::TimePoint now = SteadyClock::currentTime();
    // A parked state has not reached the instrument yet, so it is itself the answer: a host that
    // sets a state and reads it back at once gets the same bytes.
    if (!copyPendingState(cachedChunk)) {
        const auto sinceLast = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastChunkTime);
        // Reuse needs this wrapper, an earlier chunk and a recent call. Each call restarts the
        // window, so a quick series of calls keeps getting the same chunk.
        const bool reuse = hostIsAaxWrapper && !cachedChunk.empty() && sinceLast < kChunkReuseWindow;
        if (!reuse) {
            beforeGetState();
            cachedChunk = instrument != nullptr ? instrument->getStateAsString(useCompression()) : std::string();
            // A state too small to mean anything is replaced by a marker. applyState recognises it
            // and loads the initial state, so saving and restoring agree.
            if (cachedChunk.size() <= kMaxEmptyStateSize)
                cachedChunk = kDummyState;
        }
    }
    // The host is given a pointer into cachedChunk, which keeps ownership; the bytes are valid
    // until the next getChunk changes it.
    lastChunkTime = now;
    *data = cachedChunk.data();
    return static_cast<VstInt32>(cachedChunk.size());
}

VstInt32 VstPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (closing.load() || byteSize < 0)
        return 0;
    const bool hasBytes = data != nullptr && byteSize > 0;
    // Off the UI thread the state is copied, because the host's buffer is not ours to keep, and
    // left for the next main timer tick.
    if (hasBytes && !isUiThread()) {
        parkState(new std::string(static_cast<const char*>(data), static_cast<std::size_t>(byteSize)));
        return 1;
    }
    // An older parked state goes first; applied later by the timer, it would overwrite the one
    // given now.
    applyPendingState();
    applyState(hasBytes ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(byteSize))
                        : std::string());
    return 0;
}

void VstPlugin::applyPendingState()
{
    // Taking the pointer out makes this call its sole owner, so a state is applied once and is
    // freed even if applying throws.
    std::unique_ptr<std::string> taken(pendingState.exchange(nullptr));
    if (taken == nullptr)
        return;
    waitForPendingStateReaders();
    if (taken->empty())
        return;
    applyState(*taken);
    // Reached only when applying did not throw. The host is told separately by
    // notifyHostIfStateApplied.
    stateAppliedFromPending = true;
}

void VstPlugin::notifyHostIfStateApplied()
{
    if (!stateAppliedFromPending)
        return;
    // Cleared before the host is called, so a host that calls back does not cause a second notice.
    stateAppliedFromPending = false;
    updateDisplay();
}

VstInt32 VstPlugin::applyState(const std::string& text)
{
    // An empty or tiny text and the marker written by getChunk all lead to the initial state,
    // which is loaded even without an instrument test here.
    if (text.size() <= kMaxEmptyStateSize || text == kDummyState)
        return loadInitialState();
    if (instrument == nullptr)
        return 0;
    return instrument->setState(text) ? 1 : 0;
}

VstInt32 VstPlugin::loadStateFromFile(const std::string& path)
{
    std::string text;
    std::ifstream file(path, std::ios::binary);
    if (file)
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A read error discards what was read so far. Like a file that cannot be opened, it leaves an
    // empty text, and applyState then loads the initial state.
    if (file.bad())
        text.clear();
    return applyState(text);
}

bool VstPlugin::saveStateToFile(const std::string& path)
{
    // Called ahead of the save, as getChunk does ahead of reading the state.
    beforeGetState();
    return instrument != nullptr && instrument->saveToFile(path, false);
}

} // namespace Vudarar
