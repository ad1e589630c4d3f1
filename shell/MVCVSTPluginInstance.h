#pragma once
// A VST 2 effect (AEffect) presented as a JUCE plug-in instance: host calls
// become dispatcher opcodes, the effect's host callback is answered here.
// Created on the message thread; effClose always runs there. dispatch, the
// parameters and the host callback may be called from any thread.

#include "framework/platform/Vst2Interface.h"
#include "shell/Analytics.h"
#include "shell/ModuleHandle.h"
#include "shell/VSTXMLInfo.h"
#include "shell/VstEventList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce {

// An editor window that follows the size the effect asks for (audioMasterSizeWindow).
class VSTEditorSizeHandler {
public:
    virtual ~VSTEditorSizeHandler() = default;
    virtual void updateSizeFromEditor(int width, int height) = 0;
};

// Host services an instance may ask for (MVCVSTPluginFormat::setExtraFunctions);
// nothing in the product attaches one.
struct MVCVSTExtraFunctions {
    virtual ~MVCVSTExtraFunctions() = default;
    virtual int64 getTempoAt(int64 samplePos) = 0;
    virtual int getAutomationState() = 0;
};

class MVCVSTPluginInstance : public AudioPluginInstance, public Timer, public AsyncUpdater {
public:
    class VST2BypassParameter;
    class VSTParameter;
    using AudioProcessor::BusesProperties;

    static constexpr int kHostVstVersion = kVstVersion;
    static constexpr int kHostVendorVersion = 257;
    static constexpr const char* kHostName = "Juce VST Host";
    static constexpr int kHostNameCapacity = 63; // bytes written, terminator included
    static constexpr int kDefaultHostSampleRate = 44100;
    static constexpr int kDefaultHostBlockSize = 512;
    static constexpr int kCurrentProcessLevelOffline = kVstProcessLevelOffline;
    static constexpr int kIdleTimerIntervalMs = 50;
    static constexpr int kInitialChannelPointers = 128;
    static constexpr int kMaxPinLabelLength = 64;
    static constexpr VstIntPtr kInfiniteTailSize = 0x7fffffff;
    static constexpr const char* kProductName = "FELU Viruz";
    static constexpr const char* kProductVersion = "1.1.5";
    static constexpr const char* kAnalyticsFailedMessage = "Usage analytics could not start: ";

    // Blocks.
    static constexpr int kMinimumPrepareBlockSize = 16;
    static constexpr double kDefaultTempo = 120.0;
    static constexpr int kDefaultTimeSignature = 4;
    static constexpr int kEventsReservedAtPrepare = 256;
    static constexpr int kEngineMidiReservedBytes = 16384;
    static constexpr int kSmpteSubframes = 80;
    static constexpr double kPullDownDivisor = 1.001;

    // Programs and state.
    static constexpr int kProgramNameTextCapacity = 256;
    static constexpr int kIndexedProgramNameCapacity = 264;
    static constexpr int kProgramNameChangeLength = 24; // characters sent with effSetProgramName
    static constexpr int kStoredNameBytes = 64; // name field of the temporary parameter store
    static constexpr int kStateChunkLimitMegabytes = 128;

    // Dispatcher calls in progress on the message thread, process-wide.
    static std::atomic<int> insideVSTCallback;

    // Counts a call into plug-in code for its lifetime, when made on the message thread.
    class InsideVSTCallbackScope {
    public:
        InsideVSTCallbackScope();
        ~InsideVSTCallbackScope();
        InsideVSTCallbackScope(const InsideVSTCallbackScope&) = delete;
        InsideVSTCallbackScope& operator=(const InsideVSTCallbackScope&) = delete;

    private:
        const bool raised;
    };

    // Built by the hosting format only; the caller stores the instance in the
    // effect's resvd2 and then calls initialise.
    MVCVSTPluginInstance(ModuleHandle::Ptr module, const BusesProperties& buses, AEffect* effect, int blockSize,
                         const Array<int>& metaParameterIndices, double sampleRate,
                         const String& productIdentifier);
    ~MVCVSTPluginInstance() override;

    // Opens the effect as a hosted plug-in; runs once.
    void initialise(double initialSampleRate, int initialBlockSize);

    // The dispatcher under `lock`; 0 without effect or when the effect throws. Any thread.
    pointer_sized_int dispatch(int opcode, int index, pointer_sized_int value, void* ptr, float opt) const;
    // The dispatcher without `lock`, for the calls an effect takes on any thread beside the
    // others (the bypass, the reset request), so that a block or a host's audio thread never
    // waits for a state load or a prepare that holds the lock; 0 without effect or when it throws.
    pointer_sized_int dispatchWithoutLock(int opcode, int index, pointer_sized_int value, void* ptr,
                                          float opt) const;

    // The host callback handed to the effect's entry point, and this instance's half of it.
    static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);
    VstIntPtr handleHostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // Description queries.
    String getVersion() const;
    int getUID() const;
    String getCategoryName() const;

    AEffect* getEffect() const noexcept { return vstEffect; }
    ModuleHandle* getModule() const noexcept { return vstModule.get(); }
    // Null when the analytics object could not be created.
    const Analytics::AnalyticsOwner* getAnalytics() const noexcept { return analytics.get(); }
    // Starts usage reporting at the first real use (prepare, an editor opened on screen),
    // never during a host's plug-in scan; later calls do nothing. Any thread but the audio thread.
    void activateAnalytics() { Analytics::activate(analytics.get()); }
    MVCVSTExtraFunctions* getExtraFunctions() const noexcept { return extraFunctions.get(); }
    void setExtraFunctions(std::unique_ptr<MVCVSTExtraFunctions> functions);

    // Hands the MIDI the effect sent since the last call over to `destination`
    // (swapped, under midiInLock); the instance keeps an empty buffer.
    void swapMidiFromEngine(MidiBuffer& destination);

    // AudioProcessor
    const String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(AudioBuffer<float>& buffer, MidiBuffer& midiMessages) override;
    void processBlock(AudioBuffer<double>& buffer, MidiBuffer& midiMessages) override;
    void processBlockBypassed(AudioBuffer<float>& buffer, MidiBuffer& midiMessages) override;
    void processBlockBypassed(AudioBuffer<double>& buffer, MidiBuffer& midiMessages) override;
    // What a VST3 host's setProcessing(false) calls, from whichever thread it uses: an effect
    // that takes a reset at its next block (kVstCanDoResetAtNextBlock) is only asked for one,
    // without the lock, so the call waits for nothing; any other effect gets mains off and on.
    void reset() override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return wantsMidiMessages; }
    bool producesMidi() const override;
    bool supportsMPE() const override;
    AudioProcessorParameter* getBypassParameter() const override;
    AudioProcessorEditor* createEditor() override; // a VSTPluginWindow when the effect has an editor
    bool hasEditor() const override;
    // Sizes the active VSTPluginWindow for an effect editor of width × height; false without one.
    bool resizeEditorWindow(int width, int height);
    // One parameter per effect parameter; its default is the effect's answer to the
    // parameter-default query, else the bundle's layout XML, else 0.
    void refreshParameterList() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const String getProgramName(int index) override;
    void changeProgramName(int index, const String& newName) override;
    void getStateInformation(MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation(MemoryBlock& destData) override;
    void setCurrentProgramStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    const String getInputChannelName(int index) const override;
    const String getOutputChannelName(int index) const override;
    bool isInputChannelStereoPair(int index) const override;
    bool isOutputChannelStereoPair(int index) const override;

    // AudioPluginInstance
    void fillInPluginDescription(PluginDescription& description) const override;
    void getExtensions(ExtensionsVisitor& visitor) const override;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    void* getPlatformSpecificData() override { return vstEffect; }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    // Timer: idle ticks requested by audioMasterNeedIdle.
    void timerCallback() override;
    // AsyncUpdater: program and parameter info changed (audioMasterUpdateDisplay).
    void handleAsyncUpdate() override;
    // Display updates reach the host only between prepareToPlay and releaseResources: a host
    // may tear its controller down on its own thread once it has released the processor, while
    // the message thread would still be telling that controller about an update.
    void openHostDisplay();
    void closeHostDisplay();

    // Fills the program-name cache.
    void updateProgramNameCache();
    String getCurrentProgramName();
    // The bodies of getProgramName and changeProgramName, run on the message thread.
    String programNameAt(int index);
    void renameProgram(int index, const String& newName);

    // The state as a VST 2 preset record: "FBCh"/"FPCh" for an effect that keeps
    // its state in a chunk, else "FxBk"/"FxCk". Chunks above maxMegabytes save empty.
    bool saveFxData(MemoryBlock& dest, bool isBank, int maxMegabytes);
    // Restores any of those records, in either byte order of the magics; false
    // for a record whose length is not the size given or that is of an unknown kind.
    bool loadFxData(const void* data, size_t dataSize);

    // Presents `parameter` as the host's bypass whether or not the effect can bypass
    // itself (the instance then renders bypassed blocks itself), and keeps its value in
    // the bank chunk record: a plug-in wrapper around the instance then keeps no bypass,
    // and no bypass state, of its own. Message thread, before the host reads the parameters.
    void adoptHostBypass(std::unique_ptr<AudioParameterBool> parameter);

    // The alert a refused host state shows.
    static constexpr const char* kStateRefusedTitle = "Saved state not restored";
    static constexpr const char* kStateRefusedMessage =
        "The saved state is damaged or is not a state of this plug-in. Nothing was changed: "
        "the plug-in keeps its current settings.";

    const VSTXMLInfo* getXmlInfo() const noexcept { return xmlInfo.get(); }
    const VstEventList& getEventsToEngine() const noexcept { return eventsToEngine; }

private:
    // Fetches a text answer into a zeroed buffer of `capacity` bytes.
    struct TextAnswer {
        pointer_sized_int result = 0;
        String text;
    };
    TextAnswer fetchText(int opcode, int index, std::size_t capacity) const;
    pointer_sized_int canDo(const char* capability) const;
    String pinLabel(bool isInput, int index) const;
    bool isChannelStereoPair(bool isInput, int index) const;
    void handleIdle();
    void processEventsFromEngine(const VstEvents* events);
    // Takes the effect's delay as the latency; the effect writes it on its own threads.
    void takeLatencyFromEffect();
    // effClose and the release of the module; message thread.
    void shutdown();

    template <typename Sample>
    void processAudio(AudioBuffer<Sample>& buffer, MidiBuffer& midiMessages, bool bypassed);
    template <typename Sample>
    void processSubBlock(AudioBuffer<Sample>& buffer, const MidiBuffer& midiMessages, int start, int length);
    template <typename Sample>
    void processBypassedWithoutEffect(AudioBuffer<Sample>& buffer);
    void updateTimeInfo();
    void fillEventList(const MidiBuffer& midiMessages, int blockLength, int start, int length);
    void callProcess(float** inputs, int numChannels, int length);
    void callProcess(double** inputs, int numChannels, int length);
    AudioBuffer<float>& scratchFor(float*) noexcept { return scratchFloat; }
    AudioBuffer<double>& scratchFor(double*) noexcept { return scratchDouble; }
    std::vector<float*>& scratchPointersFor(float*) noexcept { return scratchFloatPointers; }
    std::vector<double*>& scratchPointersFor(double*) noexcept { return scratchDoublePointers; }
    void clearMidiFromEngine();

    // Program records and the temporary parameter store.
    void writeProgramRecord(char* dest);
    bool restoreProgramRecord(const char* data, int64 available);
    MemoryBlock saveParameterStore();
    void restoreParameterStore(const MemoryBlock& store);

    AEffect* vstEffect = nullptr;
    ModuleHandle::Ptr vstModule;
    std::unique_ptr<MVCVSTExtraFunctions> extraFunctions;
    String name;
    mutable CriticalSection lock; // recursive
    std::atomic<bool> wantsMidiMessages{false};
    bool initialised = false;
    int engineBlockSize = 0; // the size last sent with effSetBlockSize; longer blocks are split
    std::atomic<bool> isPowerOn{false};
    bool lastBlockWasBypassed = false;
    bool vstSupportsBypass = false;
    bool vstTakesResetAtNextBlock = false;
    StringArray programNameCache;
    AudioBuffer<float> outOfPlaceBuffer;
    std::vector<float*> floatInputPointers;
    std::vector<double*> doubleInputPointers;
    std::vector<float*> floatOutputPointers;
    std::vector<double*> doubleOutputPointers;
    CriticalSection midiInLock;
    CriticalSection hostDisplayLock; // recursive: a host may release from inside an update
    bool hostDisplayOpen = false;    // both guarded by hostDisplayLock
    bool hostDisplayPending = false;
    MidiBuffer midiFromEngine;
    VstTimeInfo hostTime{};
    AudioBuffer<float> scratchFloat;
    std::vector<float*> scratchFloatPointers;
    AudioBuffer<double> scratchDouble;
    std::vector<double*> scratchDoublePointers;
    std::unique_ptr<VST2BypassParameter> bypassParam;
    std::unique_ptr<AudioParameterBool> hostBypass; // adopted; null unless adoptHostBypass ran
    VstEventList eventsToEngine;
    std::unique_ptr<VSTXMLInfo> xmlInfo;
    Array<int> metaParameterIndices;
    std::unique_ptr<PropertySet> analyticsIdentity; // outlives `analytics`
    std::unique_ptr<Analytics::AnalyticsOwner> analytics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MVCVSTPluginInstance)
};

// The host's bypass, mapped onto effSetBypass; owned by the instance, not in the parameter tree.
class MVCVSTPluginInstance::VST2BypassParameter final : public AudioPluginInstance::Parameter {
public:
    explicit VST2BypassParameter(MVCVSTPluginInstance& owner);

    void setValue(float newValue) override;
    float getValue() const override { return currentValue ? 1.0f : 0.0f; }
    float getValueForText(const String& text) const override;
    String getText(float value, int maximumStringLength) const override;
    float getDefaultValue() const override { return 0.0f; }
    String getName(int maximumStringLength) const override;
    String getLabel() const override { return {}; }
    bool isAutomatable() const override { return true; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    int getNumSteps() const override { return 2; }
    StringArray getAllValueStrings() const override { return valueStrings; }
    String getParameterID() const override { return {}; }

private:
    MVCVSTPluginInstance& parent;
    const StringArray onStrings, offStrings, valueStrings;
    std::atomic<bool> currentValue{false}; // set on the audio thread, read by the host's others
};

// One effect parameter in the host's parameter tree; the value lives in the effect.
// Host threads and the audio thread read and write it without the instance's lock.
class MVCVSTPluginInstance::VSTParameter final : public HostedAudioProcessorParameter {
public:
    static constexpr int kVersionHint = 1;
    static constexpr int kContinuousSteps = 0x7fffffff; // the toolkit's default step count
    static constexpr const char* kNumberCharacters = "-0123456789.";
    static constexpr int kCurrentTextLength = 1024;

    struct Layout {
        String name, label;
        StringArray shortNames; // shortest first
        float defaultValue = 0.0f;
        int numSteps = kContinuousSteps;
        bool isSwitch = false;
        StringArray valueStrings;
        const VSTXMLInfo::ValueType* valueType = nullptr;
    };

    VSTParameter(MVCVSTPluginInstance& owner, int effectIndex, bool isAutomatableParameter, bool isMeta,
                 Layout layout);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override { return layout.defaultValue; }
    String getName(int maximumStringLength) const override;
    String getLabel() const override;
    int getNumSteps() const override { return layout.numSteps; }
    bool isDiscrete() const override { return layout.numSteps != kContinuousSteps; }
    bool isBoolean() const override { return layout.isSwitch; }
    String getText(float value, int maximumStringLength) const override;
    float getValueForText(const String& text) const override;
    bool isAutomatable() const override { return automatable; }
    bool isMetaParameter() const override { return meta; }
    String getCurrentValueAsText() const override;
    StringArray getAllValueStrings() const override { return layout.valueStrings; }
    String getParameterID() const override { return String(index); }

    // Whether an effect holding `current` should be sent `next`.
    static bool differs(float current, float next) noexcept;

private:
    MVCVSTPluginInstance& instance;
    const int index;
    const bool automatable;
    const bool meta;
    const Layout layout;
    const StringArray onStrings, offStrings;
};

} // namespace juce
