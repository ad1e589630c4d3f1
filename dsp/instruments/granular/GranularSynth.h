#pragma once
// The granular instrument: 64 voices that each play a cloud of grains cut from one shared
// sample, with noise, a VA oscillator, a morphing filter, three envelopes, two LFOs, four random
// sources and an eight-slot modulation matrix. Created by the patch host's part factory.
// process, handleMidi, serviceVoices and rendering run on the audio thread; idle and setData on
// the owner's non-audio thread, reaching the audio thread only through atomic exchanges of the
// sample and the window and their reader counts.

#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/instruments/base/template/Z5DaxSynth.h"
#include "dsp/instruments/granular/GranularParameters.h"
#include "dsp/instruments/granular/GranularSampleBuffer.h"
#include "dsp/instruments/granular/GranularVoice.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Ysk::Z5M {
class Z5Patch;
}

namespace Ysk::Z5M::Granular {

class GranularSynth : public Z5DaxSynth<64, 0> {
public:
    using Voice = GranularVoice;
    using ModulationSlot = GranularSlot;
    static constexpr std::int32_t kVoiceTag = 20;
    static constexpr std::uint32_t kSampleNameId = fourCharCode("smpl");
    static constexpr std::uint32_t kContentFolderId = fourCharCode("cntf");
    static constexpr const char* kListFile = "list.txt";
    static constexpr const char* kSampleExtension = ".wav";
    static constexpr int kDefaultBlock = 512;
    static constexpr float kFallbackRate = 44100.0f; // before the first prepare
    static constexpr std::uint64_t kPolyLimit = 32;
    static constexpr int kPolyStep = 8;
    static constexpr float kVolumeScale = 0.25f;
    static constexpr int kBendRangeSteps = 24; // the patch's bend ranges read s / 24
    static constexpr float kGlideMinimum = 0.01f;
    static constexpr float kGlideRange = 0.99f;
    static constexpr int kModWheelController = 1;
    static constexpr float kMidiScale = 1.0f / 127.0f;

    GranularSynth(vqDSP_Parent* parent, vqStreamInfo* info);
    ~GranularSynth() override;

    // Fills the instance's rows (constructor).
    void buildParameterTable(vqParameterInfo* rows);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void idle() override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool isParameterInfoDynamic(int index) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    bool isParameterHidden(int index) override { return index == envelopeRow(0, kEnvDelay); }

    void postProcess(float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void applyParameter(int index, float value) override;
    void switchDescriptors(int index, float value) override;
    bool renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset) override;
    void controller(const Z5MidiEvent& message) override;
    void resetControllers() override;
    void keyPressure(const Z5MidiEvent& message) override;
    void channelPressure(const Z5MidiEvent& message) override;
    void pitchBend(const Z5MidiEvent& message) override;

    // Cycles per 64-sample control tick of LFO k.
    float lfoRate(int k) const;
    float value(int row) const { return readValue(row); }
    float sampleRate() const;
    double samplesPerBeat() const { return getStreamSnapshot().samplesPerBeat; }

    // The sample a starting voice takes (counted in), or null; audio thread inside process.
    GranularSampleBuffer* acquireSample();
    // The window table, loaded atomically.
    const float* window() const { return windowTable.load(std::memory_order_acquire); }
    const GranularSampleBuffer* peekSample() const { return currentSample.load(std::memory_order_acquire); }
    // Idle thread: loads the pending sample / rebuilds the window now.
    void loadSample();
    void rebuildWindow();
    // Idle thread: publishes a sample (null for none); the old one is freed once no voice holds it.
    void replaceSample(std::unique_ptr<GranularSampleBuffer> fresh);
    int getLoadCount() const { return loadCount; }
    bool isLegato() const { return legato; }
    // The list names of this instrument's folder (idle thread).
    const std::string& getSampleName() const { return sampleName; }
    bool isSamplePending() const { return samplePending.load(); }
    int getRetiredCount() const { return static_cast<int>(retired.size()); }

    Voice& getVoice(int i) { return voices[static_cast<std::size_t>(i)]; }
    const ModulationSlot& getSlot(int m) const { return slots[static_cast<std::size_t>(m)]; }
    ModulationSlot* getSlots() { return slots.data(); }
    Z5Patch* getOwningPatch() const { return owningPatch; }

    // Read by the voices.
    float glideTime = kGlideMinimum;
    std::int32_t glideMode = 0;
    float expression = 1.0f;
    float bendRatio = 1.0f;
    float bendSemitones = 0.0f;
    float bendValue = 0.0f;
    float modWheel = 0.0f;
    float lastFrequency = 0.0f;
    float lastPitch = 0.0f;
    std::int32_t lastNote = -1;
    std::int32_t sampleTranspose = 0;
    std::int32_t sampleBaseNote = 0;
    float sampleFineTune = 0.0f;
    // Written by the idle thread's load and by row 79 on the audio thread.
    std::atomic<float> sampleGain{1.0f};
    std::atomic<float> normalisationGain{1.0f};
    float vaPitchRatio = 1.0f;
    std::vector<float> envelopeBuffer;
    std::vector<float> stereoBuffer;
    std::int64_t renderBlockSize = kDefaultBlock;

private:
    // Calls f(voice) for every active voice (none leaves the pool meanwhile).
    template <typename F>
    void forEachGranularVoice(F&& f)
    {
        for (std::size_t i = 0; i < voicePool.getActiveCount(); ++i)
            f(static_cast<Voice*>(voicePool.getVoice(i)));
    }
    void applyPolyphony(int step);
    void switchDescriptor(int row, bool synced);
    void updateLfoIncrements(int k);
    // Idle thread: the folder's list, published whole in row 75.
    void loadSampleList();
    void freeRetired();
    bool setSampleName(const std::string& name);

    ParameterNameStore nameStore;
    vqParameterInfo table[kParameterCount];
    InstanceDescriptors switched;
    Z5Patch* owningPatch = nullptr;
    std::array<ModulationSlot, kSlots> slots;
    std::array<Voice, kVoices> voices;

    std::string sampleName;
    std::string contentFolder;
    std::atomic<bool> samplePending{false};
    std::atomic<bool> windowDirty{true};
    std::atomic<bool> listPending{false};
    std::atomic<GranularSampleBuffer*> currentSample{nullptr};
    std::atomic<std::uint64_t> sampleReaders{0};
    std::atomic<float*> windowTable{nullptr};
    std::atomic<std::uint64_t> windowReaders{0};
    std::vector<std::unique_ptr<GranularSampleBuffer>> retired; // idle thread
    int loadCount = 0;
    // Row 75 with this instrument's list; earlier copies stay alive until destruction.
    std::vector<std::unique_ptr<vqParameterTypeString>> sampleLists;
    std::vector<std::unique_ptr<vqParameterInfo>> sampleRows;
    std::atomic<const vqParameterInfo*> sampleRow{nullptr};
};

} // namespace Ysk::Z5M::Granular
