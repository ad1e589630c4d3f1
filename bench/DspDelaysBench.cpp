// Cost of the library's delays per stereo sample at 44.1, 48 and 96 kHz in blocks of 128 and
// 32: Delay steady and crossfading (a time change every block), both diffuser delays steady and
// over whole fade–flush–fade cycles, and the one block in which DiffuserDelay zeroes its whole
// 6.01 s buffer (its worst case); DJDelay in Echo, Spiral, Fill Out and Helix with the song
// position advancing, and its mode switch, which zeroes both 4 s lines. Items are stereo frames.

#include "dsp/base/vqStreamInfo.h"
#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"
#include "dsp/effects/delays/DJDelay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace Ysk::Z5M;

constexpr int kDelaySignalBlocks = 64;
constexpr int kMaxDelayBlock = 128;

struct DelaySignal {
    DelaySignal()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        for (auto* c : { &left, &right }) {
            c->resize(kMaxDelayBlock * kDelaySignalBlocks);
            for (float& v : *c)
                v = dist(rng);
        }
        outLeft.resize(kMaxDelayBlock);
        outRight.resize(kMaxDelayBlock);
    }
    void run(vqDSP& module, std::int64_t k, int block)
    {
        const std::size_t at = static_cast<std::size_t>(k % kDelaySignalBlocks) * kMaxDelayBlock;
        float* in[2] = { left.data() + at, right.data() + at };
        float* out[2] = { outLeft.data(), outRight.data() };
        std::uint64_t flags = 0;
        module.process(in, out, block, &flags, 0);
        benchmark::DoNotOptimize(outLeft.data());
    }
    std::vector<float> left, right, outLeft, outRight;
};

void reportDelayFrames(benchmark::State& state, int block, std::int64_t frames)
{
    state.SetItemsProcessed(frames);
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(frames) * 1e-9 / static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    (void)block;
}

template <typename Module>
std::unique_ptr<Module> preparedDelay(vqStreamInfo& info, float rate, int block)
{
    info.setSampleRate(rate);
    info.setTempo(120.0);
    info.blockSize = block;
    auto module = std::make_unique<Module>(nullptr, nullptr);
    module->prepare(&info);
    return module;
}

// args: rate, block, crossfading (a new time every block).
void BM_Delay(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    auto delay = preparedDelay<Delay>(info, static_cast<float>(state.range(0)), block);
    delay->setParameter(Delay::kSync, 0.0f);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        if (state.range(2) != 0)
            delay->setParameter(Delay::kTime, (k & 1) != 0 ? 0.3f : 0.35f);
        signal.run(*delay, k++, block);
    }
    reportDelayFrames(state, block, state.iterations() * block);
}

// args: rate, block, fading (a new time each time the previous fade has ended).
template <typename Module>
void runDiffuser(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    auto delay = preparedDelay<Module>(info, static_cast<float>(state.range(0)), block);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        if (state.range(2) != 0 && !delay->isFading())
            delay->setParameter(DiffuserDelayCore::kTime, (k & 1) != 0 ? 0.3f : 0.45f);
        signal.run(*delay, k++, block);
    }
    reportDelayFrames(state, block, state.iterations() * block);
}

void BM_DiffuserDelay(benchmark::State& state) { runDiffuser<DiffuserDelay>(state); }
void BM_DiffusorDelayMKII(benchmark::State& state) { runDiffuser<DiffusorDelayMKII>(state); }

// The block of 128 in which DiffuserDelay's fade reaches its switch and zeroes the buffer.
void BM_DiffuserDelayFlushBlock(benchmark::State& state)
{
    constexpr int kFlushBlock = 128;
    vqStreamInfo info;
    auto delay = preparedDelay<DiffuserDelay>(info, static_cast<float>(state.range(0)), kFlushBlock);
    DelaySignal signal;
    std::int64_t k = 0;
    const auto fadeSamples = static_cast<std::int64_t>(std::ceil(0.999f / delay->getRampStep()));
    for (auto _ : state) {
        state.PauseTiming();
        delay->setParameter(DiffuserDelayCore::kTime, (k & 1) != 0 ? 0.3f : 0.45f);
        std::int64_t done = 0;
        while (done + kFlushBlock < fadeSamples) {
            signal.run(*delay, k, kFlushBlock);
            done += kFlushBlock;
        }
        state.ResumeTiming();
        signal.run(*delay, k++, kFlushBlock); // holds the switch
        state.PauseTiming();
        while (delay->isFading())
            signal.run(*delay, k, kFlushBlock);
        state.ResumeTiming();
    }
    reportDelayFrames(state, kFlushBlock, state.iterations() * kFlushBlock);
}

constexpr int kDJBenchModes[] = { DJDelay::kEcho, DJDelay::kSpiral, DJDelay::kFillOut, DJDelay::kHelix };

// args: rate, block, mode (an index into kDJBenchModes). On, Depth 0.6, the song position
// advancing as a playing host's does; Fill Out restarts whenever its taps have stopped.
void BM_DJDelay(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    const int mode = kDJBenchModes[state.range(2)];
    vqStreamInfo info;
    auto dj = preparedDelay<DJDelay>(info, static_cast<float>(state.range(0)), block);
    dj->setParameter(DJDelay::kMode, static_cast<float>(mode) / (DJDelay::kNumModes - 1));
    dj->setParameter(DJDelay::kDepth, 0.6f);
    DelaySignal signal;
    signal.run(*dj, 0, block);
    dj->setParameter(DJDelay::kOn, 1.0f);
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.run(*dj, k++, block);
        info.advancePosition(block);
        if (mode == DJDelay::kFillOut && dj->areTapsStopped() && dj->isOn()) {
            dj->setParameter(DJDelay::kOn, 0.0f);
            dj->setParameter(DJDelay::kOn, 1.0f);
        }
    }
    reportDelayFrames(state, block, state.iterations() * block);
}

// The block of 128 after a mode switch: the new mode takes over and both lines are zeroed.
void BM_DJDelayModeSwitch(benchmark::State& state)
{
    constexpr int kSwitchBlock = 128;
    vqStreamInfo info;
    auto dj = preparedDelay<DJDelay>(info, static_cast<float>(state.range(0)), kSwitchBlock);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        dj->setParameter(DJDelay::kMode, (k & 1) != 0 ? 0.0f : 5.0f / (DJDelay::kNumModes - 1));
        signal.run(*dj, k++, kSwitchBlock);
    }
    reportDelayFrames(state, kSwitchBlock, state.iterations() * kSwitchBlock);
}

void djDelayRates(benchmark::internal::Benchmark* b)
{
    for (const int rate : { 44100, 48000, 96000 })
        for (const int block : { 128, 32 })
            for (int mode = 0; mode < 4; ++mode)
                b->Args({ rate, block, mode });
}

void delayRates(benchmark::internal::Benchmark* b)
{
    for (const int rate : { 44100, 48000, 96000 })
        for (const int block : { 128, 32 }) {
            b->Args({ rate, block, 0 });
            b->Args({ rate, block, 1 });
        }
}

} // namespace

BENCHMARK(BM_Delay)->Apply(delayRates);
BENCHMARK(BM_DiffuserDelay)->Apply(delayRates);
BENCHMARK(BM_DiffusorDelayMKII)->Apply(delayRates);
BENCHMARK(BM_DiffuserDelayFlushBlock)->Arg(44100)->Arg(48000)->Arg(96000);
BENCHMARK(BM_DJDelay)->Apply(djDelayRates);
BENCHMARK(BM_DJDelayModeSwitch)->Arg(44100)->Arg(48000)->Arg(96000);
