#include "shell/MVCVSTPluginInstance.h"

#include "shell/MVCVSTPluginFormat.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace juce {

std::atomic<int> MVCVSTPluginInstance::insideVSTCallback{0};

namespace {

const char* const kHostCapabilities[] = {
    "supplyIdle",          "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
    "receiveVstMidiEvent", "supportShell",  "sizeWindow",       "shellCategory",
};

// Names by effGetPlugCategory answer.
const char* const kCategoryNames[] = {
    "Unknown",  "Effect",      "Synth",           "Analysis", "Mastering", "Spacial", "Reverb",
    "Surround", "Restoration", "Offline Process", "Shell",    "Tone generation",
};

constexpr int kLastHandledHostOpcode = audioMasterEndEdit;
constexpr int kMidiEventBytes = 4;

// Makes a bundle's resource map current around a call into its code, and keeps
// track of a map the plug-in switched to meanwhile. Only modules loaded from a
// bundle have resource maps.
class ResourceMapScope {
public:
    explicit ResourceMapScope(ModuleHandle* handle)
        : module(handle), loader(handle != nullptr && handle->bundleRef != nullptr ? Vudarar::PluginBundleLoader::get()
                                                                                  : nullptr)
    {
        if (loader == nullptr)
            return;

        previous = loader->currentResourceMap();
        if (module->resFileId != 0)
            loader->useResourceMap(module->resFileId);
    }

    ~ResourceMapScope()
    {
        if (loader == nullptr)
            return;

        const auto now = loader->currentResourceMap();
        if (now != previous) {
            module->resFileId = now;
            loader->useResourceMap(previous);
        }
    }

    ResourceMapScope(const ResourceMapScope&) = delete;
    ResourceMapScope& operator=(const ResourceMapScope&) = delete;

private:
    ModuleHandle* const module;
    const std::shared_ptr<Vudarar::PluginBundleLoader> loader;
    int previous = 0;
};

String textFromBuffer(const char* buffer, std::size_t capacity)
{
    return String::fromUTF8(buffer, (int) strnlen(buffer, capacity));
}

String hostName()
{
    if (auto* app = JUCEApplicationBase::getInstance())
        return app->getApplicationName();

    return MVCVSTPluginInstance::kHostName;
}

VstIntPtr copyHostName(void* destination)
{
    if (destination != nullptr)
        hostName().copyToUTF8(static_cast<char*>(destination), MVCVSTPluginInstance::kHostNameCapacity);

    return 1;
}

VstIntPtr hostCanDo(const void* question)
{
    if (question == nullptr)
        return 0;

    const auto* text = static_cast<const char*>(question);
    for (const auto* capability : kHostCapabilities)
        if (std::strcmp(text, capability) == 0)
            return 1;

    return 0;
}

} // namespace

// ---------------------------------------------------------------------------

MVCVSTPluginInstance::InsideVSTCallbackScope::InsideVSTCallbackScope()
    : raised(MessageManager::existsAndIsCurrentThread())
{
    if (raised)
        ++insideVSTCallback;
}

MVCVSTPluginInstance::InsideVSTCallbackScope::~InsideVSTCallbackScope()
{
    if (raised)
        --insideVSTCallback;
}

// ---------------------------------------------------------------------------

MVCVSTPluginInstance::MVCVSTPluginInstance(ModuleHandle::Ptr module, const BusesProperties& buses, AEffect* effect,
                                           int blockSize, const Array<int>& metaIndices, double sampleRate,
                                           const String& productIdentifier)
    : AudioPluginInstance(buses),
      vstEffect(effect),
      vstModule(std::move(module)),
      name(vstModule != nullptr ? vstModule->pluginName : String()),
      floatInputPointers((std::size_t) kInitialChannelPointers, nullptr),
      doubleInputPointers((std::size_t) kInitialChannelPointers, nullptr),
      floatOutputPointers((std::size_t) kInitialChannelPointers, nullptr),
      doubleOutputPointers((std::size_t) kInitialChannelPointers, nullptr)
{
    bypassParam = std::make_unique<VST2BypassParameter>(*this);
    metaParameterIndices = metaIndices;
    if (vstModule != nullptr && vstModule->vstXml != nullptr)
        xmlInfo = VSTXMLInfo::createFor(*vstModule->vstXml);
    refreshParameterList();
    vstSupportsBypass = canDo("bypass") > 0;
    vstTakesResetAtNextBlock = canDo(kVstCanDoResetAtNextBlock) > 0;
    setRateAndBufferSizeDetails(sampleRate, blockSize);

    // Each instance starts with a fresh, anonymous identity, never saved. Analytics are
    // optional: a failure leaves the processor working without them.
    analyticsIdentity = std::make_unique<PropertySet>(false);
    try {
        analytics = Analytics::createAnalytics(*analyticsIdentity, getWrapperTypeDescription(wrapperType),
                                               productIdentifier, kProductName, kProductVersion,
                                               Analytics::kBuildRelease);
    } catch (const std::exception& error) {
        Logger::writeToLog(String(kAnalyticsFailedMessage) + error.what());
    } catch (...) {
        Logger::writeToLog(String(kAnalyticsFailedMessage) + "unknown error");
    }
}

MVCVSTPluginInstance::~MVCVSTPluginInstance()
{
    if (vstEffect != nullptr && vstEffect->magic == kEffectMagic) {
        auto* current = MessageManager::getInstanceWithoutCreating();
        // Holding the message manager's lock blocks the message thread: handing over would deadlock.
        if (MessageManager::existsAndIsCurrentThread()
            || (current != nullptr && current->currentThreadHasLockedMessageManager())) {
            shutdown();
        } else if (auto* messageManager = MessageManager::getInstanceWithoutCreating()) {
            messageManager->callFunctionOnMessageThread(
                [](void* instance) -> void* {
                    static_cast<MVCVSTPluginInstance*>(instance)->shutdown();
                    return nullptr;
                },
                this);
        }

        // No message loop ran the shutdown (none exists, or it no longer takes messages).
        if (vstEffect != nullptr)
            shutdown();
    }

    analytics.reset();
    stopTimer();
    cancelPendingUpdate();
}

void MVCVSTPluginInstance::shutdown()
{
    // No idle tick or display update may reach the effect once it is closed.
    stopTimer();
    cancelPendingUpdate();

    if (vstEffect != nullptr && vstEffect->magic == kEffectMagic && vstEffect->dispatcher != nullptr) {
        const ResourceMapScope resources(vstModule.get());
        try {
            vstEffect->dispatcher(vstEffect, effClose, 0, 0, nullptr, 0.0f);
        } catch (...) {
        }
    }

    vstModule = nullptr;
    vstEffect = nullptr;
}

void MVCVSTPluginInstance::initialise(double initialSampleRate, int initialBlockSize)
{
    if (initialised || vstEffect == nullptr)
        return;

    Logger::writeToLog("Initialising VST: " + (vstModule != nullptr ? vstModule->pluginName : String()) + " ("
                       + getVersion() + ")");

    initialised = true;
    setRateAndBufferSizeDetails(initialSampleRate, initialBlockSize);

    dispatch(effIdentify, 0, 0, nullptr, 0.0f);
    if (initialSampleRate > 0.0)
        dispatch(effSetSampleRate, 0, 0, nullptr, (float) initialSampleRate);
    if (initialBlockSize > 0) {
        engineBlockSize = jmax(MVCVSTPluginFormat::kMinimumCreationBlockSize, initialBlockSize);
        dispatch(effSetBlockSize, 0, engineBlockSize, nullptr, 0.0f);
    }
    dispatch(effOpen, 0, 0, nullptr, 0.0f);

    setRateAndBufferSizeDetails(initialSampleRate, initialBlockSize);

    if (vstEffect->numPrograms >= 2) {
        if (dispatch(effGetProgram, 0, 0, nullptr, 0.0f) != 0)
            dispatch(effSetProgram, 0, 0, nullptr, 0.0f);
    } else {
        dispatch(effSetProgram, 0, 0, nullptr, 0.0f);
    }

    for (int i = vstEffect->numInputs; --i >= 0;)
        dispatch(effConnectInput, i, 1, nullptr, 0.0f);
    for (int i = vstEffect->numOutputs; --i >= 0;)
        dispatch(effConnectOutput, i, 1, nullptr, 0.0f);

    if (dispatch(effGetPlugCategory, 0, 0, nullptr, 0.0f) != kPlugCategShell)
        updateProgramNameCache();

    wantsMidiMessages = canDo("receiveVstMidiEvent") > 0 || (vstEffect->flags & effFlagsIsSynth) != 0;
    takeLatencyFromEffect();
}

void MVCVSTPluginInstance::takeLatencyFromEffect()
{
    setLatencySamples(__atomic_load_n(&vstEffect->initialDelay, __ATOMIC_RELAXED));
}

pointer_sized_int MVCVSTPluginInstance::dispatch(int opcode, int index, pointer_sized_int value, void* ptr,
                                                 float opt) const
{
    if (vstEffect == nullptr || vstEffect->dispatcher == nullptr)
        return 0;

    const ScopedLock sl(lock);
    const InsideVSTCallbackScope insideCall;
    const ResourceMapScope resources(vstModule.get());

    try {
        return vstEffect->dispatcher(vstEffect, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

pointer_sized_int MVCVSTPluginInstance::dispatchWithoutLock(int opcode, int index, pointer_sized_int value, void* ptr,
                                                            float opt) const
{
    return MVCVSTPluginFormat::callEffect(vstEffect, opcode, index, value, ptr, opt);
}

MVCVSTPluginInstance::TextAnswer MVCVSTPluginInstance::fetchText(int opcode, int index, std::size_t capacity) const
{
    HeapBlock<char> buffer(capacity, true);
    TextAnswer answer;
    answer.result = dispatch(opcode, index, 0, buffer.get(), 0.0f);
    answer.text = textFromBuffer(buffer.get(), capacity);
    return answer;
}

pointer_sized_int MVCVSTPluginInstance::canDo(const char* capability) const
{
    return dispatch(effCanDo, 0, 0, const_cast<char*>(capability), 0.0f);
}

void MVCVSTPluginInstance::setExtraFunctions(std::unique_ptr<MVCVSTPluginFormat::ExtraFunctions> functions)
{
    extraFunctions = std::move(functions);
}

void MVCVSTPluginInstance::swapMidiFromEngine(MidiBuffer& destination)
{
    const ScopedLock sl(midiInLock);
    midiFromEngine.swapWith(destination);
    midiFromEngine.clear();
}

void MVCVSTPluginInstance::clearMidiFromEngine()
{
    const ScopedLock sl(midiInLock);
    midiFromEngine.clear();
}

// ---------------------------------------------------------------------------
// Host callback

VstIntPtr MVCVSTPluginInstance::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr, float opt)
{
    try {
        if (effect != nullptr && effect->resvd2 != 0)
            return reinterpret_cast<MVCVSTPluginInstance*>(effect->resvd2)
                ->handleHostCallback(opcode, index, value, ptr, opt);

        // The effect is still being created or opened.
        switch (opcode) {
        case audioMasterVersion: return kHostVstVersion;
        case audioMasterCurrentId: return MVCVSTPluginFormat::shellUIDToCreate;
        case audioMasterGetSampleRate: return kDefaultHostSampleRate;
        case audioMasterGetBlockSize: return kDefaultHostBlockSize;
        case audioMasterGetAutomationState: return 1;
        case audioMasterGetVendorString:
        case audioMasterGetProductString: return copyHostName(ptr);
        case audioMasterGetVendorVersion: return kHostVendorVersion;
        case audioMasterCanDo: return hostCanDo(ptr);
        default: return 0;
        }
    } catch (...) {
        return 0;
    }
}

VstIntPtr MVCVSTPluginInstance::handleHostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                                   float opt)
{
    if (opcode < 0 || opcode > kLastHandledHostOpcode)
        return 0;

    switch (opcode) {
    case audioMasterAutomate:
        if (auto* parameter = getParameters()[index])
            parameter->sendValueChangedMessageToListeners(opt);
        return 0;

    case audioMasterVersion: return kHostVstVersion;
    case audioMasterCurrentId: return MVCVSTPluginFormat::shellUIDToCreate;
    case audioMasterIdle: handleIdle(); return 0;

    case audioMasterPinConnected: {
        const auto channels = value == 0 ? getTotalNumInputChannels() : getTotalNumOutputChannels();
        return index < channels ? 0 : 1;
    }

    case audioMasterWantMidi: wantsMidiMessages = true; return 0;
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&hostTime);
    case audioMasterProcessEvents: processEventsFromEngine(static_cast<const VstEvents*>(ptr)); return 0;
    case audioMasterTempoAt: return extraFunctions != nullptr ? (VstIntPtr) extraFunctions->getTempoAt(value) : 0;
    case audioMasterIOChanged:
        if (vstEffect != nullptr)
            takeLatencyFromEffect();
        return 0;
    case audioMasterNeedIdle: startTimer(kIdleTimerIntervalMs); return 0;

    case audioMasterSizeWindow:
        if (auto* window = dynamic_cast<VSTEditorSizeHandler*>(getActiveEditor()))
            window->updateSizeFromEditor(index, (int) value);
        return 1;

    case audioMasterGetSampleRate:
        return getSampleRate() > 0.0 ? (VstIntPtr) getSampleRate() : kDefaultHostSampleRate;
    case audioMasterGetBlockSize: return getBlockSize() > 0 ? getBlockSize() : kDefaultHostBlockSize;
    case audioMasterGetCurrentProcessLevel: return isNonRealtime() ? kCurrentProcessLevelOffline : 0;
    case audioMasterGetAutomationState:
        return extraFunctions != nullptr ? extraFunctions->getAutomationState() : 0;
    case audioMasterGetVendorString:
    case audioMasterGetProductString: return copyHostName(ptr);
    case audioMasterGetVendorVersion: return kHostVendorVersion;
    case audioMasterCanDo: return hostCanDo(ptr);

    case audioMasterGetDirectory:
        if (vstModule != nullptr && vstModule->parentDirFSSpec.getSize() > 0)
            return reinterpret_cast<VstIntPtr>(vstModule->parentDirFSSpec.getData());
        return 0;

    case audioMasterUpdateDisplay: triggerAsyncUpdate(); return 0;

    case audioMasterBeginEdit:
        if (auto* parameter = getParameters()[index])
            parameter->beginChangeGesture();
        return 0;

    case audioMasterEndEdit:
        if (auto* parameter = getParameters()[index])
            parameter->endChangeGesture();
        return 0;

    default: return 0;
    }
}

void MVCVSTPluginInstance::processEventsFromEngine(const VstEvents* events)
{
    if (events == nullptr)
        return;

    const ScopedLock sl(midiInLock);
    for (int i = 0; i < events->numEvents; ++i) {
        const auto* event = events->events[i];
        if (event == nullptr)
            continue;

        if (event->type == kVstMidiType) {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            midiFromEngine.addEvent(midi->midiData, kMidiEventBytes, midi->deltaFrames);
        } else if (event->type == kVstSysExType) {
            const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
            if (sysex->sysexDump != nullptr && sysex->dumpBytes > 0)
                midiFromEngine.addEvent(sysex->sysexDump, sysex->dumpBytes, sysex->deltaFrames);
        }
    }
}

void MVCVSTPluginInstance::handleIdle()
{
    if (insideVSTCallback != 0 || ! MessageManager::existsAndIsCurrentThread())
        return;

    const InsideVSTCallbackScope insideCall;

    if (getActiveEditor() != nullptr)
        dispatch(effEditIdle, 0, 0, nullptr, 0.0f);

    Timer::callPendingTimersSynchronously();
    handleUpdateNowIfNeeded();

    for (int i = ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = ComponentPeer::getPeer(i))
            peer->performAnyPendingRepaintsNow();
}

void MVCVSTPluginInstance::timerCallback()
{
    if (dispatch(effIdle, 0, 0, nullptr, 0.0f) == 0)
        stopTimer();
}

void MVCVSTPluginInstance::handleAsyncUpdate()
{
    const ScopedLock sl(hostDisplayLock);
    if (! hostDisplayOpen) {
        hostDisplayPending = true;
        return;
    }
    updateHostDisplay(ChangeDetails().withProgramChanged(true).withParameterInfoChanged(true));
}

void MVCVSTPluginInstance::openHostDisplay()
{
    const ScopedLock sl(hostDisplayLock);
    hostDisplayOpen = true;
    if (std::exchange(hostDisplayPending, false))
        triggerAsyncUpdate();
}

void MVCVSTPluginInstance::closeHostDisplay()
{
    // Waits out an update the message thread is delivering right now.
    const ScopedLock sl(hostDisplayLock);
    hostDisplayOpen = false;
}

// ---------------------------------------------------------------------------
// Description queries

const String MVCVSTPluginInstance::getName() const
{
    const auto product = fetchText(effGetProductString, 0, kVstNameTextCapacity);
    if (product.result != 0 && product.text.isNotEmpty())
        return product.text;

    return name;
}

String MVCVSTPluginInstance::getVersion() const
{
    auto answer = dispatch(effGetVendorVersion, 0, 0, nullptr, 0.0f);
    if (answer == 0 || answer == -1)
        answer = vstEffect != nullptr ? vstEffect->version : 0;

    if (answer == 0)
        return {};

    const auto v = (uint32) answer;
    uint32 parts[4] = {};

    if (v < 10) {
        parts[0] = v;
    } else if (v < 10000) {
        parts[0] = v / 1000;
        parts[1] = v % 1000 / 100;
        parts[2] = v % 100 / 10;
        parts[3] = v % 10;
    } else if (v < 65536) {
        parts[0] = v / 10000;
        parts[1] = v % 10000 / 1000;
        parts[2] = v % 1000 / 100;
        parts[3] = v % 100 / 10;
    } else if (v < 0x650000) {
        parts[0] = v >> 16;
        parts[1] = (v >> 8) & 255;
        parts[2] = v & 255;
    } else {
        parts[0] = v / 10000000;
        parts[1] = v % 10000000 / 100000;
        parts[2] = v % 100000 / 1000;
        parts[3] = v % 1000;
    }

    return String(parts[0]) + "." + String(parts[1]) + "." + String(parts[2]) + "." + String(parts[3]);
}

int MVCVSTPluginInstance::getUID() const
{
    if (vstEffect != nullptr && vstEffect->uniqueID != 0)
        return vstEffect->uniqueID;

    return vstModule != nullptr ? vstModule->file.getFullPathName().hashCode() : 0;
}

String MVCVSTPluginInstance::getCategoryName() const
{
    const auto category = dispatch(effGetPlugCategory, 0, 0, nullptr, 0.0f);
    if (category >= 0 && category < (pointer_sized_int) numElementsInArray(kCategoryNames))
        return kCategoryNames[category];

    return {};
}

bool MVCVSTPluginInstance::supportsDoublePrecisionProcessing() const
{
    constexpr int both = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
    return vstEffect != nullptr && (vstEffect->flags & both) == both;
}

double MVCVSTPluginInstance::getTailLengthSeconds() const
{
    if (vstEffect == nullptr || (vstEffect->flags & effFlagsNoSoundInStop) != 0)
        return 0.0;

    const auto samples = dispatch(effGetTailSize, 0, 0, nullptr, 0.0f);
    if (samples >= kInfiniteTailSize)
        return std::numeric_limits<double>::infinity();

    if (samples >= 0 && getSampleRate() > 0.0)
        return (double) samples / getSampleRate();

    return 0.0;
}

bool MVCVSTPluginInstance::producesMidi() const
{
    return canDo("sendVstMidiEvent") > 0;
}

bool MVCVSTPluginInstance::supportsMPE() const
{
    return canDo("MPE") > 0;
}

void MVCVSTPluginInstance::fillInPluginDescription(PluginDescription& description) const
{
    const auto file = vstModule != nullptr ? vstModule->file : File();

    description.name = name;
    description.descriptiveName = fetchText(effGetEffectName, 0, kVstNameTextCapacity).text.trim();
    if (description.descriptiveName.isEmpty())
        description.descriptiveName = name;

    description.fileOrIdentifier = file.getFullPathName();
    description.uniqueId = description.deprecatedUid = getUID();
    description.lastFileModTime = file.getLastModificationTime();
    description.lastInfoUpdateTime = Time::getCurrentTime();
    description.pluginFormatName = MVCVSTPluginFormat::kFormatName;
    description.category = getCategoryName();
    description.manufacturerName = fetchText(effGetVendorString, 0, kVstNameTextCapacity).text.trim();
    description.version = getVersion();
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
    description.isInstrument = vstEffect != nullptr && (vstEffect->flags & effFlagsIsSynth) != 0;
}

void MVCVSTPluginInstance::getExtensions(ExtensionsVisitor& visitor) const
{
    struct Extensions : public ExtensionsVisitor::VSTClient {
        explicit Extensions(const MVCVSTPluginInstance& owner) : instance(owner) {}
        AEffect* getAEffectPtr() const noexcept override { return instance.vstEffect; }
        const MVCVSTPluginInstance& instance;
    };

    visitor.visitVSTClient(Extensions{*this});
}

// ---------------------------------------------------------------------------
// Buses

bool MVCVSTPluginInstance::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (getBusCount(true) <= 1 && getBusCount(false) <= 1) {
        const auto numInputs = vstEffect != nullptr ? vstEffect->numInputs : 0;
        const auto numOutputs = vstEffect != nullptr ? vstEffect->numOutputs : 0;
        return layouts.getMainInputChannels() <= numInputs && layouts.getMainOutputChannels() <= numOutputs;
    }

    return layouts == getBusesLayout();
}

String MVCVSTPluginInstance::pinLabel(bool isInput, int index) const
{
    const auto channels = isInput ? getTotalNumInputChannels() : getTotalNumOutputChannels();
    if (index < 0 || index >= channels)
        return {};

    VstPinProperties pin{};
    if (dispatch(isInput ? effGetInputProperties : effGetOutputProperties, index, 0, &pin, 0.0f) == 0)
        return {};

    return textFromBuffer(pin.label, (std::size_t) kMaxPinLabelLength);
}

bool MVCVSTPluginInstance::isChannelStereoPair(bool isInput, int index) const
{
    const auto channels = isInput ? getTotalNumInputChannels() : getTotalNumOutputChannels();
    if (index < 0 || index >= channels)
        return false;

    VstPinProperties pin{};
    if (dispatch(isInput ? effGetInputProperties : effGetOutputProperties, index, 0, &pin, 0.0f) == 0)
        return true;

    return (pin.flags & kVstPinIsStereo) != 0;
}

const String MVCVSTPluginInstance::getInputChannelName(int index) const
{
    return pinLabel(true, index);
}

const String MVCVSTPluginInstance::getOutputChannelName(int index) const
{
    return pinLabel(false, index);
}

bool MVCVSTPluginInstance::isInputChannelStereoPair(int index) const
{
    return isChannelStereoPair(true, index);
}

bool MVCVSTPluginInstance::isOutputChannelStereoPair(int index) const
{
    return isChannelStereoPair(false, index);
}

} // namespace juce
