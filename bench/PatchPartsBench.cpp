// Cost of the parts only the library's patch host makes, per 128-frame stereo block.
// Run: build/bench/patch_parts_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/base/vqStreamInfo.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/effects/patch-parts/AudioRecorder.h"
#include "dsp/effects/patch-parts/BeatCutter.h"
#include "dsp/effects/patch-parts/ChordDisplay.h"
#include "dsp/effects/patch-parts/ConvolutionLeslie.h"
#include "dsp/effects/patch-parts/DJPlatter.h"
#include "dsp/effects/patch-parts/Harmonizer.h"
#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "dsp/effects/patch-parts/SynthMulti.h"
#include "dsp/effects/patch-parts/SynthMultiV2.h"
#include "dsp/effects/patch-parts/VocalCords.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the parts only the patch host makes, in microseconds per 128-frame stereo block at
// 44.1 and 192 kHz: the rotary convolution with 1024-tap responses, the beat cutter with every
// event kind forced, the platter in a backspin, the chord display (mean and worst block, the
// one that analyses a frame), the recorder's ring clear on a switch to "Record", and the step
// sequencer's process with a step event in every block, the harmonizer with 8 voices
// and the voice instrument with 16, and both synth multi-effect chains with every stage on (and
// their block that serves a clear request).
namespace patch_parts {

namespace {

using namespace Ysk::Z5M;

constexpr int kPartBlock = 128;
constexpr int kPartSignalBlocks = 64;
constexpr int kLeslieLength = 1024;
constexpr int kLeslieResponses = 8;

struct PartSignal {
    PartSignal()
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        for (auto& c : data) {
            c.resize(kPartBlock * kPartSignalBlocks);
            for (float& v : c)
                v = dist(rng);
        }
        for (auto& w : work)
            w.resize(kPartBlock);
    }
    float** load(std::int64_t k)
    {
        const std::size_t at = static_cast<std::size_t>(k % kPartSignalBlocks) * kPartBlock;
        for (int c = 0; c < 2; ++c) {
            std::copy_n(data[c].begin() + static_cast<std::ptrdiff_t>(at), kPartBlock, work[c].begin());
            pointers[c] = work[c].data();
        }
        return pointers;
    }
    std::vector<float> data[2];
    std::vector<float> work[2];
    float* pointers[2] = {};
};

void prepareRecord(vqStreamInfo& info, float rate)
{
    info.setSampleRate(rate);
    info.blockSize = kPartBlock;
    info.setTempo(120.0);
    info.updateBeatRate();
    info.playing = 1;
}

void advance(vqStreamInfo& info)
{
    info.songPosition += kPartBlock * info.beatsPerSample;
    info.barStart = std::floor(info.songPosition / info.beatsPerBar) * info.beatsPerBar;
}

void reportBlocks(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kPartBlock);
    state.counters["us_per_block"] = benchmark::Counter(1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

template <typename Module>
void runBlocks(benchmark::State& state, Module& module, vqStreamInfo& info)
{
    PartSignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        float** io = signal.load(k++);
        std::uint64_t flags = 0;
        module.process(io, io, kPartBlock, &flags, 0);
        advance(info);
        benchmark::DoNotOptimize(io[0][0]);
    }
    reportBlocks(state);
}

// A patch whose content holds the rotor's file: kLeslieResponses responses of kLeslieLength taps.
struct LeslieHost {
    explicit LeslieHost(vqStreamInfo& info) : patch(nullptr, &info, &cache, &voices, &streams)
    {
        const int frames = kLeslieLength * kLeslieResponses;
        auto* bytes = new std::uint8_t[static_cast<std::size_t>(frames) * sizeof(float)];
        std::vector<float> taps(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            taps[static_cast<std::size_t>(i)] = std::exp(-0.005f * static_cast<float>(i % kLeslieLength));
        std::memcpy(bytes, taps.data(), taps.size() * sizeof(float));
        auto* sample = new Sample(ConvolutionLeslie::kImpulseFile, bytes, static_cast<std::uint32_t>(taps.size() * sizeof(float)), nullptr);
        sample->numFrames = frames;
        sample->numChannels = 1;
        sample->bits = Sample::kFloatBits;
        sample->fileBits = Sample::kFloatBits;
        sample->loopLength = kLeslieLength;
        cache.adopt(sample, true, false);
        streams.prepare(kPartBlock, 2);
    }
    content cache;
    Z5VoiceManager voices { 256, 16 };
    Z5StreamManager streams;
    Z5Patch patch;
};

void BM_ConvolutionLeslie(benchmark::State& state)
{
    vqStreamInfo info;
    prepareRecord(info, static_cast<float>(state.range(0)));
    LeslieHost host(info);
    ConvolutionLeslie leslie(&host.patch, &info);
    if (leslie.getResponseLength() != kLeslieLength) {
        state.SkipWithError("the rotor's responses did not load");
        return;
    }
    leslie.prepare(&info);
    runBlocks(state, leslie, info);
}
BENCHMARK(BM_ConvolutionLeslie)->Arg(44100)->Arg(192000);

void BM_BeatCutterEveryEvent(benchmark::State& state)
{
    vqStreamInfo info;
    prepareRecord(info, static_cast<float>(state.range(0)));
    BeatCutter cutter(nullptr, &info);
    for (const int index : { BeatCutter::kRepeatNow, BeatCutter::kReorderNow, BeatCutter::kGateNow, BeatCutter::kScratchNow,
                             BeatCutter::kFreezeNow, BeatCutter::kRandomRate, BeatCutter::kRandomSweep })
        cutter.setParameter(index, 1.0f);
    cutter.setParameter(BeatCutter::kSpeed, 1.0f); // the shortest slices: most boundaries
    cutter.prepare(&info);
    runBlocks(state, cutter, info);
}
BENCHMARK(BM_BeatCutterEveryEvent)->Arg(44100)->Arg(192000);

void BM_DJPlatterBackspin(benchmark::State& state)
{
    vqStreamInfo info;
    prepareRecord(info, static_cast<float>(state.range(0)));
    DJPlatter platter(nullptr, &info);
    platter.setParameter(DJPlatter::kBeats, 1.0f); // eight beats: it keeps moving
    platter.prepare(&info);
    platter.setParameter(DJPlatter::kOn, 1.0f);
    runBlocks(state, platter, info);
}
BENCHMARK(BM_DJPlatterBackspin)->Arg(44100)->Arg(192000);

// Each block timed on its own; the worst blocks are those that analyse a frame (their mean is
// reported, as a single maximum would catch the scheduler rather than the analysis).
void BM_ChordDisplay(benchmark::State& state)
{
    vqStreamInfo info;
    prepareRecord(info, static_cast<float>(state.range(0)));
    ChordDisplay display(nullptr, &info);
    display.prepare(&info);
    PartSignal signal;
    std::int64_t k = 0;
    double analysing = 0.0;
    std::int64_t analyses = 0;
    for (auto _ : state) {
        float** io = signal.load(k++);
        std::uint64_t flags = 0;
        const std::int32_t frames = display.getFrameCounter();
        const auto start = std::chrono::steady_clock::now();
        display.process(io, io, kPartBlock, &flags, 0);
        const auto stop = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        if (display.getFrameCounter() != frames) {
            analysing += seconds;
            ++analyses;
        }
        state.SetIterationTime(seconds);
    }
    reportBlocks(state);
    state.counters["analysing_block_us"] = analyses > 0 ? analysing / static_cast<double>(analyses) * 1e6 : 0.0;
}
BENCHMARK(BM_ChordDisplay)->Arg(44100)->Arg(192000)->UseManualTime();

// A switch to "Record" clears the whole ring (16 s of stereo: 24.6 MB at 192 kHz).
void BM_AudioRecorderClearOnRecord(benchmark::State& state)
{
    vqStreamInfo info;
    prepareRecord(info, static_cast<float>(state.range(0)));
    AudioRecorder recorder(nullptr, &info);
    recorder.prepare(&info);
    const float pause = AudioRecorder::typeMode()->fromStep(AudioRecorder::kPause);
    const float record = AudioRecorder::typeMode()->fromStep(AudioRecorder::kRecord);
    for (auto _ : state) {
        recorder.setParameter(AudioRecorder::kMode, pause);
        recorder.setParameter(AudioRecorder::kMode, record);
        benchmark::ClobberMemory();
    }
    state.counters["ring_MB"] = recorder.getRingSize() * sizeof(float) / 1e6;
}
BENCHMARK(BM_AudioRecorderClearOnRecord)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);


// The sequencer playing on its own clock, grid "1/64" with 1000 samples per beat: a step start
// or a gate end in every 128-frame block.
void BM_StepSequencerEventEveryBlock(benchmark::State& state)
{
    constexpr double kSeqBenchSamplesPerBeat = 1000.0;
    vqStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.setTempo(120.0);
    info.updateBeatRate();
    StepSequencerV2 seq(nullptr, &info);
    seq.prepare(&info);
    info.samplesPerBeat = kSeqBenchSamplesPerBeat;
    info.beatsPerSample = 1.0 / kSeqBenchSamplesPerBeat;
    seq.tempoChanged(TransportChange::kTempo, 0.0);
    seq.setParameter(StepSequencerV2::kGrid, 0.0f);
    seq.setParameter(StepSequencerV2::kOn, 1.0f);
    seq.setParameter(StepSequencerV2::kPlay, 1.0f);
    std::uint64_t flags = 0;
    for (auto _ : state) {
        seq.process(nullptr, nullptr, kPartBlock, &flags, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StepSequencerEventEveryBlock)->Arg(44100)->Arg(192000);

// Eight held notes resynthesising a noise input.
void BM_HarmonizerEightVoices(benchmark::State& state)
{
    constexpr int kHarmonizerBenchVoices = 8;
    vqStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.blockSize = kPartBlock;
    Z5VoiceManager voices(512, 16);
    Z5StreamManager streams;
    streams.prepare(kPartBlock, 2);
    Z5Patch patch(nullptr, &info, nullptr, &voices, &streams);
    Harmonizer harmonizer(&patch, &info);
    harmonizer.prepare(&info);
    harmonizer.setParameter(Harmonizer::kThru, 1.0f);
    for (int n = 0; n < kHarmonizerBenchVoices; ++n) {
        std::uint8_t event[24] = { 0x10, static_cast<std::uint8_t>(52 + 3 * n), 100 };
        harmonizer.handleMidi(event);
    }
    PartSignal signal;
    std::vector<float> outL(kPartBlock), outR(kPartBlock);
    float* outs[2] = { outL.data(), outR.data() };
    std::int64_t k = 0;
    for (auto _ : state) {
        std::uint64_t flags = 0;
        harmonizer.process(signal.load(k++), outs, kPartBlock, &flags, 0);
        benchmark::ClobberMemory();
    }
    state.counters["voices"] = harmonizer.getVoiceCount();
}
BENCHMARK(BM_HarmonizerEightVoices)->Arg(44100)->Arg(192000);

// Sixteen sounding notes.
void BM_VocalCordsSixteenVoices(benchmark::State& state)
{
    constexpr int kCordsBenchVoices = 16;
    vqStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.blockSize = kPartBlock;
    Z5VoiceManager voices(1024, kCordsBenchVoices);
    voices.setPolyphony(kCordsBenchVoices);
    Z5StreamManager streams;
    streams.prepare(kPartBlock, 2);
    Z5Patch patch(nullptr, &info, nullptr, &voices, &streams);
    VocalCords cords(&patch, &info);
    cords.prepare(&info);
    for (int n = 0; n < kCordsBenchVoices; ++n) {
        std::uint8_t event[24] = { 0x10, static_cast<std::uint8_t>(40 + 2 * n), 100 };
        cords.handleMidi(event);
    }
    std::vector<float> outL(kPartBlock), outR(kPartBlock);
    float* outs[2] = { outL.data(), outR.data() };
    for (auto _ : state) {
        std::uint64_t flags = 0;
        cords.process(nullptr, outs, kPartBlock, &flags, 0);
        benchmark::ClobberMemory();
    }
    state.counters["voices"] = cords.getVoiceCount();
}
BENCHMARK(BM_VocalCordsSixteenVoices)->Arg(44100)->Arg(192000);

// The synth multi-effect chain with every stage on: distortion, both modulation stages, pitch
// into delay and reverb, auto-clear, the feedback LFO and resonance, the compressor, both EQs and
// the limiter. The EQ and limiter rows are at each version's own indices.
template <class Chain>
void synthMultiEveryStage(Chain& fx)
{
    using SM = SynthMulti;
    // The second version starts with these off; the first has them on already.
    for (const int on : { int(SM::kPitchOn), int(SM::kDelayOn), int(SM::kReverbOn), int(SM::kEnvFdbkOn),
                          int(SM::kWetEqOn), int(SM::kCompOn) })
        fx.setParameter(on, 1.0f);
    fx.setParameter(Chain::kEqOn, 1.0f);
    fx.setParameter(Chain::kEqLowGain, 0.8f);
    fx.setParameter(Chain::kOutLimit, 0.5f);
    const std::pair<int, float> settings[] = {
        { SM::kDistOn, 1.0f },       { SM::kMod1On, 1.0f },      { SM::kMod2On, 1.0f },      { SM::kPitchTarget, 1.0f },
        { SM::kAutoClearOn, 1.0f },  { SM::kFdbkSetup, 0.8f },   { SM::kPreDelay, 0.5f },    { SM::kCompDepth, 0.8f },
    };
    for (const auto& [index, value] : settings)
        fx.setParameter(index, value);
}

template <class Chain>
void BM_SynthMultiEveryStage(benchmark::State& state)
{
    vqStreamInfo info;
    prepareRecord(info, static_cast<float>(state.range(0)));
    Chain fx(nullptr, &info);
    synthMultiEveryStage(fx);
    fx.prepare(&info);
    runBlocks(state, fx, info);
}
BENCHMARK_TEMPLATE(BM_SynthMultiEveryStage, SynthMulti)->Arg(44100)->Arg(192000);
BENCHMARK_TEMPLATE(BM_SynthMultiEveryStage, SynthMultiV2)->Arg(44100)->Arg(192000);

// Every block serves a clear request: both 4.05 s lines and both pre-delay lines zeroed first.
template <class Chain>
void BM_SynthMultiClearRequest(benchmark::State& state)
{
    vqStreamInfo info;
    prepareRecord(info, static_cast<float>(state.range(0)));
    Chain fx(nullptr, &info);
    synthMultiEveryStage(fx);
    fx.prepare(&info);
    PartSignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        fx.setData(Chain::kClearDataId, nullptr, 0);
        float** io = signal.load(k++);
        std::uint64_t flags = 0;
        fx.process(io, io, kPartBlock, &flags, 0);
        advance(info);
        benchmark::DoNotOptimize(io[0][0]);
    }
    reportBlocks(state);
}
BENCHMARK_TEMPLATE(BM_SynthMultiClearRequest, SynthMulti)->Arg(44100)->Arg(192000);
BENCHMARK_TEMPLATE(BM_SynthMultiClearRequest, SynthMultiV2)->Arg(44100)->Arg(192000);

} // namespace

} // namespace patch_parts
