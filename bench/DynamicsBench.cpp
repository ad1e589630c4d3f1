// Cost of the library's dynamics modules (compressors, gates, limiters, de-essers ...) per stereo sample.
// Run: build/bench/dynamics_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/DeEsser.h"
#include "dsp/effects/dynamics/DeEsserPro.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Gate.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/NoiseGate.h"
#include "dsp/effects/dynamics/Pumper.h"
#include "dsp/effects/dynamics/SafetyLimiter.h"
#include "dsp/effects/dynamics/TranceGate.h"
#include "dsp/effects/dynamics/Transient.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the library's dynamics modules per stereo sample at 48 kHz in blocks of 128 (the
// Maximizer in blocks of 512 too): the
// Compressor through process, through the owners' non-finite guard (processFinite) and through
// its per-sample owner call, the Dyn3Compressor (one exp per sample), the Expander (exp and log
// per sample), the Gate with and without its key filter, the NoiseGate with its denoise filter
// (two sin per sample), the Maximizer with and without look-ahead, the SafetyLimiter, the two
// de-essers, the transient shaper, the pumper and the tempo gate in each filter mode (Off, LP,
// Phaser). Noise that moves in and out of reduction keeps every branch busy. Items are stereo
// frames.
namespace library_dynamics {

namespace {

using namespace Ysk::Z5M;

constexpr int kBlock = 128;
constexpr int kBlocksPerSignal = 64;
constexpr int kSignalFrames = kBlock * kBlocksPerSignal;
constexpr float kRate = 48000.0f;

// Noise whose level alternates between quiet and loud every few blocks.
struct Signal {
    std::vector<float> left = make(1);
    std::vector<float> right = make(2);

    static std::vector<float> make(std::uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> v(kSignalFrames);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = dist(rng) * ((i / (kBlock * 4)) % 2 == 0 ? 0.02f : 0.9f);
        return v;
    }
};

void reportFrames(benchmark::State& state, int blockSize = kBlock)
{
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["ns_per_stereo_sample"] = benchmark::Counter(
        static_cast<double>(blockSize) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Stream {
    explicit Stream(int blockSize = kBlock)
    {
        info.setSampleRate(kRate);
        info.blockSize = blockSize;
    }
    vqStreamInfo info;
};

// guarded: through processFinite, as the patch host and the effect adapter run a module.
template <typename Module, bool guarded = false>
void runProcess(benchmark::State& state, std::initializer_list<std::pair<int, float>> settings = {},
                int blockSize = kBlock)
{
    Stream stream(blockSize);
    Module module(nullptr, nullptr);
    for (const auto& [index, value] : settings)
        module.setParameter(index, value);
    module.prepare(&stream.info);
    Signal in;
    std::vector<float> outL(static_cast<std::size_t>(blockSize));
    std::vector<float> outR(static_cast<std::size_t>(blockSize));
    float* out[2] = { outL.data(), outR.data() };
    const std::int64_t blocksPerSignal = kSignalFrames / blockSize;
    std::int64_t block = 0;
    for (auto _ : state) {
        const std::int64_t offset = (block++ % blocksPerSignal) * blockSize;
        float* inputs[2] = { in.left.data() + offset, in.right.data() + offset };
        std::uint64_t flags = 0;
        if constexpr (guarded)
            module.processFinite(inputs, out, blockSize, &flags, 0, 2, 2);
        else
            module.process(inputs, out, blockSize, &flags, 0);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    reportFrames(state, blockSize);
}

void BM_CompressorProcess(benchmark::State& state) { runProcess<Compressor>(state); }

void BM_CompressorProcessFinite(benchmark::State& state) { runProcess<Compressor, true>(state); }

void BM_CompressorProcessStereoSample(benchmark::State& state)
{
    Stream stream;
    Compressor module(nullptr, nullptr);
    module.prepare(&stream.info);
    Signal in;
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    std::int64_t block = 0;
    for (auto _ : state) {
        const std::int64_t offset = (block++ % kBlocksPerSignal) * kBlock;
        for (int i = 0; i < kBlock; ++i) {
            left[static_cast<std::size_t>(i)] = in.left[static_cast<std::size_t>(offset + i)];
            right[static_cast<std::size_t>(i)] = in.right[static_cast<std::size_t>(offset + i)];
            module.processStereoSample(&left[static_cast<std::size_t>(i)], &right[static_cast<std::size_t>(i)]);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    reportFrames(state);
}

void BM_Dyn3CompressorProcess(benchmark::State& state) { runProcess<Dyn3Compressor>(state); }

void BM_ExpanderProcess(benchmark::State& state) { runProcess<Expander>(state); }

// arg: key filter off (0) or on (1).
void BM_GateProcess(benchmark::State& state)
{
    runProcess<Gate>(state, { { Gate::kKeyFilter, state.range(0) != 0 ? 0.5f : 0.0f },
                              { Gate::kHighpass, 0.3f }, { Gate::kLowpass, 0.8f } });
}

void BM_NoiseGateDenoiseProcess(benchmark::State& state)
{
    runProcess<NoiseGate>(state, { { NoiseGate::kDenoise, 1.0f } });
}

// args: look-ahead off (0) or 5 ms (1); the block size.
void BM_MaximizerProcess(benchmark::State& state)
{
    runProcess<Maximizer>(state,
                          { { Maximizer::kThreshold, 0.3f },
                            { Maximizer::kLookAhead, state.range(0) != 0 ? 0.5f : 0.0f } },
                          static_cast<int>(state.range(1)));
}

void BM_SafetyLimiterProcess(benchmark::State& state) { runProcess<SafetyLimiter>(state); }

void BM_DeEsserProcess(benchmark::State& state) { runProcess<DeEsser>(state); }

void BM_DeEsserProProcess(benchmark::State& state) { runProcess<DeEsserPro>(state, { { DeEsserPro::kSuppression, 1.0f } }); }

void BM_TransientProcess(benchmark::State& state) { runProcess<Transient>(state, { { Transient::kAttack, 1.0f }, { Transient::kSustain, 0.2f } }); }

// 1/16 notes at 120 BPM with the song position standing at 0: the countdown is worked out
// every frame and a trigger fires every tenth of a step, the busiest the envelope gets.
void BM_PumperProcess(benchmark::State& state) { runProcess<Pumper>(state, { { Pumper::kSpeed, 0.7f } }); }

// arg: the filter mode (0 Off, 1 LP, 4 Phaser); the "Random" pattern with 1/32 steps.
void BM_TranceGateProcess(benchmark::State& state)
{
    runProcess<TranceGate>(state, { { TranceGate::kFilterMode, static_cast<float>(state.range(0)) / 4.0f },
                                    { TranceGate::kPattern, 14.0f / 31.0f },
                                    { TranceGate::kRate, 9.0f / 14.0f } });
}

} // namespace

BENCHMARK(BM_CompressorProcess);
BENCHMARK(BM_CompressorProcessFinite);
BENCHMARK(BM_CompressorProcessStereoSample);
BENCHMARK(BM_Dyn3CompressorProcess);
BENCHMARK(BM_ExpanderProcess);
BENCHMARK(BM_GateProcess)->Arg(0)->Arg(1);
BENCHMARK(BM_NoiseGateDenoiseProcess);
BENCHMARK(BM_MaximizerProcess)->Args({ 0, kBlock })->Args({ 1, kBlock })->Args({ 0, 512 })->Args({ 1, 512 });
BENCHMARK(BM_SafetyLimiterProcess);
BENCHMARK(BM_DeEsserProcess);
BENCHMARK(BM_DeEsserProProcess);
BENCHMARK(BM_TransientProcess);
BENCHMARK(BM_PumperProcess);
BENCHMARK(BM_TranceGateProcess)->Arg(0)->Arg(1)->Arg(4);

} // namespace library_dynamics
