#pragma once
// The engine's VST 2 plug-in object: answers the host's dispatcher, runs each
// block through the instrument (with optional oversampling) and carries the state
// chunks. Built and driven on the UI thread; blocks arrive on the host's audio thread.

#include "framework/events/AsyncRunnableQueue.h"
#include "framework/plugin/AudioEffectX.h"
#include "framework/plugin/HostTransport.h"
#include "framework/voices/HalfBandDecimator.h"
#include "framework/voices/InstanceRandom.h"
#include "framework/events/HostQueues.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/voices/LinearUpsampler.h"
#include "framework/threading/MainTimer.h"
#include "framework/threading/MessageRing.h"
#include "framework/midi/MidiEventsAggregator.h"
#include "framework/midi/MidiEventsGenerator.h"
#include "framework/events/PicoEvents.h"
#include "framework/events/VuMeter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vudarar {

class Configuration;
class InternalPlugin;
class LocalEvents;
class MidiKeyboardState;
class ParametersDescription;
class PluginDescription;

class VstPlugin : public AudioEffectX, public picoevents::ScopedCallbacksHolder, public IHostQueues {
public:
    // Blocks at lower host rates are silent and never reach the instrument.
    static constexpr float kMinimumSampleRate = 44100.0f;
    // The rate the description's tail size is given at.
    static constexpr float kTailReferenceRate = 44100.0f;
    static constexpr float kConstructionSampleRate = 44100.0f;
    static constexpr int kMaxDecimators = 4;
    // Output scaling applied whenever oversampling is on (0x3F4CCCCD).
    static constexpr float kDecimationGain = 0.8f;
    static constexpr VstInt32 kNumMidiChannels = 16;
    // The host's answer to audioMasterGetCurrentProcessLevel during a non-realtime render.
    static constexpr VstInt32 kProcessLevelOffline = kVstProcessLevelOffline;
    static constexpr std::uint32_t kMidiOutCapacity = 256;
    // Event records for one oversampled block (host and generated events together).
    static constexpr int kMaxOversampledEvents = 1024;
    static constexpr unsigned kEditorTimerIntervalMs = 50;
    static constexpr float kDefaultTempo = 120.0f;
    // Pitch-bend events: a value 0..1 becomes a 14-bit number.
    static constexpr int kPitchBendSteps = 16384;
    static constexpr std::uint8_t kDefaultMidiChannelMarker = 255;
    static constexpr std::uint8_t kNoteOnStatus = 0x90;
    static constexpr std::uint8_t kControlChangeStatus = 0xB0;
    static constexpr std::uint8_t kPitchBendStatus = 0xE0;

    // State chunks.
    static constexpr const char* kAaxWrapperVendor = "VST2AAX";
    // Within this window a wrapper host's second state request gets the previous bytes.
    static constexpr std::chrono::milliseconds kChunkReuseWindow { 10 };
    // The state of a plug-in without a state of its own (69 bytes).
    static constexpr const char* kDummyState =
        "{\"isDummy\":true, \"unused\":\"----------------------------------------\"}";
    // States of this size or shorter stand for "no state".
    static constexpr std::size_t kMaxEmptyStateSize = 2;

    // Configuration keys of the editor scale.
    static constexpr const char* kScalingKey = "scaling";
    static constexpr const char* kScalingFolderKey = "scalingFolder";
    static constexpr float kDefaultEditorScale = 1.0f;
    // A stored editor scale outside these bounds counts as none (the scale is chosen again).
    static constexpr float kMinEditorScale = 0.25f;
    static constexpr float kMaxEditorScale = 8.0f;

    // `events` is owned from now on (its host is set to this object when it has
    // none); the descriptions are not owned; `instrument` may be null.
    VstPlugin(audioMasterCallback audioMaster, LocalEvents* events, PluginDescription* description,
              ParametersDescription* parameters, InternalPlugin* instrument);
    ~VstPlugin() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // SDK operations. The prepares (suspend, resume, setSampleRate, setBlockSize, and
    // setNumDecimators below) hold the instrument's structure, then the processing mutex: a block
    // waits only for a prepare, a prepare waits for a rebuild of the instrument's modules.
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    // The reset request (kVstResetVendorIndex), then the framework's vendor messages.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    void setBlockSize(VstInt32 size) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    VstInt32 processEvents(VstEvents* events) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    void setProgramName(const char* name) override;
    void getProgramName(char* name) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstPlugCategory getPlugCategory() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(const char* text) override;
    VstInt32 getGetTailSize() override;
    VstInt32 getNumMidiInputChannels() override;
    VstInt32 getNumMidiOutputChannels() override;

    // Operations for the engine facade to override.
    virtual std::string getDataFolder();
    virtual VuMeterProvider* getOutputVuMeter() { return &outputVuMeter; }
    virtual VuMeterProvider* getInputVuMeter() { return &inputVuMeter; }
    virtual void processOutputVuMeter(float** outputs, VstInt32 frames);
    virtual void processInputVuMeter(float** inputs, VstInt32 frames);
    virtual void notifyParameterChanged(VstInt32 index) {}
    virtual const MidiKeyboardState* getKeyboardState() { return nullptr; }
    virtual float getModWheelValue() { return 0.0f; }
    virtual float getPitchBendValue() { return 0.5f; }
    virtual void setInstrumentParameter(VstInt32 index, float value);
    // effClose, before close(): from now on blocks are silent and parameters and chunks ignored.
    virtual void prepareClose();
    virtual VstInt32 loadInitialState() { return 0; }
    virtual VstInt32 applyState(const std::string& text);
    virtual VstInt32 loadStateFromFile(const std::string& path);
    virtual bool saveStateToFile(const std::string& path);
    virtual bool wantsEditorTimer() { return false; }
    virtual void afterEditorOpen();
    virtual void beforeEditorClose();
    // The 50 ms editor tick, scheduled only while the editor is open.
    virtual bool onEditorTimer(void*& userData);
    virtual bool openEditor(void* parentView);
    virtual void beforeGetState() {}
    virtual std::uint8_t getDefaultMidiChannel() { return 0; }
    virtual bool useCompression();

    // Further operations (UI thread unless said otherwise).
    std::string getPathInDataFolder(const std::string& relative);
    // Oversampling by 2^n, n clamped to 0 .. kMaxDecimators.
    void setNumDecimators(VstInt32 n);
    // For hosts without time information.
    void setTempo(float bpm);
    // Queues a MIDI event for the next block (to the host as well when toHost). Not the audio thread.
    void sendMidiEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t data3, bool toHost);
    void notifyHostAutomate(VstInt32 index, float value, bool onlyIfAutomatable);
    // Asks the next block to put the sound back where a prepare leaves it: every voice and
    // module state as a suspend and a resume leave them, the random streams at their seeds and
    // the transport at beat 0. Any thread, the host's audio thread included: it only marks the
    // request, so it waits for nothing, allocates nothing and calls no editor or timer. A block
    // carries it out before its first event, or a later block while a rebuild holds the
    // instrument; a prepare (resume) takes it over.
    void requestReset() { resetRequested.store(true, std::memory_order_release); }
    bool isResetPending() const { return resetRequested.load(std::memory_order_acquire); }
    // Resets carried out by blocks so far.
    std::uint64_t getBlockResetCount() const { return blockResets.load(std::memory_order_relaxed); }
    // Applies a state parked by an off-UI-thread setChunk (UI thread).
    void applyPendingState();
    // Tells the host (updateDisplay) once after a parked state was applied.
    void notifyHostIfStateApplied();

    // IHostQueues.
    VstPlugin* getVstPlugin() override { return this; }
    MainTimer& getMainTimer() override { return mainTimer; }
    HostRunnableQueue& getRunnableQueue() override { return uiRunnables; }
    UiCallbackQueue& getUiCallbackQueue() override { return uiCallbackQueue; }
    AudioCallbackQueue& getAudioCallbackQueue() override { return audioCallbackQueue; }

    // What modules read of their host (either thread).
    float getSamplePeriod() const { return samplePeriod; }
    float getOversamplingFactorFloat() const { return oversamplingFactorFloat; }
    float getOversamplingFactorInverse() const { return oversamplingFactorInverse; }
    VstInt32 getOversamplingFactor() const { return oversamplingFactor; }
    VstInt32 getNumDecimators() const { return numDecimators; }
    float getTempo() const { return tempo.load(std::memory_order_relaxed); }
    float getInverseTempo() const { return inverseTempo.load(std::memory_order_relaxed); }
    bool hasTempoChanged() const { return tempoChanged.load(std::memory_order_relaxed); }
    // The instrument's control tick takes the flag.
    void clearTempoChanged() { tempoChanged.store(false, std::memory_order_relaxed); }
    // Whether the host's transport plays, as its latest time info said (false without one).
    bool isTransportPlaying() const { return transportPlaying.load(std::memory_order_relaxed); }
    // Audio thread: the host's position at the start of the block being rendered.
    const HostTransport& getTransport() const { return transport; }

    InternalPlugin* getInstrument() const { return instrument; }
    LocalEvents* getEvents() const { return events; }
    PluginDescription* getDescription() const { return description; }
    ParametersDescription* getParametersDescription() const { return parameters; }
    Configuration* getConfiguration() const { return configuration; }
    MidiEventsAggregator& getMidiAggregator() { return midiAggregator; }
    MidiEventsGenerator* getHostMidiOut() const { return hostMidiOut.get(); }
    MidiEventsGenerator* getInternalMidiOut() const { return internalMidiOut.get(); }
    std::mutex& getProcessingMutex() { return processingMutex; }

    bool isHostAaxWrapper() const { return hostIsAaxWrapper; }
    bool doesHostSendTimeInfo() const { return hostSendsTimeInfo; }
    bool isSuspended() const { return suspended; }
    bool isClosing() const { return closing.load(std::memory_order_relaxed); }
    // Whether the host renders offline (asked once per block on the audio thread); any thread.
    bool isRenderingOffline() const { return renderingOffline.load(std::memory_order_relaxed); }
    float getEditorScale() const { return editorScale; }
    const std::string& getEditorScaleFolder() const { return editorScaleFolder; }
    void setInputGain(float gain) { inputGain.store(gain, std::memory_order_relaxed); }
    void setOutputGain(float gain) { outputGain.store(gain, std::memory_order_relaxed); }
    float getInputGain() const { return inputGain.load(std::memory_order_relaxed); }
    float getOutputGain() const { return outputGain.load(std::memory_order_relaxed); }
    bool hasPendingState() const { return pendingState.load() != nullptr; }

    // Blocks answered with silence because the host rate was too low, because
    // they were longer than the announced block size, or because the instrument threw.
    std::uint64_t getLowRateBlockCount() const { return lowRateBlocks.load(std::memory_order_relaxed); }
    std::uint64_t getOversizeBlockCount() const { return oversizeBlocks.load(std::memory_order_relaxed); }
    std::uint64_t getFailedBlockCount() const { return failedBlocks.load(std::memory_order_relaxed); }
    // Events dropped because an oversampled block held more than kMaxOversampledEvents.
    std::uint64_t getDroppedMidiEventCount() const { return droppedMidiEvents.load(std::memory_order_relaxed); }

protected:
    // The every-tick main-timer call: parked state, tempo event, low-rate report.
    bool onMainTimerTick(void*& userData);
    bool drainUiCallbackQueue(void*& userData);

    // Block processing (audio thread, under processingMutex).
    void renderBlock(float** inputs, float** outputs, VstInt32 sampleFrames);
    void readHostTime(VstInt32 hostFrames);
    // A pending reset, when the instrument admits it now; otherwise it stays pending.
    void takeResetRequest();
    void takeGeneratedEvents();
    void scaleEventPositions();
    void decimate(float** outputs, VstInt32 sampleFrames);
    void clearOutputs(float** outputs, VstInt32 frames);
    void detachHostEvents();
    bool inputsAliasOutputs(float** inputs, float** outputs) const;
    bool scratchHolds(const IBlockSizeBuffers* scratch, VstInt32 frames) const;

    // A prepare, under processingMutex.
    void resizeScratch(VstInt32 frames);

    void chooseEditorScale();
    void subscribeToEvents();
    void parkState(std::string* text);
    bool copyPendingState(std::string& out);
    void waitForPendingStateReaders() const;

    MainTimer mainTimer;
    HostRunnableQueue uiRunnables;
    MainTimer::CallID mainTimerCall;

    float oversamplingFactorFloat = 1.0f;
    float oversamplingFactorInverse = 1.0f;
    float samplePeriod = 1.0f / kConstructionSampleRate;
    VstInt32 oversamplingFactor = 1;
    VstInt32 numDecimators = 0;

    InternalPlugin* instrument;
    bool hostIsAaxWrapper = false;
    std::atomic<bool> closing { false };
    std::atomic<bool> renderingOffline { false };
    std::mutex processingMutex;
    // The host rate, readable before the block takes the mutex.
    std::atomic<float> processingRate { AudioEffect::kDefaultSampleRate };

    std::atomic<float> tempo { kDefaultTempo };
    std::atomic<float> inverseTempo { 1.0f / kDefaultTempo };
    std::atomic<bool> tempoChanged { true };
    std::atomic<bool> transportPlaying { false };
    // Set by the audio thread when the host tempo changed; the main-timer tick fires the event.
    std::atomic<bool> tempoEventPending { false };
    bool hostTempoSeen = false; // audio thread
    // The instance's own random states: scoped around its blocks, prepare and release, and back
    // to their seeds at each prepare (resume).
    InstanceRandom random;
    HostTransport transport;    // audio thread
    std::atomic<bool> resetRequested { false };
    std::atomic<std::uint64_t> blockResets { 0 };
    bool hostSendsTimeInfo = false;

    MidiEventsAggregator midiAggregator;
    LocalEvents* events;
    ParametersDescription* parameters;
    PluginDescription* description;
    std::unique_ptr<MidiEventsGenerator> hostMidiOut;
    std::unique_ptr<MidiEventsGenerator> internalMidiOut;
    // Copies of one block's events with positions at the oversampled rate.
    std::vector<VstMidiEvent> oversampledEvents;
    std::vector<VstEvent*> oversampledEventPointers;

    VuMeterProvider outputVuMeter;
    VuMeterProvider inputVuMeter;

    SteadyClock::TimePoint lastChunkTime;
    std::string cachedChunk;
    std::atomic<std::string*> pendingState { nullptr };
    std::atomic<std::uint64_t> pendingStateUsers { 0 };
    bool destroying = false;

    UiCallbackQueue uiCallbackQueue;
    AudioCallbackQueue audioCallbackQueue;

    std::atomic<float> inputGain { 1.0f };
    std::atomic<float> outputGain { 1.0f };

    MainTimer::CallID editorTimerCall;
    MainTimer::CallID uiQueueCall;
    bool suspended = false;
    bool stateAppliedFromPending = false;

    std::atomic<bool> midiInputSeen { false };
    bool midiActivityReported = false;

    Configuration* configuration = nullptr;
    float editorScale = kDefaultEditorScale;
    std::string editorScaleFolder;

    std::unique_ptr<IBlockSizeBuffers> inputScratch;
    std::unique_ptr<IBlockSizeBuffers> outputScratch;
    std::vector<LinearUpsampler> upsamplers;
    std::vector<HalfBandDecimator> decimators;

    std::atomic<std::uint64_t> lowRateBlocks { 0 };
    std::atomic<std::uint64_t> oversizeBlocks { 0 };
    std::atomic<std::uint64_t> failedBlocks { 0 };
    std::atomic<std::uint64_t> droppedMidiEvents { 0 };
    bool lowRateReported = false;
    bool tracked = false;
};

} // namespace Vudarar
