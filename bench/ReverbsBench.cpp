// Cost of the library's reverbs: engines, plates and rooms, algorithmic and DJ reverbs, per stereo sample.
// Run: build/bench/reverbs_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/base/vqStreamInfo.h"
#include "dsp/effects/reverbs/AlgorithmicReverb.h"
#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "dsp/effects/reverbs/DJReverb.h"
#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"
#include "dsp/effects/reverbs/EconomyReverb.h"
#include "dsp/effects/reverbs/ModReverb.h"
#include "dsp/effects/reverbs/NonLinearReverb.h"
#include "dsp/effects/reverbs/SpringReverb.h"
#include "dsp/effects/reverbs/StereoReverb.h"
#include "dsp/effects/reverbs/StereoReverbSimplified.h"
#include "dsp/effects/reverbs/SurroundReverb.h"
#include "dsp/effects/reverbs/engines/AlgorithmicTailNetwork.h"
#include "dsp/effects/reverbs/engines/AnimatedReverbTank.h"
#include "dsp/effects/reverbs/engines/DJReverbTank.h"
#include "dsp/effects/reverbs/engines/EarlyReflectionEngine.h"
#include "dsp/effects/reverbs/engines/FdnReverbTank.h"
#include "dsp/effects/reverbs/engines/SurroundReverbTank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// ------------------------------------------------------------------------------------------------
// Cost of the library's reverb engines and plate reverbs per stereo sample at 44.1, 48 and
// 96 kHz in blocks of 128 and 32: the four-line and five-line tanks steady and during a change
// fade, the early reflections on the reflection path and on the plain path, both plates, and
// the tank's decay after its input stops with FTZ/DAZ off (early against late in the decay);
// the room reverbs (stereo with reflections on and off, simplified, five-channel), the worst
// block carrying a clear request at 192 kHz and each room reverb's heap per instance; the
// animated reverb at its defaults and with every section on (all eight chains modulated, the
// delay and the compressor, a shelf gain gliding), and its tank alone;
// the non-linear reverb gated and reversed, the economy, spring and modulated plate reverbs, and
// their heap per instance.
// Items are stereo frames (five-channel frames for the surround tank and reverb).
namespace library_reverbs {

namespace {

using namespace Ysk::Z5M;

constexpr int kReverbSignalBlocks = 64;
constexpr int kMaxReverbBlock = 128;

struct ReverbSignal {
    explicit ReverbSignal(int channels)
    {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        data.resize(static_cast<std::size_t>(channels));
        for (auto& c : data) {
            c.resize(kMaxReverbBlock * kReverbSignalBlocks);
            for (float& v : c)
                v = dist(rng);
        }
        work.resize(static_cast<std::size_t>(channels), std::vector<float>(kMaxReverbBlock));
    }
    // Copies block k of the signal into the work buffers.
    void load(std::int64_t k, int block)
    {
        const std::size_t at = static_cast<std::size_t>(k % kReverbSignalBlocks) * kMaxReverbBlock;
        for (std::size_t c = 0; c < data.size(); ++c)
            std::copy(data[c].begin() + static_cast<std::ptrdiff_t>(at),
                      data[c].begin() + static_cast<std::ptrdiff_t>(at) + block, work[c].begin());
    }
    float* channel(int c) { return work[static_cast<std::size_t>(c)].data(); }
    std::vector<std::vector<float>> data;
    std::vector<std::vector<float>> work;
};

void reportReverbFrames(benchmark::State& state, int block)
{
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(block) * 1e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// A setting change every block keeps the tank fading (args: rate, block, fading).
void BM_FdnReverbTank(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    const auto block = static_cast<int>(state.range(1));
    const bool fading = state.range(2) != 0;
    FdnReverbTank tank;
    tank.setSampleRate(rate);
    ReverbSignal signal(2);
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k, block);
        if (fading && !tank.isFading())
            tank.setRoomSize((k & 1) != 0 ? 0.4f : 0.9f);
        tank.process(signal.channel(0), signal.channel(1), block);
        benchmark::DoNotOptimize(signal.channel(0));
        ++k;
    }
    reportReverbFrames(state, block);
}

void BM_SurroundReverbTank(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    const auto block = static_cast<int>(state.range(1));
    const bool fading = state.range(2) != 0;
    SurroundReverbTank tank;
    tank.setSampleRate(rate);
    ReverbSignal signal(5);
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k, block);
        if (fading && !tank.isFading())
            tank.setDensity((k & 1) != 0 ? 0.4f : 0.9f);
        tank.process(signal.channel(0), signal.channel(1), signal.channel(2), signal.channel(3), signal.channel(4),
                     block);
        benchmark::DoNotOptimize(signal.channel(0));
        ++k;
    }
    reportReverbFrames(state, block);
}

// args: rate, block, reflection path (room 11) or plain path (room 0).
void BM_EarlyReflections(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    const auto block = static_cast<int>(state.range(1));
    EarlyReflectionEngine engine;
    engine.setSampleRate(rate, false);
    engine.fadeChanges = false;
    engine.setPreDelay(0.2f);
    engine.setRoomType(state.range(2) != 0 ? 11 : 0);
    engine.fadeChanges = true;
    ReverbSignal signal(4);
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k++, block);
        engine.process(signal.channel(0), signal.channel(1), signal.channel(2), signal.channel(3), block);
        benchmark::DoNotOptimize(signal.channel(2));
    }
    reportReverbFrames(state, block);
}

template <typename Plate>
void runPlate(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.blockSize = block;
    Plate plate(nullptr, nullptr);
    plate.prepare(&info);
    plate.setParameter(plate.getNumParameters(0) - 1, 0.5f); // Mix
    ReverbSignal signal(2);
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k++, block);
        float* channels[2] = { signal.channel(0), signal.channel(1) };
        std::uint64_t flags = 0;
        plate.process(channels, channels, block, &flags, 0);
        benchmark::DoNotOptimize(signal.channel(0));
    }
    reportReverbFrames(state, block);
}

void BM_DattorroReverb(benchmark::State& state) { runPlate<DattorroReverb>(state); }
void BM_DattorroReverbSimplified(benchmark::State& state) { runPlate<DattorroReverbSimplified>(state); }

// The tank after its input stopped, denormal flushing off: arg = seconds into the decay (the
// timed stretch is the second after it). A late figure above the early one means the decay runs
// into slow denormal arithmetic.
void BM_FdnReverbTankDecayWithoutFlush(benchmark::State& state)
{
#if defined(__SSE__)
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr(saved & ~(0x8000u | 0x0040u)); // FTZ and DAZ off
#endif
    constexpr float kDecayRate = 48000.0f;
    constexpr int kDecayBlock = 128;
    const auto blocksPerSecond = static_cast<std::int64_t>(kDecayRate / kDecayBlock);
    const std::int64_t skipped = state.range(0) * blocksPerSecond;
    FdnReverbTank tank;
    tank.setSampleRate(kDecayRate);
    tank.setDecayTime(0.9f);
    ReverbSignal signal(2);
    std::vector<float> silentLeft(kDecayBlock), silentRight(kDecayBlock);
    const auto restart = [&] {
        tank.clear();
        for (std::int64_t k = 0; k < blocksPerSecond; ++k) {
            signal.load(k, kDecayBlock);
            tank.process(signal.channel(0), signal.channel(1), kDecayBlock);
        }
        for (std::int64_t k = 0; k < skipped; ++k) {
            std::fill(silentLeft.begin(), silentLeft.end(), 0.0f);
            std::fill(silentRight.begin(), silentRight.end(), 0.0f);
            tank.process(silentLeft.data(), silentRight.data(), kDecayBlock);
        }
    };
    restart();
    std::int64_t inSecond = 0;
    for (auto _ : state) {
        if (inSecond++ == blocksPerSecond) {
            state.PauseTiming();
            restart();
            inSecond = 1;
            state.ResumeTiming();
        }
        std::fill(silentLeft.begin(), silentLeft.end(), 0.0f);
        std::fill(silentRight.begin(), silentRight.end(), 0.0f);
        tank.process(silentLeft.data(), silentRight.data(), kDecayBlock);
        benchmark::DoNotOptimize(silentLeft.data());
    }
    reportReverbFrames(state, kDecayBlock);
#if defined(__SSE__)
    _mm_setcsr(saved);
#endif
}

// A room reverb at its defaults (Mix 50 %), prepared for the rate and block; `settings` first.
template <typename Reverb>
void runRoomReverb(benchmark::State& state, int channels, std::initializer_list<std::pair<int, float>> settings)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.blockSize = block;
    Reverb reverb(nullptr, nullptr);
    for (const auto& [index, value] : settings)
        reverb.setParameter(index, value);
    reverb.prepare(&info);
    ReverbSignal signal(channels);
    std::vector<float*> buffers(static_cast<std::size_t>(channels));
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k++, block);
        for (int c = 0; c < channels; ++c)
            buffers[static_cast<std::size_t>(c)] = signal.channel(c);
        std::uint64_t flags = 0;
        reverb.process(buffers.data(), buffers.data(), block, &flags, 0);
        benchmark::DoNotOptimize(signal.channel(0));
    }
    reportReverbFrames(state, block);
}

// args: rate, block, reflections off (0) or "Concert Hall" (1).
void BM_StereoReverb(benchmark::State& state)
{
    runRoomReverb<StereoReverb>(state, 2, { { StereoReverb::kERType, state.range(2) != 0 ? 0.7433333f : 0.0f } });
}

void BM_StereoReverbSimplified(benchmark::State& state)
{
    runRoomReverb<StereoReverbSimplified>(state, 2, { { StereoReverbSimplified::kMode, 0.0f } });
}

void BM_SurroundReverb(benchmark::State& state)
{
    runRoomReverb<SurroundReverb>(state, 5, { { SurroundReverb::kERType, 0.7433333f } });
}

// args: rate, block, Gated (0) or Reverse (1); Time 1 s, the longest layout.
void BM_NonLinearReverb(benchmark::State& state)
{
    runRoomReverb<NonLinearReverb>(state, 2,
                                   { { NonLinearReverb::kShape, static_cast<float>(state.range(2)) },
                                     { NonLinearReverb::kRevTime, 1.0f } });
}

void BM_EconomyReverb(benchmark::State& state) { runRoomReverb<EconomyReverb>(state, 2, {}); }
// The dispersion convolves 244 or 266 taps every third (48 kHz) or sixth (96 kHz) frame.
void BM_SpringReverb(benchmark::State& state) { runRoomReverb<SpringReverb>(state, 2, {}); }
// arg 2: "Once" (0) or "Infinite" (1), the second shifter in the tank; modulation on.
void BM_ModReverb(benchmark::State& state)
{
    runRoomReverb<ModReverb>(state, 2,
                             { { ModReverb::kOctaveMode, static_cast<float>(state.range(2)) },
                               { ModReverb::kModulationAmount, 0.5f } });
}

// A block of 128 at 192 kHz that carries a clear request (the lines emptied at its start):
// the mean per block, and the worst one as a counter.
void BM_StereoReverbClearRequest(benchmark::State& state)
{
    constexpr int kClearBlock = 128;
    vqStreamInfo info;
    info.setSampleRate(192000.0f);
    info.blockSize = kClearBlock;
    StereoReverb reverb(nullptr, nullptr);
    reverb.setParameter(StereoReverb::kERType, 0.7433333f);
    reverb.prepare(&info);
    ReverbSignal signal(2);
    std::int64_t k = 0;
    double worst = 0.0;
    for (auto _ : state) {
        signal.load(k++, kClearBlock);
        float* channels[2] = { signal.channel(0), signal.channel(1) };
        std::uint64_t flags = 0;
        reverb.setData(StereoReverb::kClearRequest, nullptr, 0);
        const auto start = std::chrono::steady_clock::now();
        reverb.process(channels, channels, kClearBlock, &flags, 0);
        const auto end = std::chrono::steady_clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::nano>(end - start).count());
        benchmark::DoNotOptimize(signal.channel(0));
    }
    state.counters["worst_block_ns"] = worst;
    state.SetItemsProcessed(state.iterations() * kClearBlock);
}

// The stereo reverb's tail at Time 0.9 after its input stopped (args: FTZ/DAZ on 1 or off 0,
// seconds into the decay; the timed stretch is the second after it).
void BM_StereoReverbDecay(benchmark::State& state)
{
#if defined(__SSE__)
    const unsigned int saved = _mm_getcsr();
    if (state.range(0) != 0)
        _mm_setcsr(saved | 0x8000u | 0x0040u);
    else
        _mm_setcsr(saved & ~(0x8000u | 0x0040u));
#endif
    constexpr float kDecayRate = 48000.0f;
    constexpr int kDecayBlock = 128;
    const auto blocksPerSecond = static_cast<std::int64_t>(kDecayRate / kDecayBlock);
    vqStreamInfo info;
    info.setSampleRate(kDecayRate);
    info.blockSize = kDecayBlock;
    StereoReverb reverb(nullptr, nullptr);
    reverb.setParameter(StereoReverb::kTimeMain, 0.9f);
    reverb.setParameter(StereoReverb::kERType, 0.7433333f);
    reverb.prepare(&info);
    ReverbSignal signal(2);
    std::vector<float> left(kDecayBlock), right(kDecayBlock);
    float* silent[2] = { left.data(), right.data() };
    const auto silentBlock = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = 0;
        reverb.process(silent, silent, kDecayBlock, &flags, 0);
    };
    const auto restart = [&] {
        reverb.setData(StereoReverb::kClearRequest, nullptr, 0);
        for (std::int64_t k = 0; k < blocksPerSecond; ++k) {
            signal.load(k, kDecayBlock);
            float* channels[2] = { signal.channel(0), signal.channel(1) };
            std::uint64_t flags = 0;
            reverb.process(channels, channels, kDecayBlock, &flags, 0);
        }
        for (std::int64_t k = 0; k < state.range(1) * blocksPerSecond; ++k)
            silentBlock();
    };
    restart();
    std::int64_t inSecond = 0;
    for (auto _ : state) {
        if (inSecond++ == blocksPerSecond) {
            state.PauseTiming();
            restart();
            inSecond = 1;
            state.ResumeTiming();
        }
        silentBlock();
        benchmark::DoNotOptimize(left.data());
    }
    reportReverbFrames(state, kDecayBlock);
#if defined(__SSE__)
    _mm_setcsr(saved);
#endif
}

// Heap bytes one prepared instance holds (arg: rate; block 128), from the allocator's totals.
template <typename Reverb>
void reportRoomReverbMemory(benchmark::State& state)
{
    vqStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.blockSize = 128;
    double bytes = 0.0;
    for (auto _ : state) {
        const struct mallinfo2 before = mallinfo2();
        auto reverb = std::make_unique<Reverb>(nullptr, nullptr);
        reverb->prepare(&info);
        const struct mallinfo2 after = mallinfo2();
        bytes = static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
        benchmark::DoNotOptimize(reverb.get());
    }
    state.counters["bytes_per_instance"] = bytes;
}

void BM_StereoReverbMemory(benchmark::State& state) { reportRoomReverbMemory<StereoReverb>(state); }
void BM_StereoReverbSimplifiedMemory(benchmark::State& state) { reportRoomReverbMemory<StereoReverbSimplified>(state); }
void BM_SurroundReverbMemory(benchmark::State& state) { reportRoomReverbMemory<SurroundReverb>(state); }
void BM_NonLinearReverbMemory(benchmark::State& state) { reportRoomReverbMemory<NonLinearReverb>(state); }
void BM_EconomyReverbMemory(benchmark::State& state) { reportRoomReverbMemory<EconomyReverb>(state); }
void BM_SpringReverbMemory(benchmark::State& state) { reportRoomReverbMemory<SpringReverb>(state); }
void BM_ModReverbMemory(benchmark::State& state) { reportRoomReverbMemory<ModReverb>(state); }

// args: rate, block, every section on (mod depth, all chains, delay, sidechain compressor, a
// shelf gain that glides every other block so that the shelf is redesigned per sample).
void BM_AnimatedReverb(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.setTempo(120.0);
    info.blockSize = block;
    AnimatedReverb reverb(nullptr, &info);
    const bool full = state.range(2) != 0;
    if (full) {
        reverb.setParameter(AnimatedReverb::kModDepth, 1.0f);
        reverb.setParameter(AnimatedReverb::kModStages, 1.0f);
        reverb.setParameter(AnimatedReverb::kDelayMix, 0.5f);
        reverb.setParameter(AnimatedReverb::kCompRouting, 0.5f);
        reverb.setParameter(AnimatedReverb::kPitchDepth, 0.75f);
    }
    reverb.prepare(&info);
    ReverbSignal signal(2);
    std::int64_t k = 0;
    for (auto _ : state) {
        if (full)
            reverb.setParameter(AnimatedReverb::kEqLow, (k & 2) != 0 ? 0.3f : 0.7f);
        signal.load(k++, block);
        float* channels[2] = { signal.channel(0), signal.channel(1) };
        std::uint64_t flags = 0;
        reverb.process(channels, channels, block, &flags, 0);
        info.advancePosition(block);
        benchmark::DoNotOptimize(signal.channel(0));
    }
    reportReverbFrames(state, block);
}

// args: rate, block, routing row 8 with the deepest modulation (else row 7 at rest).
void BM_AnimatedReverbTank(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    AnimatedReverbTank tank;
    tank.setSampleRate(static_cast<float>(state.range(0)));
    tank.setModulation(0.1f, state.range(2) != 0 ? 0.01f : 0.0f);
    tank.setModulationRouting(state.range(2) != 0 ? 8 : 7);
    tank.clear();
    ReverbSignal signal(2);
    std::int64_t k = 0;
    for (auto _ : state) {
        signal.load(k++, block);
        tank.process(signal.channel(0), signal.channel(1), block);
        benchmark::DoNotOptimize(signal.channel(0));
    }
    reportReverbFrames(state, block);
}

void reverbRates(benchmark::internal::Benchmark* b, bool withMode)
{
    for (const int rate : { 44100, 48000, 96000 })
        for (const int block : { 128, 32 }) {
            if (withMode) {
                b->Args({ rate, block, 0 });
                b->Args({ rate, block, 1 });
            } else {
                b->Args({ rate, block });
            }
        }
}

} // namespace

BENCHMARK(BM_FdnReverbTank)->Apply([](benchmark::internal::Benchmark* b) { reverbRates(b, true); });
BENCHMARK(BM_SurroundReverbTank)->Apply([](benchmark::internal::Benchmark* b) { reverbRates(b, true); });
BENCHMARK(BM_EarlyReflections)->Apply([](benchmark::internal::Benchmark* b) { reverbRates(b, true); });
BENCHMARK(BM_DattorroReverb)->Apply([](benchmark::internal::Benchmark* b) { reverbRates(b, false); });
BENCHMARK(BM_DattorroReverbSimplified)->Apply([](benchmark::internal::Benchmark* b) { reverbRates(b, false); });
BENCHMARK(BM_AnimatedReverb)->Apply([](benchmark::internal::Benchmark* b) { reverbRates(b, true); });
BENCHMARK(BM_AnimatedReverbTank)->Apply([](benchmark::internal::Benchmark* b) { reverbRates(b, true); });
BENCHMARK(BM_FdnReverbTankDecayWithoutFlush)->Arg(0)->Arg(10)->Arg(29);
BENCHMARK(BM_StereoReverb)->Args({ 48000, 128, 0 })->Args({ 48000, 128, 1 })->Args({ 96000, 128, 1 });
BENCHMARK(BM_StereoReverbSimplified)->Args({ 48000, 128 });
BENCHMARK(BM_SurroundReverb)->Args({ 48000, 128 });
BENCHMARK(BM_StereoReverbClearRequest);
BENCHMARK(BM_StereoReverbDecay)->Args({ 1, 0 })->Args({ 0, 0 })->Args({ 1, 20 })->Args({ 0, 20 });
BENCHMARK(BM_StereoReverbMemory)->Arg(44100)->Arg(96000)->Arg(192000)->Iterations(1);
BENCHMARK(BM_StereoReverbSimplifiedMemory)->Arg(44100)->Arg(96000)->Arg(192000)->Iterations(1);
BENCHMARK(BM_SurroundReverbMemory)->Arg(44100)->Arg(96000)->Arg(192000)->Iterations(1);
BENCHMARK(BM_NonLinearReverb)->Args({ 48000, 128, 0 })->Args({ 48000, 128, 1 })->Args({ 192000, 128, 0 });
BENCHMARK(BM_NonLinearReverbMemory)->Arg(44100)->Arg(96000)->Arg(192000)->Iterations(1);
BENCHMARK(BM_EconomyReverb)->Args({ 48000, 128 })->Args({ 96000, 128 });
BENCHMARK(BM_EconomyReverbMemory)->Arg(44100)->Arg(96000)->Arg(192000)->Iterations(1);
BENCHMARK(BM_SpringReverb)->Args({ 48000, 128 })->Args({ 96000, 128 });
BENCHMARK(BM_SpringReverbMemory)->Arg(44100)->Arg(96000)->Arg(192000)->Iterations(1);
BENCHMARK(BM_ModReverb)->Args({ 48000, 128, 0 })->Args({ 48000, 128, 1 });
BENCHMARK(BM_ModReverbMemory)->Arg(44100)->Arg(96000)->Arg(192000)->Iterations(1);

} // namespace library_reverbs

// ------------------------------------------------------------------------------------------------
// Cost of the algorithmic reverb per stereo sample at its defaults and in its largest room with
// the equaliser and compressor on, and of its loop normalisation (the idle thread's work after a
// damping change); and of the DJ reverb per stereo sample at 44.1, 48 and 96 kHz in blocks of 128 and 512: the
// plain send (Classic 1), the swept LFO mode and Rise (re-armed whenever it ends, so that the
// runs cover waiting, rising with up to four tank steps per sample and the replay), with the
// song moving as a host moves it; and the DJ reverb's tank alone per stereo sample.
// Items are stereo frames.
namespace performance_reverbs {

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

using library_reverbs::reportReverbFrames;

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
    reportReverbFrames(state, block);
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
    reportReverbFrames(state, block);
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
    reportReverbFrames(state, block);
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

} // namespace performance_reverbs
