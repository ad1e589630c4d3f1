// Cost of the delays: the engine's stereo delay module and every delay of the DSP library, per stereo frame.
// Run: build/bench/delays_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/base/vqStreamInfo.h"
#include "dsp/effects/delays/DJDelay.h"
#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"
#include "dsp/effects/delays/DynamicDelay.h"
#include "dsp/effects/delays/FilterTapDelay.h"
#include "dsp/effects/delays/FinalDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/MultiTapSurround.h"
#include "dsp/effects/delays/PlimsyDelay.h"
#include "dsp/effects/delays/ProDelay.h"
#include "dsp/effects/delays/TapeDelay.h"
#include "engine/modules/effects/builtin/time/VorDelay.h"
#include "tests/support/RatedInstrument.h"
#include "tests/support/TestModules.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the library's delays per stereo sample at 44.1, 48 and 96 kHz in blocks of 128 and
// 32: Delay, DynamicDelay, FinalDelay, MultiTapDelay, MultiTapSurround (five channels),
// PlimsyDelay and TapeDelay (four heads) steady and crossfading or gliding (a time change every
// block), FilterTapDelay (eight band-pass taps) steady, crossfading and in Pitch mode, both diffuser delays steady and over whole fade–flush–fade cycles, the one block in
// which DiffuserDelay zeroes its whole 6.01 s buffer, the block in which FinalDelay takes a clear
// request and the blocks over which PlimsyDelay zeroes its line in slices (their worst cases);
// DJDelay in Echo, Spiral, Fill Out and Helix with the song position advancing, and its mode
// switch, which zeroes both 4 s lines; ProDelay in Digital and Analog, diffusion on and off, with
// the EQ redesigned every block and the resonance swept, long after the input stopped, and the
// block that serves a clear request at 192 kHz. Items are frames (stereo, or five-channel for MultiTapSurround).
namespace library_delays {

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
    std::unique_ptr<Module> module;
    // Kinds with a further constructor flag get it set, as their owners pass it.
    if constexpr (std::is_constructible_v<Module, vqDSP_Parent*, vqStreamInfo*, bool>)
        module = std::make_unique<Module>(nullptr, nullptr, true);
    else
        module = std::make_unique<Module>(nullptr, nullptr);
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

// args: rate, block, crossfading (a new free time every block).
template <typename Module>
void runTimedDelay(benchmark::State& state, int syncIndex, int timeIndex)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    auto delay = preparedDelay<Module>(info, static_cast<float>(state.range(0)), block);
    delay->setParameter(syncIndex, 0.0f);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        if (state.range(2) != 0)
            delay->setParameter(timeIndex, (k & 1) != 0 ? 0.3f : 0.35f);
        signal.run(*delay, k++, block);
    }
    reportDelayFrames(state, block, state.iterations() * block);
}

void BM_DynamicDelay(benchmark::State& state) { runTimedDelay<DynamicDelay>(state, Delay::kSync, Delay::kTime); }
void BM_FinalDelay(benchmark::State& state) { runTimedDelay<FinalDelay>(state, FinalDelay::kSync, FinalDelay::kTime); }
void BM_PlimsyDelay(benchmark::State& state)
{
    runTimedDelay<PlimsyDelay>(state, PlimsyDelay::kSync, PlimsyDelay::kTime);
}

// The blocks of 128 in which PlimsyDelay empties its 12 s line: each zeroes one slice (the
// request is renewed whenever the previous clear has ended).
void BM_PlimsyDelayClearSlices(benchmark::State& state)
{
    constexpr int kClearBlock = 128;
    vqStreamInfo info;
    auto delay = preparedDelay<PlimsyDelay>(info, static_cast<float>(state.range(0)), kClearBlock);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        if (!delay->isClearing())
            delay->setData(PlimsyDelay::kClearDataId, nullptr, 0);
        signal.run(*delay, k++, kClearBlock);
    }
    reportDelayFrames(state, kClearBlock, state.iterations() * kClearBlock);
}

// args: analog, diffusion, EQ touched (so that it is redesigned every block), resonance swept;
// 48 kHz, blocks of 128, 60 % feedback at the default time.
void BM_ProDelay(benchmark::State& state)
{
    constexpr int kProBlock = 128;
    vqStreamInfo info;
    auto delay = preparedDelay<ProDelay>(info, 48000.0f, kProBlock);
    delay->setParameter(ProDelay::kMode, state.range(0) != 0 ? 1.0f : 0.0f);
    delay->setParameter(ProDelay::kDiffusionOn, state.range(1) != 0 ? 1.0f : 0.0f);
    delay->setParameter(ProDelay::kDiffusionDepth, 0.5f);
    if (state.range(3) != 0) {
        delay->setParameter(ProDelay::kFeedbackReso, 0.5f);
        delay->setParameter(ProDelay::kFeedbackLfo, 1.0f);
        delay->setParameter(ProDelay::kFeedbackLfoRate, 1.0f);
    }
    delay->prepare(&info);
    if (state.range(2) != 0)
        delay->setParameter(ProDelay::kEqGain, 0.75f);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state)
        signal.run(*delay, k++, kProBlock);
    reportDelayFrames(state, kProBlock, state.iterations() * kProBlock);
}

// Silent blocks (not marked silent, so that it keeps working) long after a second of noise, at
// 48 kHz in blocks of 128: the decaying loop must not slow down.
void BM_ProDelayDecay(benchmark::State& state)
{
    constexpr int kProBlock = 128;
    vqStreamInfo info;
    auto delay = preparedDelay<ProDelay>(info, 48000.0f, kProBlock);
    DelaySignal signal;
    for (std::int64_t k = 0; k < 48000 / kProBlock; ++k)
        signal.run(*delay, k, kProBlock);
    std::vector<float> silence(kProBlock, 0.0f), outLeft(kProBlock), outRight(kProBlock);
    float* in[2] = { silence.data(), silence.data() };
    float* out[2] = { outLeft.data(), outRight.data() };
    for (std::int64_t k = 0; k < 30 * 48000 / kProBlock; ++k) {
        std::uint64_t flags = 0;
        delay->process(in, out, kProBlock, &flags, 0);
    }
    for (auto _ : state) {
        std::uint64_t flags = 0;
        delay->process(in, out, kProBlock, &flags, 0);
        benchmark::DoNotOptimize(outLeft.data());
    }
    reportDelayFrames(state, kProBlock, state.iterations() * kProBlock);
}

// The block of 128 that serves a clear request (two 4 s lines, two alignment lines and both
// diffusers zeroed), a new request every block: the worst block.
void BM_ProDelayClearBlock(benchmark::State& state)
{
    constexpr int kClearBlock = 128;
    vqStreamInfo info;
    auto delay = preparedDelay<ProDelay>(info, static_cast<float>(state.range(0)), kClearBlock);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        delay->setData(ProDelay::kClearDataId, nullptr, 0);
        signal.run(*delay, k++, kClearBlock);
    }
    reportDelayFrames(state, kClearBlock, state.iterations() * kClearBlock);
}

// args: rate, block, gliding (a new time every block). All four heads play ("Panning").
void BM_TapeDelay(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    auto tape = preparedDelay<TapeDelay>(info, static_cast<float>(state.range(0)), block);
    const float* heads = TapeDelay::pattern(2);
    for (int i = 0; i < TapeDelay::kPatternValues; ++i)
        tape->setParameter(TapeDelay::kFirstHead + i, heads[i]);
    tape->setParameter(TapeDelay::kWow, 0.5f);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        if (state.range(2) != 0)
            tape->setParameter(TapeDelay::kTime, (k & 1) != 0 ? 0.3f : 0.35f);
        signal.run(*tape, k++, block);
    }
    reportDelayFrames(state, block, state.iterations() * block);
}

// args: rate, block, crossfading (a new master time every block, which moves all five taps).
void BM_MultiTapDelay(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    auto delay = preparedDelay<MultiTapDelay>(info, static_cast<float>(state.range(0)), block);
    delay->setParameter(MultiTapDelay::kSync, 0.0f);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        if (state.range(2) != 0)
            delay->setParameter(MultiTapDelay::kDelay, (k & 1) != 0 ? 0.3f : 0.35f);
        signal.run(*delay, k++, block);
    }
    reportDelayFrames(state, block, state.iterations() * block);
}

// args: rate, block, crossfading (a new master time every block). Five channels, the layout bits
// set as the patch host leaves them; items are five-channel frames.
void BM_MultiTapSurround(benchmark::State& state)
{
    constexpr int kSurroundChannels = 5;
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    info.numInputs = info.numOutputs = kSurroundChannels;
    auto delay = preparedDelay<MultiTapSurround>(info, static_cast<float>(state.range(0)), block);
    delay->setParameter(MultiTapSurround::kSync, 0.0f);
    DelaySignal signal;
    std::vector<float> rear(static_cast<std::size_t>(kMaxDelayBlock), 0.0f);
    std::vector<std::vector<float>> out(kSurroundChannels, std::vector<float>(kMaxDelayBlock));
    std::int64_t k = 0;
    for (auto _ : state) {
        if (state.range(2) != 0)
            delay->setParameter(MultiTapSurround::kDelay, (k & 1) != 0 ? 0.3f : 0.35f);
        const std::size_t at = static_cast<std::size_t>(k++ % kDelaySignalBlocks) * kMaxDelayBlock;
        float* in[kSurroundChannels] = { signal.left.data() + at, signal.right.data() + at, rear.data(), rear.data(),
                                         rear.data() };
        float* outs[kSurroundChannels] = { out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data() };
        std::uint64_t flags = ProcessFlags::kLayout4 | ProcessFlags::kLayout5;
        delay->process(in, outs, block, &flags, 0);
        benchmark::DoNotOptimize(out[0].data());
    }
    reportDelayFrames(state, block, state.iterations() * block);
}

// A block of 128 that starts with a clear request: FinalDelay zeroes its whole 4 s line.
void BM_FinalDelayClearBlock(benchmark::State& state)
{
    constexpr int kClearBlock = 128;
    vqStreamInfo info;
    auto delay = preparedDelay<FinalDelay>(info, static_cast<float>(state.range(0)), kClearBlock);
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        delay->setData(FinalDelay::kClearDataId, nullptr, 0);
        signal.run(*delay, k++, kClearBlock);
    }
    reportDelayFrames(state, kClearBlock, state.iterations() * kClearBlock);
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

// args: rate, block, variant: 0 steady, 1 crossfading (a new master time every block, which
// moves the feedback delay and all eight taps), 2 the loop in Pitch mode with a swept shift.
// Eight band-pass taps with the cut-off LFO running.
void BM_FilterTapDelay(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(1));
    vqStreamInfo info;
    auto delay = preparedDelay<FilterTapDelay>(info, static_cast<float>(state.range(0)), block);
    delay->setParameter(FilterTapDelay::kSync, 0.0f);
    delay->setParameter(FilterTapDelay::kCutoffDepth, 0.5f);
    if (state.range(2) == 2) {
        delay->setParameter(FilterTapDelay::kModMode, 1.0f);
        delay->setParameter(FilterTapDelay::kModDepth, 0.8f);
    }
    DelaySignal signal;
    std::int64_t k = 0;
    for (auto _ : state) {
        if (state.range(2) == 1)
            delay->setParameter(FilterTapDelay::kMasterDelay, (k & 1) != 0 ? 0.3f : 0.35f);
        signal.run(*delay, k++, block);
    }
    reportDelayFrames(state, block, state.iterations() * block);
}

void filterTapRates(benchmark::internal::Benchmark* b)
{
    for (const int rate : { 44100, 48000, 96000 })
        for (const int block : { 128, 32 })
            for (int variant = 0; variant < 3; ++variant)
                b->Args({ rate, block, variant });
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
BENCHMARK(BM_DynamicDelay)->Apply(delayRates);
BENCHMARK(BM_FinalDelay)->Apply(delayRates);
BENCHMARK(BM_TapeDelay)->Apply(delayRates);
BENCHMARK(BM_MultiTapDelay)->Apply(delayRates);
BENCHMARK(BM_MultiTapSurround)->Apply(delayRates);
BENCHMARK(BM_PlimsyDelay)->Apply(delayRates);
BENCHMARK(BM_FilterTapDelay)->Apply(filterTapRates);
BENCHMARK(BM_PlimsyDelayClearSlices)->Arg(44100)->Arg(96000)->Arg(192000);
BENCHMARK(BM_FinalDelayClearBlock)->Arg(44100)->Arg(96000)->Arg(192000);
BENCHMARK(BM_DiffuserDelayFlushBlock)->Arg(44100)->Arg(48000)->Arg(96000);
BENCHMARK(BM_DJDelay)->Apply(djDelayRates);
BENCHMARK(BM_DJDelayModeSwitch)->Arg(44100)->Arg(48000)->Arg(96000);
BENCHMARK(BM_ProDelay)
    ->Args({ 0, 0, 0, 0 })
    ->Args({ 0, 1, 0, 0 })
    ->Args({ 1, 0, 0, 0 })
    ->Args({ 1, 1, 0, 0 })
    ->Args({ 0, 1, 1, 0 })
    ->Args({ 1, 1, 1, 0 })
    ->Args({ 1, 1, 0, 1 });
BENCHMARK(BM_ProDelayDecay);
BENCHMARK(BM_ProDelayClearBlock)->Arg(44100)->Arg(192000);

} // namespace library_delays

// ------------------------------------------------------------------------------------------------
// Cost per stereo sample of the stereo delay at 48 kHz in 512-sample blocks: its eight
// loops (normal or frozen, filter only in the feedback path or not, filter present or not)
// and the capture-only path, on noise through the global voice.
namespace engine_delay {

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr unsigned kSeed = 6142;

struct DelayRig {
    explicit DelayRig(bool filtered)
        : instrument(kRate), left(kBlock), right(kBlock), input(kBlock)
    {
        delay = Felu::Test::makeRunningModule<Vor::VorDelay>(VorPlugin::kGlobalLevel, &instrument, "delay");
        picojson::value settings;
        picojson::parse(settings, filtered ? R"({"hasFilter": true})" : R"({"hasFilter": false})");
        delay->getSettings()->setState(settings);
        delay->notifyVoicesSettingsChanged();
        std::mt19937 random(kSeed);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (float& sample : input)
            sample = noise(random);
    }

    void set(int index, float value)
    {
        delay->setParameter(index, value);
        delay->processControlRate();
    }

    void block()
    {
        std::copy(input.begin(), input.end(), left.begin());
        std::copy(input.rbegin(), input.rend(), right.begin());
        float* io[2] = { left.data(), right.data() };
        delay->renderSubBlockReplacing(io, io, 0, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }

    Felu::Test::RatedInstrument instrument;
    Felu::Test::ModuleHandle<Vor::VorDelay> delay;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> input;
};

// range(0): frozen; range(1): filter only in the feedback path; range(2): filter present.
void BM_DelayLoop(benchmark::State& state)
{
    DelayRig rig(state.range(2) != 0);
    rig.set(Vor::VorDelay::kPostFeedbackFilter, state.range(1) != 0 ? 1.0f : 0.0f);
    for (int i = 0; i < 200; ++i)
        rig.block();
    if (state.range(0) != 0)
        rig.set(Vor::VorDelay::kProcessMode, 1.0f);
    for (auto _ : state)
        rig.block();
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_DelayLoop)
    ->ArgNames({ "frozen", "postFb", "filter" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1 } });

void BM_DelayCaptureOnly(benchmark::State& state)
{
    DelayRig rig(true);
    rig.set(Vor::VorDelay::kProcessMode, 0.5f);
    for (auto _ : state)
        rig.block();
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_DelayCaptureOnly);

} // namespace

} // namespace engine_delay
