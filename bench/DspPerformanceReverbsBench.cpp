// Cost of the algorithmic reverb per stereo sample at its defaults and in its largest room with
// the equaliser and compressor on, and of its loop normalisation (the idle thread's work after a
// damping change); and of the DJ reverb per stereo sample at 44.1, 48 and 96 kHz in blocks of 128 and 512: the
// plain send (Classic 1), the swept LFO mode and Rise (re-armed whenever it ends, so that the
// runs cover waiting, rising with up to four tank steps per sample and the replay), with the
// song moving as a host moves it; and the DJ reverb's tank alone per stereo sample.
// Items are stereo frames.

#include "dsp/base/vqStreamInfo.h"
#include "dsp/effects/reverbs/AlgorithmicReverb.h"
#include "dsp/effects/reverbs/DJReverb.h"
#include "dsp/effects/reverbs/engines/AlgorithmicTailNetwork.h"
#include "dsp/effects/reverbs/engines/DJReverbTank.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace Ysk::Z5M;

constexpr int kPerformanceSignalBlocks = 64;
constexpr int kMaxPerformanceBlock = 512;

struct PerformanceSignal {
    PerformanceSignal()
    {
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        for (auto* c : { &left, &right }) {
            c->resize(kMaxPerformanceBlock * kPerformanceSignalBlocks);
            for (float& v : *c)
                v = dist(rng);
        }
        workLeft.resize(kMaxPerformanceBlock);
        workRight.resize(kMaxPerformanceBlock);
    }
    void load(std::int64_t k, int block)
    {
        const std::size_t at = static_cast<std::size_t>(k % kPerformanceSignalBlocks) * kMaxPerformanceBlock;
        for (int i = 0; i < block; ++i) {
            workLeft[static_cast<std::size_t>(i)] = left[at + static_cast<std::size_t>(i)];
            workRight[static_cast<std::size_t>(i)] = right[at + static_cast<std::size_t>(i)];
        }
    }
    std::vector<float> left, right, workLeft, workRight;
};

void reportPerformanceFrames(benchmark::State& state, int block)
{
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(block) * 1e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// args: rate, block, mode.
void BM_DJReverb(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    const auto block = static_cast<int>(state.range(1));
    const auto mode = static_cast<int>(state.range(2));
    vqStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = block;
    info.setTempo(128.0);
    info.updateBeatRate();
    DJReverb reverb(nullptr, &info);
    reverb.setParameter(DJReverb::kMode, static_cast<float>(mode) / (DJReverb::kModes - 1));
    reverb.setParameter(DJReverb::kDepth, 0.8f);
    reverb.setParameter(DJReverb::kParam1, 0.3f);
    reverb.setParameter(DJReverb::kLPHP, 0.4f);
    reverb.prepare(&info);
    reverb.setParameter(DJReverb::kOn, 1.0f);
    PerformanceSignal signal;
    float* io[2] = { signal.workLeft.data(), signal.workRight.data() };
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k++, block);
        if (reverb.hasDropEnded()) {
            reverb.setParameter(DJReverb::kOn, 0.0f);
            reverb.setParameter(DJReverb::kOn, 1.0f);
        }
        std::uint64_t flags = 0;
        reverb.process(io, io, block, &flags, 0);
        info.advancePosition(block);
        benchmark::DoNotOptimize(signal.workLeft.data());
    }
    reportPerformanceFrames(state, block);
}

// args: rate, block, largest room with the equaliser, the compressor and the tail modulation on.
void BM_AlgorithmicReverb(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = block;
    AlgorithmicReverb reverb(nullptr, &info);
    if (state.range(2) != 0) {
        reverb.setParameter(AlgorithmicReverb::kSize, 1.0f);
        reverb.setParameter(AlgorithmicReverb::kEQOn, 1.0f);
        reverb.setParameter(AlgorithmicReverb::kCompOn, 1.0f);
        reverb.setParameter(AlgorithmicReverb::kModOn, 1.0f);
    }
    reverb.prepare(&info);
    PerformanceSignal signal;
    float* io[2] = { signal.workLeft.data(), signal.workRight.data() };
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k++, block);
        std::uint64_t flags = 0;
        reverb.process(io, io, block, &flags, 0);
        benchmark::DoNotOptimize(signal.workLeft.data());
    }
    reportPerformanceFrames(state, block);
}

// One loop normalisation at rate (items: normalisations).
void BM_AlgorithmicLoopNormalisation(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    float cut = 100.0f;
    for (auto _ : state) {
        cut = cut > 1900.0f ? 100.0f : cut + 10.0f;
        benchmark::DoNotOptimize(AlgorithmicTailNetwork::loopNormalisationFor(rate, cut, 12000.0f, 8000.0f));
    }
    state.SetItemsProcessed(state.iterations());
}

// args: rate, block.
void BM_DJReverbTank(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    DJReverbTank tank;
    tank.setSampleRate(static_cast<float>(state.range(0)));
    tank.setDecayTime(0.8f);
    PerformanceSignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k++, block);
        for (int i = 0; i < block; ++i)
            tank.processStereo(signal.workLeft[static_cast<std::size_t>(i)], signal.workRight[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(signal.workLeft.data());
    }
    reportPerformanceFrames(state, block);
}

void performanceReverbArgs(benchmark::internal::Benchmark* b, std::vector<std::int64_t> modes)
{
    for (std::int64_t rate : { 44100, 48000, 96000 })
        for (std::int64_t block : { 128, 512 })
            for (std::int64_t mode : modes)
                b->Args({ rate, block, mode });
}

} // namespace

BENCHMARK(BM_DJReverb)->Apply([](benchmark::internal::Benchmark* b) {
    performanceReverbArgs(b, { DJReverb::kClassic1, DJReverb::kLfo, DJReverb::kRise });
});
BENCHMARK(BM_DJReverbTank)->Apply([](benchmark::internal::Benchmark* b) {
    for (std::int64_t rate : { 44100, 48000, 96000 })
        for (std::int64_t block : { 128, 512 })
            b->Args({ rate, block });
});
BENCHMARK(BM_AlgorithmicReverb)->Apply([](benchmark::internal::Benchmark* b) {
    performanceReverbArgs(b, { 0, 1 });
});
BENCHMARK(BM_AlgorithmicLoopNormalisation)->Arg(44100)->Arg(48000)->Arg(96000);
