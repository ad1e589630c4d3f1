#pragma once
// Oscillator module of a layer playing one wavetable list in four detunable lanes per voice,
// crossfading when "Index" moves to another table. Loading, publication, settings and state
// run on the UI thread; voices render, take notes and pitch on the audio thread.

#include "dsp/wavetables/VectorSmoother.h"
#include "dsp/wavetables/WavetableRenderCore.h"
#include "engine/model/kinds/VorOsc.h"
#include "engine/modules/oscillators/WavetableLoader.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/threading/MainTimer.h"
#include "framework/threading/ThrottledAction.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor::Osc {

class WavetableOsc : public VorOsc, public Vudarar::ISampleDataProviderInterface {
public:
    class MemorySamplePlayerSettings;
    class WavetableChanger;
    class Voice;
    class WaveformProvider;
    using RenderCore = Vudarar::Dsp::WavetableRenderCore;
    using VectorSmoother = Vudarar::Dsp::VectorSmoother;

    // The list the voices read, with the generation it was published under. Immutable once
    // published; a voice compares generations, never addresses.
    struct PublishedList {
        const WavetableList* list = nullptr;
        std::uint64_t generation = 0;
    };

    static constexpr const char* kTag = "@WTOSC";
    static constexpr int kNumLanes = 4;

    // ---- Parameters after the oscillator base's.
    static constexpr int kIndexParameter = kNumOscParameters;
    static constexpr int kFirstDetune = kIndexParameter + 1;
    static constexpr int kFirstPan = kFirstDetune + kNumLanes;
    static constexpr int kFirstVolume = kFirstPan + kNumLanes;
    static constexpr int kXFadeParameter = kFirstVolume + kNumLanes;
    static constexpr int kSelectParameter = kXFadeParameter + 1;
    static constexpr int kFirstPhase = kSelectParameter + 1;
    static constexpr int kNumParameters = kFirstPhase + kNumLanes;

    // ---- Value scales.
    static constexpr float kDefaultXFade = 0.31622776f;
    static constexpr float kLaneGainScale = 0.25f;
    // Detune ratio (a x + b) x + 1 for x = 2 v - 1.
    static constexpr float kDetuneSquare = 0.0003125f;
    static constexpr float kDetuneLinear = 0.025f;
    // Crossfade seconds: v x v x 100 x 0.001, at least kMinCrossfadeSeconds for the voices.
    static constexpr float kXFadeSpan = 100.0f;
    static constexpr float kMilli = 0.001f;
    static constexpr float kMinCrossfadeSeconds = 0.001f;
    static constexpr float kXFadeTenthsBelow = 0.02f;
    static constexpr const char* kSampleKey = "sample";
    static constexpr const char* kNoWavetableText = "---";
    // A sweep of "WavetableSelect" loads where it stops, this long after the last move.
    static constexpr unsigned kSelectDelayMs = 100;
    // The main-timer call that picks up selections made off the UI thread.
    static constexpr unsigned kSelectionPollMs = 0;
    static constexpr int kNumScratchChannels = 4;
    static constexpr std::uint32_t kDefaultScratchLength = 256;

    // UI thread.
    WavetableOsc(IVorInstrument* instrument, const std::string& uid);
    ~WavetableOsc() override;

    // ---- Value arithmetic (pure; any thread).
    // The table a value of "Index" picks among `numTables`: trunc((N - 1) v + 0.5), at least 0.
    static std::uint32_t tableIndexOf(float value, std::uint64_t numTables);
    // Crossfade seconds of "XFade" v; below 1 ms the value itself when exact, else 1 ms.
    static float crossfadeSeconds(float value, bool exact);
    static float detuneRatioOf(float value);

    void start() override;
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override;
    // Any thread. "Index" bumps the waveform version; "WavetableSelect" schedules a load.
    void setParameter(int index, float value) override;
    void getProgramState(picojson::value& object, bool forState) override;
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // ---- Waveform pictures (UI thread).
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override { return getInstanceName(); }

    // ---- Loading and publication (UI thread).
    WavetableLoader& getLoader() { return *loader; }
    // Hands `list` to the voices, waits until no voice reads the old one, then releases it.
    void publishWavetableList(const WavetableListPtr& list);
    const WavetableListPtr& getListOwner() const { return listOwner; }
    // Loads the system wavetable "WavetableSelect" names now.
    void loadSelectedWavetable();
    // The table samples the current list holds, over all its definitions.
    std::uint64_t getTotalTableSamples() const;

    // ---- Settings accessors.
    MemorySamplePlayerSettings& getWavetableSettings() { return *wavetableSettings; }
    const MemorySamplePlayerSettings& getWavetableSettings() const { return *wavetableSettings; }
    std::uint64_t getNumTables() const;
    std::uint64_t getTableLength() const;

    // ---- What the voices use (audio thread).
    std::atomic<std::uint64_t>& getReaderCount() { return readerCount; }
    const PublishedList* getPublishedList() const { return publishedList.load(std::memory_order_acquire); }
    Vudarar::IBlockSizeBuffers& getScratch() { return scratch; }
    bool isSelectionPending() const { return selectionPending.load(std::memory_order_acquire); }

private:
    // The table "Index" shows, the crossfade time and the name of the selected wavetable.
    std::string indexText(int index, float value);
    static std::string crossfadeText(float value);
    std::string selectionText(int index, float value);
    // Main timer: turns a selection made off the UI thread into a load.
    bool pollPendingSelection(void*&);
    void selectWavetable();
    void resizeScratch();
    void followHostTimer();

    std::unique_ptr<MemorySamplePlayerSettings> wavetableSettings;
    std::unique_ptr<WavetableLoader> loader;
    std::unique_ptr<WavetableChanger> changer;
    WavetableListPtr listOwner;
    std::unique_ptr<PublishedList> publishedRecord;
    std::atomic<const PublishedList*> publishedList { nullptr };
    std::uint64_t nextGeneration = 1;
    std::atomic<std::uint64_t> readerCount { 0 };
    std::atomic<bool> selectionPending { false };
    Vudarar::IBlockSizeBuffers scratch { kNumScratchChannels, 0 };
    Vudarar::MainTimer* pollTimer = nullptr;
    Vudarar::MainTimer::CallID selectionPoll;
};

// The wavetable shape and engine quality, saved with the oscillator settings under
// "pluginSettings". UI thread; voices read it when a note starts.
class WavetableOsc::MemorySamplePlayerSettings : public VorPlugin::Settings {
public:
    static constexpr std::int64_t kMaxOversampleAmount = RenderCore::kMaxOversampleAmount;
    static constexpr std::int64_t kMaxInterpolation = RenderCore::kNumInterpolations - 1;
    static constexpr std::int64_t kMaxTablesPerOctaveIdx =
        static_cast<std::int64_t>(WavetableLoadSettings::kTablesPerOctave.size()) - 1;
    // N 16 .. 256 and L 512 .. 4096.
    static constexpr std::int64_t kMaxNumWavetablesIdx = 4;
    static constexpr std::int64_t kMaxWavetableLengthIdx = 3;
    static constexpr float kDefaultDezipMillis = 20.0f;

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first; numbers are truncated and held to their ranges; other types keep the default.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;
    WavetableLoadSettings loadSettings() const;

    std::int64_t oversampleAmount = 0;
    std::int64_t tablesPerOctave = WavetableLoadSettings::kDefaultTablesPerOctaveIdx;
    std::int64_t interpolation = 0;
    bool removeRipples = true;
    bool fixedTableSize = true;
    float levelsDezipTimeMillis = kDefaultDezipMillis;
    float phaseDezipTimeMillis = kDefaultDezipMillis;
    std::uint64_t numTables = WavetableLoadSettings::kBaseNumWavetables << WavetableLoadSettings::kDefaultNumWavetablesIdx;
    std::uint64_t tableLength = WavetableLoadSettings::kBaseWavetableLength
                                << WavetableLoadSettings::kDefaultWavetableLengthIdx;
    std::int64_t numWavetablesIdx = WavetableLoadSettings::kDefaultNumWavetablesIdx;
    std::int64_t wavetableLengthIdx = WavetableLoadSettings::kDefaultWavetableLengthIdx;

private:
    // numTables and tableLength from their indexes.
    void updateTableSizes();
};

// The throttled load of "WavetableSelect". Owned by its module; UI thread.
class WavetableOsc::WavetableChanger : public Vudarar::ThrottledAction {
public:
    WavetableChanger(WavetableOsc& module, Vudarar::MainTimer* timer) : ThrottledAction(timer), module(module) {}
    void run() override { module.loadSelectedWavetable(); }

private:
    WavetableOsc& module;
};

// One note: two render cores (current and incoming) with their smoothers, the four lanes'
// ratios, pans, gains and phases, and the crossfade between tables. Built with the pool on the
// UI thread; everything else on the audio thread, without allocation, lock or throw.
class alignas(32) WavetableOsc::Voice : public VorOsc::OscVoice {
public:
    static constexpr std::uint32_t kNoIndex = 0xffffffffu;
    static constexpr std::uint64_t kNoGeneration = ~std::uint64_t { 0 };

    explicit Voice(Vudarar::VoiceOwner* owner);

    void start() override;
    void noteOn(int channel, int note, int velocity) override;
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setPitch(std::uint8_t note, float keytrackedNote) override { updateFrequency(keytrackedNote); }
    // Both cores' rate smoothing follows the rate; then the base re-applies every value.
    void setSampleRate(float rate) override;
    // Ends a crossfade running since the start by exchanging the cores, then snaps the smoothers.
    void trigger() override;
    void clear() override { resetSmoothers(); }
    // The instance is released: the cores forget the rate the last note left (a new note's
    // rate continues from it) and the smoothers the levels, as in a new voice.
    void reset() override;
    // The note ends: the voice forgets its list, so the next note binds afresh.
    void detachListener() override;
    void updateFrequency(float keytrackedNote);

    // ---- Core management.
    void switchTable(std::uint32_t index);
    void bindList(const PublishedList* published);
    void resetSmoothers();
    void selectRenderKernel();
    // Binds the published list when its generation differs; call with the reader count raised.
    void followPublishedList();

    WavetableOsc& wavetableModule() const { return *static_cast<WavetableOsc*>(module); }

    RenderCore cores[2];
    RenderCore* currentCore = &cores[0];
    RenderCore* incomingCore = &cores[1];
    Vudarar::Dsp::Float4 laneRatios;
    Vudarar::Dsp::Float4 lanePanLeft;
    Vudarar::Dsp::Float4 lanePanRight;
    Vudarar::Dsp::Float4 laneGains;
    Vudarar::Dsp::Float4 phaseOffsets {};
    bool levelsChanged = true;
    bool phaseChanged = true;
    // Left, right and phase offset of the current core, then of the incoming core.
    VectorSmoother currentLeft, currentRight, currentPhase;
    VectorSmoother incomingLeft, incomingRight, incomingPhase;
    float frequency = 1.0f;
    std::uint32_t oversampling = 1;
    float oversamplingInverse = 1.0f;
    std::uint32_t pendingIndex = 0;
    std::uint32_t currentIndex = 0;
    float rampBase = 0.0f;
    float rampStep = 0.0f;
    float crossfadeGain = 0.0f;
    std::int32_t crossfadeRemaining = 0;
    std::int32_t crossfadeLength = 1;
    const WavetableList* boundList = nullptr;
    std::uint64_t boundGeneration = kNoGeneration;
    bool pitchChanged = false;

private:
    void exchangeCores();
    void clearCrossfade();
    void renderCrossfadeChunk(float* left, float* right, int length);
};

// The waveform of the table "Index" selects, read from the module at each request. UI thread.
class WavetableOsc::WaveformProvider : public Vudarar::SampleProvider {
public:
    explicit WaveformProvider(WavetableOsc& module) : module(module) {}
    std::size_t getNumSamples() const override;
    float getSample(std::size_t index) const override;

private:
    WavetableOsc& module;
};

} // namespace Vor::Osc
