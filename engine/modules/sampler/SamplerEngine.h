#pragma once
// The sampler oscillator module of a layer: owns one multisample, the sampler settings,
// the pool of sampler voices (memory or streaming mode), the region selection and the
// queues that take sample references off the audio thread. Set up, loaded and idled on
// the UI thread; its voices select regions and render on the audio thread.

#include "engine/model/kinds/VorOsc.h"
#include "engine/modules/sampler/LayerMidiRoute.h"
#include "engine/modules/sampler/mapping/MIDINote.h"
#include "engine/modules/sampler/mapping/RegionSelector.h"
#include "engine/modules/sampler/SamplerExtraSettings.h"
#include "engine/modules/sampler/voice/SamplerVoiceHost.h"
#include "engine/modules/sampler/voice/SamplerVoiceRetiring.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/threading/LockFreeQueue.h"
#include "framework/threading/MainTimer.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VorExpansion;

namespace Vor {
class MultiSample;
}

namespace Sampler {

class Engine : public VorOsc, public Vor::SamplerVoiceHost, public Vudarar::ISampleDataProviderInterface {
public:
    using SamplerExtraSettings = Sampler::SamplerExtraSettings;

    static constexpr const char* kTag = "@Sampler";

    static constexpr int kReverseParameter = kNumOscParameters;
    static constexpr int kFirstUnusedParameter = 12;
    static constexpr int kLastUnusedParameter = 15;
    static constexpr int kFormantShiftParameter = 16;
    static constexpr int kSampleStartParameter = 17;
    static constexpr int kSampleSelectParameter = 18;
    static constexpr int kOctaveShiftParameter = 19;
    static constexpr int kNumParameters = 20;

    static constexpr float kOnThreshold = 0.5f;
    static constexpr float kPercentMax = 100.0f;
    static constexpr float kFormantRange = 24.0f;
    static constexpr float kCentre = 0.5f;
    // "Sample Start" shows milliseconds with one decimal below this many seconds, whole
    // milliseconds below one second, seconds with two decimals above.
    static constexpr float kFineMillisecondsLimit = 0.02f;
    static constexpr std::uint32_t kDefaultScratchLength = 256;
    // The idle work also runs on the host's main timer from start to stop: the engine's
    // idle event comes only with the editor's tick, which never runs headless.
    static constexpr unsigned kIdleIntervalMs = 50;
    static constexpr int kNumScratchChannels = 4;
    static constexpr std::int64_t kDefaultStreamingBufferBits = 18;
    static constexpr const char* kStreamingBufferBitsKey = "samplerVoiceStreamingBufferBits";
    // An audition's note-off follows after the play range's duration, kept within these.
    static constexpr float kMinAuditionSeconds = 0.1f;
    static constexpr float kMaxAuditionSeconds = 10.0f;
    static constexpr std::uint8_t kNoteOnStatus = 0x90;
    static constexpr std::uint8_t kNoteOffStatus = 0x80;

    // ---- Program-state keys.
    static constexpr const char* kMultisampleKey = "multisample";
    static constexpr const char* kAutomapScriptKey = "automapScript";
    static constexpr const char* kAutomappingTypeKey = "automappingType";
    static constexpr const char* kMultisampleStateKey = "multisampleState";
    static constexpr const char* kPlayAtBaseKeyKey = "playAtBaseKey";
    static constexpr const char* kSingleKeyOverrideKey = "singleKeyOverride";
    static constexpr const char* kDefaultAutomapScript = "Default";

    // UI thread: the oscillator base, the settings in its extension slot, an empty
    // multisample and a full pool in the settings' mode.
    Engine(IVorInstrument* instrument, const std::string& uid);
    // UI thread: logs the streaming underruns of the module's life in one line when there were any.
    ~Engine() override;

    // ---- Value arithmetic (pure; any thread).
    // round-half-even(v × 48) − 24 semitones.
    static std::int32_t formantShiftOf(float value);
    // rint(2R v) − R octave steps.
    static std::int32_t octaveStepsOf(float value, std::int64_t range);
    static std::string formatSampleStart(float value, float rangeMs);
    // trunc(v (n − 1) + 0.5) clamped to the list: the entry "Sample Select" v picks of n.
    static std::size_t sampleSelectIndex(float value, std::size_t count);

    void start() override;
    void stop() override;
    // Prepared again: the voices' base, then the round robins start over, as after loading.
    void resume() override;
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override;
    void setParameter(int index, float value) override;
    void getProgramState(picojson::value& object, bool forState) override;
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // Audio thread, each control period: retired streaming voices whose reads are done go
    // back to the pool, then the module base's tick.
    void processControlRate() override;
    // UI thread, on the engine's idle tick: drains both release queues, applies a pending
    // "Sample Select".
    void onHostEvent() override;

    // ---- Multisamples (UI thread).
    // Reads `name` (or "multisamples/" + name) of `expansion` and installs it; false
    // (current multisample kept, its loads untouched) when it cannot be read.
    bool loadMultisample(VorExpansion* expansion, const std::string& name);
    // Publishes `multiSample` (owned from now on) with its round-robin states and frees
    // the previous one once no audio-thread reader holds it.
    void installMultisample(std::unique_ptr<Vor::MultiSample> multiSample);
    // Cancels the loader's jobs for this module, clears the pending mark and sends
    // progressEnded.
    void cancelSampleLoads();
    // Rebuilds the sampler-voice pool in the settings' mode and size, with processing
    // suspended, the voices stopped and retiring streaming voices settled.
    void configureSamplerVoices();
    void rebuildSampleSelectList();
    void applySampleSelect();
    // The first region's sample path without its last extension, "" with no region.
    std::string getSampleDataName();
    std::uint64_t getLoaderOwner() const { return loaderOwner(); }
    // The "streaming" setting (UI thread), and the mode of the pool built from it, which is
    // what the audio thread goes by: the setting changes before the pool is rebuilt.
    bool isStreaming() const { return samplerSettings->streaming; }
    bool isPoolStreaming() const { return poolStreaming.load(std::memory_order_relaxed); }

    // ---- Waveform display (UI thread): one waveform, the first region's sample. A provider's
    // refresh loads the current multisample's first region; with no region it keeps its data.
    int getNumWaveforms() override { return 1; }
    std::string getName(int index) override { return getSampleDataName(); }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;

    // ---- Audition (UI thread).
    // Posts a note-on for the owner layer through the audio-thread queue, and its note-off
    // after `seconds` (kept within the audition bounds) on the main timer, or earlier at the
    // next audition or multisample change. A stop or a preset load cancels the audition:
    // what is still queued for the layer is dropped. False without a layer or a host queue.
    bool auditionNote(std::int32_t note, std::int32_t velocity, float seconds = kMaxAuditionSeconds);
    // Resets the region at `index` for plain playback (no loop, transpose or fine tune, the
    // whole sample) and auditions its sample's root key at its highest velocity for the
    // play range's duration. False for an index past the list or a region without metadata.
    bool auditionRegion(std::size_t index);
    // Posts the pending audition note-off now, if any.
    void endAudition();
    // Drops the queued audition messages and forgets the pending note-off.
    void cancelAudition();
    bool isAuditionPending() const { return auditionKey >= 0; }

    // ---- Audio thread.
    // The selection for a note start; the caller holds getMultiSampleReaders().
    const RegionSelector::Selection& selectRegions(std::int32_t key, std::int32_t velocity, std::uint32_t kind);
    // Chokes every sampler voice of `group` in the active voices of the module.
    void chokeExclusiveGroup(std::int32_t group);
    Vor::MultiSample* getMultiSample() const { return multiSample.load(std::memory_order_seq_cst); }
    std::atomic<std::uint64_t>& getMultiSampleReaders() { return multiSampleReaders; }
    Vudarar::IBlockSizeBuffers& getScratchBuffers() { return scratchBuffers; }
    std::size_t getPoolCapacity() const { return poolCapacity; }

    SamplerExtraSettings& getSamplerSettings() { return *samplerSettings; }
    const SamplerExtraSettings& getSamplerSettings() const { return *samplerSettings; }
    bool isPlayAtBaseKey() const { return playAtBaseKey.load(std::memory_order_relaxed); }
    void setPlayAtBaseKey(bool on) { playAtBaseKey.store(on, std::memory_order_relaxed); }
    std::int32_t getSingleKeyOverride() const { return singleKeyOverride.load(std::memory_order_relaxed); }
    void setSingleKeyOverride(std::int32_t key) { singleKeyOverride.store(key, std::memory_order_relaxed); }
    const std::vector<std::string>& getSampleSelectList() const { return sampleSelectList; }
    std::string getSampleSelectPath() const;

    // ---- Sampler voice host (audio thread).
    double getSampleRate() const override;
    double getSamplePeriod() const override;
    Vor::SamplerVoicePool& getVoicePool() override { return *samplerVoicePool; }
    Vor::SamplerVoiceRetiring& getRetiring() override { return retiring; }
    float* const* getScratch() override { return scratchBuffers.getChannels() + 2; }
    float getSampleStartRangeMs() const override { return samplerSettings->sampleStartRangeMs; }
    std::uint32_t getStreamingBufferBits() const override { return streamingBufferBits; }
    bool isOfflineRender() const override;
    bool releaseSample(const std::shared_ptr<Vor::InMemorySampleData>& sample) override;
    bool releaseHead(const Vor::SamplePreloader::Ptr& head) override;
    // Once per block: voices whose streams are idle go back to the pool.
    void collectRetired() { retiring.collectRetired(*samplerVoicePool); }

    std::string automapScript = kDefaultAutomapScript;
    std::int64_t automappingType = 0;

private:
    // The rows' ranges and texts that depend on the settings or the sample list.
    std::pair<float, float> sampleStartRange(int index);
    std::pair<float, float> octaveShiftRange(int index);
    static std::string reverseText(float value);
    static std::string formantText(float value);
    std::string sampleStartText(int index, float value);
    std::string sampleSelectText(int index, float value);
    std::string octaveShiftText(int index, float value);

    void drainReleaseQueues();
    // The loaded-fraction step of the idle work: progressChanged while samples decode in the
    // background, 1.0 once on the tick that finds them all ready.
    void reportLoadProgress();
    bool idleTick(void*&);
    bool auditionTimeout(void*&);
    bool postLayerMidi(std::uint8_t status, std::int32_t note, std::int32_t velocity);
    std::uint64_t loaderOwner() const { return reinterpret_cast<std::uintptr_t>(this); }
    void destroyPool();

    std::unique_ptr<SamplerExtraSettings> samplerSettings;
    Vudarar::LockFreeQueue<std::shared_ptr<Vor::InMemorySampleData>> releaseQueue { kReleaseQueueEntries };
    Vudarar::LockFreeQueue<Vor::SamplePreloader::Ptr> headReleaseQueue { kReleaseQueueEntries };
    std::atomic<std::uint8_t> sampleSelectPending { 0 };
    std::atomic<std::uint64_t> sampleSelectReaders { 0 };
    std::atomic<Vor::MultiSample*> multiSample { nullptr };
    std::atomic<std::uint64_t> multiSampleReaders { 0 };
    // Published with the multisample it was built for (the old one freed with it).
    std::atomic<RegionSelector*> selector { nullptr };
    // What a note start selects without a multisample or a selector: built with the module,
    // never on the audio thread.
    const RegionSelector::Selection noSelection;
    std::atomic<std::int32_t> singleKeyOverride { -1 };
    std::atomic<bool> playAtBaseKey { false };
    // Set when the multisample came from a stored "multisampleState" or was edited: its
    // state is then always written.
    bool multisampleFromState = false;
    std::vector<std::string> sampleSelectList;
    Vudarar::IBlockSizeBuffers scratchBuffers { kNumScratchChannels, 0 };
    std::unique_ptr<Vor::SamplerVoicePool> samplerVoicePool;
    std::size_t poolCapacity = 0;
    std::atomic<bool> poolStreaming { false };
    // Short reads of the streaming voices of every pool this module had, logged once at its end.
    std::uint64_t streamingUnderruns = 0;
    Vor::SamplerVoiceRetiring retiring;
    std::uint32_t streamingBufferBits = static_cast<std::uint32_t>(kDefaultStreamingBufferBits);
    Vudarar::MainTimer::CallID idleCall;
    Vudarar::MainTimer::CallID auditionCall;
    // The auditioned key whose note-off is still to be posted; −1 for none.
    std::int32_t auditionKey = -1;
    LayerMidiRoute auditionRoute;
};

} // namespace Sampler
