// Cost of the library's equalisers (parametric, tone, graphic, kill, Jexo) per stereo sample.
// Run: build/bench/equalisers_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/filters/sections/EQBand.h"
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/eq/GraphicEQ.h"
#include "dsp/effects/eq/KillEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the library's equalisers per stereo sample at 48 kHz in blocks of 128: ParametricEQ
// with every section active (in blocks of 128 and of 512), steady and with every section gliding,
// and with its four bands only (the cuts off); the three- and four-band
// tone equalisers, the graphic and the kill equaliser away from their neutral settings; and
// one equaliser section over five channels. Items are frames.
namespace library_equalisers {

namespace {

using namespace Ysk::Z5M;
using P = ParametricSections;

constexpr int kBlock = 128;
constexpr int kBlocksPerSignal = 64;
constexpr int kSignalFrames = kBlock * kBlocksPerSignal;
constexpr float kRate = 48000.0f;

std::vector<float> noise(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(kSignalFrames);
    for (float& x : v)
        x = dist(rng);
    return v;
}

void reportFrames(benchmark::State& state, const char* counter = "ns_per_stereo_sample", int blockSize = kBlock)
{
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters[counter] = benchmark::Counter(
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

// Runs module over the signal in blocks of blockSize; between blocks `change` may set parameters
// (block number given).
template <typename Module, typename Setup, typename Change>
void runProcess(benchmark::State& state, Setup setup, Change change, int blockSize = kBlock)
{
    Stream stream(blockSize);
    Module module(nullptr, nullptr);
    setup(module);
    module.prepare(&stream.info);
    const std::vector<float> left = noise(1), right = noise(2);
    std::vector<float> outL(static_cast<std::size_t>(blockSize)), outR(static_cast<std::size_t>(blockSize));
    float* out[2] = {outL.data(), outR.data()};
    const std::int64_t blocksPerSignal = kSignalFrames / blockSize;
    std::int64_t block = 0;
    for (auto _ : state) {
        change(module, block);
        const std::int64_t offset = (block++ % blocksPerSignal) * blockSize;
        float* inputs[2] = {const_cast<float*>(left.data()) + offset, const_cast<float*>(right.data()) + offset};
        std::uint64_t flags = 0;
        module.process(inputs, out, blockSize, &flags, 0);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    reportFrames(state, "ns_per_stereo_sample", blockSize);
}

void everyParametricSectionOn(ParametricEQ& eq)
{
    eq.setParameter(P::kLowCutIn, 1.0f);
    eq.setParameter(P::kLowCutType, 1.0f);
    eq.setParameter(P::kHighCutIn, 1.0f);
    eq.setParameter(P::kHighCutType, 1.0f);
    eq.setParameter(P::kHighCutFreq, 0.8f);
    for (int gain : {P::kLowGain, P::kLowMidGain, P::kHighMidGain, P::kHighGain})
        eq.setParameter(gain, 0.7f);
    eq.setParameter(P::kGain, 0.6f);
}

// arg: the block size.
void BM_ParametricEQSteady(benchmark::State& state)
{
    runProcess<ParametricEQ>(
        state, everyParametricSectionOn, [](ParametricEQ&, std::int64_t) {}, static_cast<int>(state.range(0)));
}

// The four bands with their gains away from 0 dB, the cuts off; arg: the block size.
void BM_ParametricEQFourBands(benchmark::State& state)
{
    runProcess<ParametricEQ>(
        state,
        [](ParametricEQ& eq) {
            for (int gain : {P::kLowGain, P::kLowMidGain, P::kHighMidGain, P::kHighGain})
                eq.setParameter(gain, 0.7f);
        },
        [](ParametricEQ&, std::int64_t) {}, static_cast<int>(state.range(0)));
}

// Every block changes every section, so each of them is always gliding or about to.
void BM_ParametricEQGliding(benchmark::State& state)
{
    runProcess<ParametricEQ>(state, everyParametricSectionOn, [](ParametricEQ& eq, std::int64_t block) {
        const float v = (block % 2) == 0 ? 0.3f : 0.7f;
        for (int index : {P::kLowCutFreq, P::kHighCutFreq, P::kLowGain, P::kLowMidGain, P::kHighMidGain,
                          P::kHighGain, P::kGain})
            eq.setParameter(index, index == P::kHighCutFreq ? 1.0f - 0.2f * v : v);
    });
}

void BM_ThreeBandEQ(benchmark::State& state)
{
    runProcess<ThreeBandEQ>(
        state,
        [](ThreeBandEQ& eq) {
            eq.setParameter(ThreeBandEQ::kLowGain, 0.7f);
            eq.setParameter(ThreeBandEQ::kMidGain, 0.3f);
            eq.setParameter(ThreeBandEQ::kHighGain, 0.6f);
        },
        [](ThreeBandEQ&, std::int64_t) {});
}

void BM_FourBandEQ(benchmark::State& state)
{
    runProcess<FourBandEQ>(
        state,
        [](FourBandEQ& eq) {
            eq.setParameter(FourBandEQ::kLowGain, 0.7f);
            eq.setParameter(FourBandEQ::kMidGain, 0.3f);
            eq.setParameter(FourBandEQ::kHiMidGain, 0.8f);
            eq.setParameter(FourBandEQ::kHighGain, 0.6f);
        },
        [](FourBandEQ&, std::int64_t) {});
}

void BM_GraphicEQ(benchmark::State& state)
{
    runProcess<GraphicEQ>(
        state,
        [](GraphicEQ& eq) {
            for (int b = 0; b < GraphicEQ::kBands; ++b)
                eq.setParameter(b, (b % 2) == 0 ? 0.3f : 0.7f);
        },
        [](GraphicEQ&, std::int64_t) {});
}

void BM_KillEQ(benchmark::State& state)
{
    runProcess<KillEQ>(
        state,
        [](KillEQ& eq) {
            eq.setParameter(KillEQ::kLowGain, 0.6f);
            eq.setParameter(KillEQ::kHighGain, 0.4f);
        },
        [](KillEQ&, std::int64_t) {});
}

// One active peaking section over five channels; items are five-channel frames.
void BM_EQBandFiveChannels(benchmark::State& state)
{
    EQBand band;
    band.prepare(kRate);
    band.setSmooth(false);
    band.setup(EQBand::kPeaking, true, 0.05f, 1.0f, 6.0f);
    std::vector<std::vector<float>> channels;
    for (std::uint32_t c = 0; c < 5; ++c)
        channels.push_back(noise(c + 10));
    float* pointers[5];
    std::int64_t block = 0;
    for (auto _ : state) {
        const std::int64_t offset = (block++ % kBlocksPerSignal) * kBlock;
        for (int c = 0; c < 5; ++c)
            pointers[c] = channels[static_cast<std::size_t>(c)].data() + offset;
        band.processFiveChannels(pointers, kBlock);
        benchmark::DoNotOptimize(pointers[0]);
        benchmark::ClobberMemory();
    }
    reportFrames(state, "ns_per_frame");
}

} // namespace

BENCHMARK(BM_ParametricEQSteady)->Arg(kBlock)->Arg(512);
BENCHMARK(BM_ParametricEQFourBands)->Arg(kBlock)->Arg(512);
BENCHMARK(BM_ParametricEQGliding);
BENCHMARK(BM_ThreeBandEQ);
BENCHMARK(BM_FourBandEQ);
BENCHMARK(BM_GraphicEQ);
BENCHMARK(BM_KillEQ);
BENCHMARK(BM_EQBandFiveChannels);

} // namespace library_equalisers
