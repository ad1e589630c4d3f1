// Cost of the library's voice-managed instruments per 512-frame stereo block at 48 kHz.
// Run: build/bench/voice_managed_synths_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/base/vqStreamInfo.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/blocks/SamplePlayback.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/instruments/analoguepoly/AnaloguePoly.h"
#include "dsp/instruments/bassline/VintageBassline.h"
#include "dsp/instruments/epiano/ElectricPianoModel.h"
#include "dsp/instruments/drum/BandLimitedOscillator.h"
#include "dsp/instruments/drum/DrumLadderFilter.h"
#include "dsp/instruments/drum/DrumSynth.h"
#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/instruments/fm6/FM6.h"
#include "dsp/instruments/physicalmodel/PhysicalModel.h"
#include "dsp/instruments/sampler/Sampler.h"
#include "dsp/instruments/scratcher/Scratcher.h"
#include "dsp/instruments/superanalog/SevenSawImpulseTable.h"
#include "dsp/instruments/superanalog/SevenSawOscillator.h"
#include "dsp/instruments/superanalog/SuperAnalog.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/instruments/miniclone/MiniClone.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include <unistd.h>

// Cost of the voice-managed instruments, in microseconds per 512-frame stereo block at 48 kHz:
// the vintage bassline holding one note, the electric piano with 16 voices and noise on, FM6
// with 8, 32 and 64 voices with its filters off and on, and AnaloguePoly with ten doubled voices
// (voices in a patch's pool), MiniClone in unison and with four held voices (its most); the
// sample cursor's frame reader in nanoseconds per frame, and the drum voices' ladder and
// band-limited saw per sample; PhysicalModel with sixteen plucked strings; the Scratcher playing
// a stereo sample along a gesture; sixteen seven-saw oscillators (SuperAnalog's) at full spread,
// and SuperAnalog itself with sixteen voices through their four-pole filters;
// the Sampler with 64 voices of a looping stereo sample, each through its four-pole filter on both
// channels; the drum with every section on, playing its cache, and a live hit beside the
// background voice finishing a recording.

namespace {

using namespace Ysk::Z5M;

constexpr int kManagedBenchBlock = 512;
constexpr float kManagedBenchRate = 48000.0f;

class ManagedBenchObserver : public vqObserver {
public:
    void notify(vqDSP*, int event, std::int64_t, const void* data, int, float) override
    {
        if (event == ObserverEvent::kVoiceRequest && data != nullptr) {
            const std::uint32_t grant = 1;
            std::memcpy(const_cast<void*>(data), &grant, sizeof(grant));
        }
    }
};

// A patch that lends its voice pool and its content cache to the instrument made inside it.
struct ManagedBenchPatch {
    ManagedBenchPatch() : voices(4096, 64), patch(nullptr, &info, &cache, &voices, &streams)
    {
        info.setSampleRate(kManagedBenchRate);
        info.blockSize = kManagedBenchBlock;
        streams.prepare(kManagedBenchBlock, 2);
    }
    // A 16-bit sample of noise at the bench rate, in the cache under `name`.
    Sample* adoptNoise(const char* name, int frames, int channels, std::uint32_t seed)
    {
        const std::size_t values = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
        auto* data = new std::uint8_t[values * sizeof(std::int16_t)]();
        std::uint32_t noise = seed;
        for (std::size_t i = 0; i < values; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const auto v = static_cast<std::int16_t>(noise >> 17);
            std::memcpy(data + i * sizeof v, &v, sizeof v);
        }
        auto* sample = new Sample(name, data, static_cast<std::uint32_t>(values * sizeof(std::int16_t)), nullptr);
        sample->numFrames = frames;
        sample->numChannels = channels;
        sample->bits = 16;
        sample->sampleRate = kManagedBenchRate;
        cache.adopt(sample, true, false);
        return sample;
    }
    content cache;
    vqStreamInfo info;
    Z5VoiceManager voices;
    Z5StreamManager streams;
    Z5Patch patch;
};

template <typename Instrument>
struct ManagedBenchSetup {
    explicit ManagedBenchSetup(vqDSP_Parent* parent = nullptr) : instrument(parent, &info), left(kManagedBenchBlock), right(kManagedBenchBlock)
    {
        info.setSampleRate(kManagedBenchRate);
        info.blockSize = kManagedBenchBlock;
        instrument.setObserver(new ManagedBenchObserver);
        instrument.prepare(&info);
        channels[0] = left.data();
        channels[1] = right.data();
    }
    void noteOn(int key)
    {
        Z5MidiEvent e;
        e.code = MidiEventCode::kNoteOn;
        e.data1 = static_cast<std::uint8_t>(key);
        e.data2 = 100;
        e.gain = 1.0f;
        instrument.handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
    }
    void block()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = 0;
        instrument.process(channels, channels, kManagedBenchBlock, &flags, 0);
    }
    // Times blocks for the benchmark's loop and reports microseconds per block and the voices held.
    void timeBlocks(benchmark::State& state, int voices)
    {
        double seconds = 0.0;
        std::int64_t blocks = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            block();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++blocks;
            benchmark::DoNotOptimize(left.data());
        }
        state.counters["voices"] = voices;
        state.counters["us_per_block"] = blocks > 0 ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
        state.SetItemsProcessed(blocks * kManagedBenchBlock);
    }

    vqStreamInfo info;
    Instrument instrument;
    std::vector<float> left;
    std::vector<float> right;
    float* channels[2] = {};
};

void BM_VintageBasslineHoldingOneNote(benchmark::State& state)
{
    ManagedBenchSetup<VintageBassline> setup;
    setup.instrument.setParameter(VintageBassline::kEQGain, 0.5f);
    setup.instrument.setParameter(VintageBassline::kDrive, 0.5f);
    setup.instrument.setParameter(VintageBassline::kAmpDecay, 1.0f);
    setup.noteOn(45);
    setup.block();
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        setup.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(setup.left.data());
    }
    state.counters["us_per_block"] = blocks > 0 ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
    state.SetItemsProcessed(blocks * kManagedBenchBlock);
}
BENCHMARK(BM_VintageBasslineHoldingOneNote);

void BM_ElectricPianoSixteenNoisyVoices(benchmark::State& state)
{
    ManagedBenchPatch host;
    ManagedBenchSetup<ElectricPianoModel> setup(&host.patch);
    setup.instrument.setParameter(ElectricPianoModel::kPolyphony, 1.0f);
    setup.instrument.setParameter(ElectricPianoModel::kNoiseMix, 1.0f);
    setup.instrument.setParameter(ElectricPianoModel::kNoiseDecay, 1.0f);
    setup.instrument.setParameter(ElectricPianoModel::kDecay, 1.0f);
    setup.block();
    for (int k = 0; k < 16; ++k)
        setup.noteOn(40 + 2 * k);
    setup.block();
    int voices = 0;
    for (Z5Voice* v = setup.instrument.getVoices(); v != nullptr; v = v->nextOfOwner)
        ++voices;
    setup.timeBlocks(state, voices);
}
BENCHMARK(BM_ElectricPianoSixteenNoisyVoices);

// Arguments: voices, 1 for both filters on ("LP4" and "BP2" with drive), 1 for all five effect
// slots holding the simplified stereo reverb.
void BM_Fm6Voices(benchmark::State& state)
{
    namespace Row = FM6::Fm6Row;
    ManagedBenchPatch host;
    ManagedBenchSetup<FM6::FM6> setup(&host.patch);
    FM6::FM6& fm6 = setup.instrument;
    fm6.setParameter(Row::kPolyphony, 1.0f);
    for (int k = 1; k < FM6::kFm6Operators; ++k)
        fm6.setParameter(Row::kOperatorEnabled + k, 1.0f);
    fm6.setParameter(Row::kOperator + Row::kOpFm + 1, 0.7f);
    fm6.setParameter(Row::kOperator + Row::kOperatorRows + Row::kOpFm + 2, 0.7f);
    if (state.range(1) != 0) {
        fm6.setParameter(Row::kFilter1Type, 1.0f / 23.0f);
        fm6.setParameter(Row::kFilter2Type, 5.0f / 23.0f);
        fm6.setParameter(Row::kFilter1Drive, 0.5f);
    }
    if (state.range(2) != 0) {
        constexpr float kReverbKind = 25.0f / 27.0f;
        for (int slot = 0; slot < FM6::kFm6EffectSlots; ++slot)
            fm6.setParameter(Row::kEffectKind + slot, kReverbKind);
    }
    setup.block();
    const int wanted = static_cast<int>(state.range(0));
    for (int k = 0; k < wanted; ++k)
        setup.noteOn(24 + k);
    setup.block();
    int voices = fm6.getVoiceCount();
    setup.timeBlocks(state, voices);
}
BENCHMARK(BM_Fm6Voices)
    ->Args({8, 0, 0})
    ->Args({32, 0, 0})
    ->Args({64, 0, 0})
    ->Args({8, 1, 0})
    ->Args({32, 1, 0})
    ->Args({64, 1, 0})
    ->Args({8, 0, 1})
    ->Args({64, 0, 1});

// Arguments: channels and bits (16 or 32); a looped sample read at a step of 1.3.
void BM_SamplePlaybackReadFrame(benchmark::State& state)
{
    constexpr int kBenchFrames = 48000;
    const int channels = static_cast<int>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    const std::size_t bytes = static_cast<std::size_t>(kBenchFrames * channels * bits / 8);
    auto* data = new std::uint8_t[bytes]();
    auto* sample = new Sample("bench", data, static_cast<std::uint32_t>(bytes), nullptr);
    sample->numFrames = kBenchFrames;
    sample->numChannels = channels;
    sample->bits = static_cast<std::int8_t>(bits);
    sample->sampleRate = kManagedBenchRate;
    sample->loopEnd = kBenchFrames;
    sample->loopLength = kBenchFrames / 2;
    SamplePlayback cursor;
    cursor.setOutputRate(kManagedBenchRate);
    cursor.start(sample, 0.0f, 1.3f);
    cursor.setLooping(true);
    float left = 0.0f;
    float right = 0.0f;
    constexpr int kBenchReads = 1024;
    for (auto _ : state) {
        for (int i = 0; i < kBenchReads; ++i)
            cursor.readFrame(&left, &right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations() * kBenchReads);
    sample->release();
}
BENCHMARK(BM_SamplePlaybackReadFrame)->Args({1, 16})->Args({2, 32});

void BM_AnaloguePolyTenDoubledVoices(benchmark::State& state)
{
    ManagedBenchPatch host;
    ManagedBenchSetup<AnaloguePoly> setup(&host.patch);
    setup.instrument.setData(AnaloguePoly::kVoiceListId, nullptr, 0);
    setup.instrument.setParameter(AnaloguePoly::kPolyphony, 1.0f);
    setup.instrument.setParameter(AnaloguePoly::kDoubling, 1.0f);
    setup.instrument.setParameter(AnaloguePoly::kOsc1Quad, 1.0f);
    setup.instrument.setParameter(AnaloguePoly::kLpfReso, 0.5f);
    setup.instrument.setParameter(AnaloguePoly::kMixDrive, 0.6f);
    setup.block();
    for (int k = 0; k < AnaloguePoly::kMaxVoices; ++k)
        setup.noteOn(40 + 3 * k);
    setup.block();
    int voices = 0;
    for (Z5Voice* v = setup.instrument.getVoices(); v != nullptr; v = v->nextOfOwner)
        ++voices;
    setup.timeBlocks(state, voices);
}
BENCHMARK(BM_AnaloguePolyTenDoubledVoices);

// MiniClone holding `keys` notes in polyphony mode `mode`, with noise and the analogue drift on.
void runMiniClone(benchmark::State& state, int mode, int keys)
{
    ManagedBenchPatch host;
    ManagedBenchSetup<MiniClone> setup(&host.patch);
    setup.instrument.setParameter(MiniCloneParameters::kPolyphony, static_cast<float>(mode) / 5.0f);
    setup.instrument.setParameter(MiniCloneParameters::kOsc2Volume, 0.8f);
    setup.instrument.setParameter(MiniCloneParameters::kOsc3Volume, 0.6f);
    setup.instrument.setParameter(MiniCloneParameters::kNoiseVolume, 0.3f);
    setup.instrument.setParameter(MiniCloneParameters::kAnalogueNess, 1.0f);
    setup.instrument.setParameter(MiniCloneParameters::kLpfCutoff, 0.6f);
    setup.instrument.setParameter(MiniCloneParameters::kLpfReso, 0.5f);
    setup.block();
    for (int k = 0; k < keys; ++k)
        setup.noteOn(40 + 5 * k);
    setup.block();
    int voices = 0;
    for (Z5Voice* v = setup.instrument.getVoices(); v != nullptr; v = v->nextOfOwner)
        ++voices;
    setup.timeBlocks(state, voices);
}

void BM_MiniCloneUnison(benchmark::State& state) { runMiniClone(state, MiniCloneParameters::kUnison, 1); }
BENCHMARK(BM_MiniCloneUnison);

void BM_MiniCloneFourVoices(benchmark::State& state) { runMiniClone(state, MiniCloneParameters::kFourVoices, 4); }
BENCHMARK(BM_MiniCloneFourVoices);

// The drum voices' ladder (stereo, envelope running, coefficients every 8 samples as the grain
// sections do) and the band-limited saw, per sample.
void BM_DrumLadderPerSample(benchmark::State& state)
{
    DrumLadderFilter ladder;
    ladder.setUp(DrumLadderFilter::kLowpass24, false, kManagedBenchRate, 0.5f, 0.8f, 0.4f, 2.0f, 1.0f);
    BandLimitedOscillator source;
    source.init(kManagedBenchRate, 0.0f);
    source.setFrequency(110.0f);
    std::int64_t samples = 0;
    for (auto _ : state) {
        for (int i = 0; i < kManagedBenchBlock; ++i) {
            if ((i & 7) == 0)
                ladder.updateCoefficients();
            float l = source.sawValue();
            float r = -l;
            ladder.process(l, r);
            source.phaseRamp();
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
        samples += kManagedBenchBlock;
        if (ladder.envelopeRunning == 0)
            ladder.setUp(DrumLadderFilter::kLowpass24, false, kManagedBenchRate, 0.5f, 0.8f, 0.4f, 2.0f, 1.0f);
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_DrumLadderPerSample);

void BM_BandLimitedSawPerSample(benchmark::State& state)
{
    BandLimitedOscillator osc;
    osc.init(kManagedBenchRate, 0.0f);
    osc.setFrequency(3100.0f);
    std::int64_t samples = 0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kManagedBenchBlock; ++i)
            sum += osc.saw();
        benchmark::DoNotOptimize(sum);
        samples += kManagedBenchBlock;
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_BandLimitedSawPerSample);

// Sixteen held plucked strings, each exciting its loop with a second of 16-bit mono noise.
void BM_PhysicalModelSixteenVoices(benchmark::State& state)
{
    ManagedBenchPatch host;
    host.adoptNoise("bench-exciter", 48000, 1, 1);
    ManagedBenchSetup<PhysicalModel> setup(&host.patch);
    setup.instrument.setData(PhysicalModel::kContent, "bench-exciter", 14);
    setup.instrument.idle();
    setup.block();
    for (int k = 0; k < 16; ++k)
        setup.noteOn(40 + 2 * k);
    setup.instrument.idle();
    setup.block();
    const int held = setup.instrument.getVoiceCount();
    setup.timeBlocks(state, held);
}
BENCHMARK(BM_PhysicalModelSixteenVoices);

// The Scratcher playing ten seconds of 16-bit stereo noise along a slow, long gesture.
void BM_ScratcherPlayingAGesture(benchmark::State& state)
{
    ManagedBenchPatch host;
    host.adoptNoise("bench-scratch", 480000, 2, 7);
    ManagedBenchSetup<Scratcher> setup(&host.patch);
    setup.instrument.setData(Scratcher::kContent, "bench-scratch", 14);
    const char motion[] = "3\n0, 0, 0\n50000, 4000, 0.5\n100000, 0, 0";
    const char fader[] = "2\n0, 1, 0\n100000, 1, 0";
    setup.instrument.setData(Scratcher::kFirstGestureId + Scratcher::kIdsPerGesture * 40, motion, sizeof motion);
    setup.instrument.setData(Scratcher::kFirstGestureId + Scratcher::kIdsPerGesture * 40 + 1, fader, sizeof fader);
    setup.noteOn(40);
    setup.block();
    setup.timeBlocks(state, setup.instrument.isPlaying() ? 1 : 0);
}
BENCHMARK(BM_ScratcherPlayingAGesture);

// Sixteen seven-saw oscillators at full spread with the sub mixed in, one 512-sample block each.
void BM_SevenSawOscillatorSixteenVoices(benchmark::State& state)
{
    constexpr int kBenchOscillators = 16;
    SevenSawImpulseTable::entries();
    SevenSawOscillator oscillators[kBenchOscillators];
    float increments[kBenchOscillators];
    for (int k = 0; k < kBenchOscillators; ++k) {
        oscillators[k].reset();
        oscillators[k].setControls(3.0f, 0.3f, 0.5f);
        increments[k] = 2.0f * 110.0f * std::exp2(static_cast<float>(k) / 4.0f) / kManagedBenchRate;
    }
    std::vector<float> out(kManagedBenchBlock);
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::fill(out.begin(), out.end(), 0.0f);
        for (int k = 0; k < kBenchOscillators; ++k)
            for (int i = 0; i < kManagedBenchBlock; ++i)
                out[static_cast<std::size_t>(i)] += oscillators[k].sample(increments[k]);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = kBenchOscillators;
    state.counters["us_per_block"] = blocks > 0 ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
    state.SetItemsProcessed(blocks * kManagedBenchBlock);
}
BENCHMARK(BM_SevenSawOscillatorSixteenVoices);

// SuperAnalog holding sixteen notes, a constant row adding to the detune, the sub mixed
// in and the filter half open with some resonance.
void BM_SuperAnalogSixteenVoices(benchmark::State& state)
{
    ManagedBenchPatch host;
    ManagedBenchSetup<SuperAnalog> setup(&host.patch);
    SuperAnalog& synth = setup.instrument;
    const int base = synth.getBase();
    synth.setParameter(SuperAnalog::kDetune, 1.0f);
    synth.setParameter(SuperAnalog::kShape, 0.3f);
    synth.setParameter(SuperAnalog::kSub, 0.5f);
    synth.setParameter(base + Z5Synth::kCutoff, 0.6f);
    synth.setParameter(base + Z5Synth::kResonance, 0.5f);
    synth.setParameter(base + Z5Synth::kRows + ModMatrix::kSourceField, static_cast<float>(ModMatrix::kConstant) / 32.0f);
    synth.setParameter(base + Z5Synth::kRows + ModMatrix::kDestinationField, 1.0f);
    synth.setParameter(base + Z5Synth::kRows + ModMatrix::kAmountField, 1.0f);
    for (int k = 0; k < 16; ++k)
        setup.noteOn(36 + 3 * k);
    setup.block();
    setup.timeBlocks(state, synth.getVoiceCount());
}
BENCHMARK(BM_SuperAnalogSixteenVoices);

// Sixty-four held voices of a two-second looping stereo 16-bit sample, the filter half open.
void BM_SamplerSixtyFourVoices(benchmark::State& state)
{
    constexpr int kBenchSampleFrames = 96000;
    ManagedBenchPatch host;
    Sample* sample = host.adoptNoise("bench-stereo", kBenchSampleFrames, 2, 7);
    sample->loopEnd = kBenchSampleFrames;
    sample->loopLength = kBenchSampleFrames / 2;
    ManagedBenchSetup<Sampler> setup(&host.patch);
    setup.instrument.setData(Sampler::kContent, "bench-stereo", 13);
    setup.instrument.setParameter(setup.instrument.getBase() + Z5Synth::kCutoff, 0.6f);
    setup.instrument.setParameter(setup.instrument.getBase() + Z5Synth::kResonance, 0.5f);
    for (int k = 0; k < 64; ++k)
        setup.noteOn(30 + k);
    setup.block();
    const int held = setup.instrument.getVoiceCount();
    setup.timeBlocks(state, held);
}
BENCHMARK(BM_SamplerSixtyFourVoices);

} // namespace

namespace {

// A patch with a content cache and a folder of generated noise files, holding one drum whose kit
// is the defaults plus the rows set (no kit files: the load finds none and keeps them).
struct DrumBench {
    static constexpr int kNoiseFrames = 44100;

    DrumBench()
        : folder(std::filesystem::temp_directory_path() / ("drum-bench-" + std::to_string(::getpid())))
        , voices(4096, 64)
        , patch(nullptr, &info, &cache, &voices, &streams)
    {
        info.setSampleRate(kManagedBenchRate);
        info.blockSize = kManagedBenchBlock;
        streams.prepare(kManagedBenchBlock, 2);
        std::filesystem::create_directories(folder / "Noises");
        std::uint32_t state = 1;
        auto write = [&](const std::string& name) {
            const std::size_t values = 2 * kNoiseFrames;
            auto* data = new std::uint8_t[values * sizeof(std::int16_t)];
            for (std::size_t i = 0; i < values; ++i) {
                state = state * 1664525u + 1013904223u;
                const auto v = static_cast<std::int16_t>(static_cast<std::int32_t>(state >> 16) - 32768);
                std::memcpy(data + i * sizeof(v), &v, sizeof(v));
            }
            Sample* sample = new Sample("bench", data, static_cast<std::uint32_t>(values * sizeof(std::int16_t)), nullptr);
            sample->numFrames = kNoiseFrames;
            sample->numChannels = 2;
            sample->sampleRate = 44100.0f;
            sample->bits = 16;
            sample->fileBits = 16;
            writeSampleAsWav(sample, (folder / "Noises" / name).string().c_str(), false, false);
            sample->release();
        };
        char name[32];
        write("NoiseBand100Hz.wav");
        for (const char* prefix : {"NoiseBand", "OP", "RD"})
            for (int band = 0; band < 12; ++band) {
                std::snprintf(name, sizeof(name), "%s%02d.wav", prefix, band);
                write(name);
            }
        for (int i = 0; i < 7; ++i) {
            std::snprintf(name, sizeof(name), "CY%02d.wav", i);
            write(name);
        }
        drum = std::make_unique<DrumSynth>(&patch, &info);
        drum->setObserver(new ManagedBenchObserver);
        drum->prepare(&info);
        const std::string path = folder.string();
        drum->setData(DrumSynth::kFolderId, path.c_str(), static_cast<std::int64_t>(path.size() + 1));
        drum->setData(DrumSynth::kRestoringId, nullptr, 0);
        drum->setParameter(DrumRow::kInstrument, 0.0f);
        drum->idle();
        block();
    }
    ~DrumBench()
    {
        drum.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void release(int key = 36)
    {
        Z5MidiEvent e;
        e.code = MidiEventCode::kNoteOff;
        e.data1 = static_cast<std::uint8_t>(key);
        drum->handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
    }
    void hit(int key = 36)
    {
        Z5MidiEvent e;
        e.code = MidiEventCode::kNoteOn;
        e.data1 = static_cast<std::uint8_t>(key);
        e.data2 = 127;
        e.gain = 1.0f;
        drum->handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
    }
    double block()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = 0;
        float* c[2] = {left.data(), right.data()};
        const auto start = std::chrono::steady_clock::now();
        drum->process(c, c, kManagedBenchBlock, &flags, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(left.data());
        return seconds;
    }

    std::filesystem::path folder;
    vqStreamInfo info;
    content cache;
    Z5VoiceManager voices;
    Z5StreamManager streams;
    Z5Patch patch;
    std::unique_ptr<DrumSynth> drum;
    std::vector<float> left = std::vector<float>(kManagedBenchBlock);
    std::vector<float> right = std::vector<float>(kManagedBenchBlock);
};

constexpr int kDrumBenchBlocksPerHit = 40; // 0.43 s of each hit

void reportDrum(benchmark::State& state, double seconds, std::int64_t blocks)
{
    state.counters["us_per_block"] = blocks > 0 ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
    state.SetItemsProcessed(blocks * kManagedBenchBlock);
}

// Every section on: a live hit (the K9 keeps it from the cache).
void BM_DrumLiveHitAllSections(benchmark::State& state)
{
    DrumBench bench;
    for (const int row : DrumSection::kOnRows)
        bench.drum->setParameter(row, 1.0f);
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        bench.release();
        bench.hit();
        for (int b = 0; b < kDrumBenchBlocksPerHit; ++b, ++blocks)
            seconds += bench.block();
    }
    reportDrum(state, seconds, blocks);
}
BENCHMARK(BM_DrumLiveHitAllSections)->Unit(benchmark::kMillisecond);

// A kick and both membranes recorded once, then played from the cache.
void BM_DrumCachePlayback(benchmark::State& state)
{
    DrumBench bench;
    bench.drum->setParameter(DrumRow::kMK9On, 0.0f);
    bench.drum->setParameter(DrumRow::kMKtOn, 1.0f);
    bench.drum->setParameter(DrumRow::kMKt2On, 1.0f);
    bench.hit();
    for (int b = 0; b < 400; ++b)
        bench.block();
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        bench.hit();
        for (int b = 0; b < kDrumBenchBlocksPerHit; ++b, ++blocks)
            seconds += bench.block();
    }
    state.counters["cached"] = bench.drum->isCacheValid() ? 1 : 0;
    reportDrum(state, seconds, blocks);
}
BENCHMARK(BM_DrumCachePlayback)->Unit(benchmark::kMillisecond);

// The same kit: a hit cut by the next one while it records, so that a live hit sounds beside
// the background voice finishing the recording; a parameter moved before each pair keeps both live.
void BM_DrumLiveHitWithBackgroundRecording(benchmark::State& state)
{
    DrumBench bench;
    bench.drum->setParameter(DrumRow::kMK9On, 0.0f);
    bench.drum->setParameter(DrumRow::kMKtOn, 1.0f);
    bench.drum->setParameter(DrumRow::kMKt2On, 1.0f);
    double seconds = 0.0;
    std::int64_t blocks = 0;
    float punch = 0.5f;
    for (auto _ : state) {
        punch = punch > 0.6f ? 0.5f : punch + 0.01f;
        bench.drum->setParameter(DrumRow::kKPunch, punch);
        bench.hit();
        bench.block();
        bench.hit(38);
        for (int b = 0; b < kDrumBenchBlocksPerHit; ++b, ++blocks)
            seconds += bench.block();
    }
    reportDrum(state, seconds, blocks);
}
BENCHMARK(BM_DrumLiveHitWithBackgroundRecording)->Unit(benchmark::kMillisecond);

} // namespace
