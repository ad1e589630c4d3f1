// Convolution engines and the pitch shifter: share of one core at 44.1 kHz, against a plain
// uniformly partitioned overlap-save convolution on the same FFTW plans.

#include "bench/ReferenceOverlapSave.h"
#include "dsp/blocks/spectral/FftPlanCache.h"
#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/FFTConvolver.h"
#include "dsp/convolution/PhaseVocoderPitchShifter.h"
#include "dsp/convolution/TwoStageConvolver.h"
#include "engine/modules/convolution/MultiThreadedTwoStageConvolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kSampleRate = 44100.0;
constexpr std::size_t kDefaultHead = 128;
constexpr std::size_t kDefaultTail = 8192;
constexpr unsigned kSeed = 77;

std::vector<float> decayingNoise(std::size_t length)
{
    std::mt19937 random(kSeed);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    std::vector<float> out(length);
    const double decay = std::log(1e-6) / static_cast<double>(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = noise(random) * static_cast<float>(std::exp(decay * static_cast<double>(i)));
    return out;
}

std::vector<float> inputNoise(std::size_t length)
{
    std::mt19937 random(kSeed + 1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> out(length);
    for (auto& sample : out)
        sample = value(random);
    return out;
}

void reportCoreShare(benchmark::State& state, std::size_t samplesPerIteration)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samplesPerIteration));
    // Seconds per iteration over audio seconds per iteration, averaged by the framework.
    state.counters["core%"] = benchmark::Counter(static_cast<double>(samplesPerIteration) / (100.0 * kSampleRate),
                                                 benchmark::Counter::kIsIterationInvariantRate
                                                     | benchmark::Counter::kInvert);
}

void BM_FFTConvolver(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(1));
    const auto ir = decayingNoise(static_cast<std::size_t>(state.range(0) * kSampleRate));
    fftconvolver::FFTConvolver engine;
    engine.init(block, ir.data(), ir.size());
    auto in = inputNoise(block);
    std::vector<float> out(block);
    for (auto _ : state) {
        engine.process(in.data(), out.data(), block);
        benchmark::DoNotOptimize(out.data());
    }
    reportCoreShare(state, block);
}

void BM_ReferenceOverlapSave(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(1));
    const auto ir = decayingNoise(static_cast<std::size_t>(state.range(0) * kSampleRate));
    Felu::Bench::ReferenceOverlapSave engine(block, ir);
    auto in = inputNoise(block);
    std::vector<float> out(block);
    for (auto _ : state) {
        engine.process(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    reportCoreShare(state, block);
}

// One iteration is one tail period of host buffers; the worst buffer on the calling thread is kept.
template <typename Engine>
void runTwoStage(benchmark::State& state, Engine& engine)
{
    const auto buffer = static_cast<std::size_t>(state.range(0));
    const auto in = inputNoise(kDefaultTail);
    std::vector<float> out(kDefaultTail);
    double worst = 0.0;
    for (auto _ : state) {
        for (std::size_t done = 0; done < kDefaultTail; done += buffer) {
            const auto start = std::chrono::steady_clock::now();
            engine.process(in.data() + done, out.data() + done, buffer);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["worst_us"] = worst;
    state.counters["budget_us"] = 1e6 * static_cast<double>(buffer) / kSampleRate;
    reportCoreShare(state, kDefaultTail);
}

void BM_TwoStageFFTHead(benchmark::State& state)
{
    const auto ir = decayingNoise(static_cast<std::size_t>(5 * kSampleRate));
    fftconvolver::TwoStageConvolver<fftconvolver::FFTConvolver> engine;
    engine.init(kDefaultHead, kDefaultTail, ir.data(), ir.size());
    runTwoStage(state, engine);
}

void BM_ThreadedTwoStageFFTHead(benchmark::State& state)
{
    const auto ir = decayingNoise(static_cast<std::size_t>(5 * kSampleRate));
    fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::FFTConvolver>::Options options;
    options.waitWhenLate = false;
    fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::FFTConvolver> engine(std::move(options));
    engine.init(kDefaultHead, kDefaultTail, ir.data(), ir.size());
    runTwoStage(state, engine);
    state.counters["late_periods"] = static_cast<double>(engine.latePeriods());
    state.counters["realtime"] = engine.realTimeScheduling() ? 1.0 : 0.0;
}

void BM_TwoStageDirectHead(benchmark::State& state)
{
    const auto ir = decayingNoise(static_cast<std::size_t>(2 * kSampleRate));
    fftconvolver::TwoStageConvolver<fftconvolver::DirectConvolver> engine;
    engine.init(kDefaultHead, kDefaultTail, ir.data(), ir.size());
    runTwoStage(state, engine);
}

// The far tail's job alone (what the worker runs once per period), against its deadline.
void BM_TailJob(benchmark::State& state)
{
    const auto ir = decayingNoise(static_cast<std::size_t>(5 * kSampleRate));
    fftconvolver::FFTConvolver tail;
    tail.init(kDefaultTail, ir.data() + 2 * kDefaultTail, ir.size() - 2 * kDefaultTail);
    const auto in = inputNoise(kDefaultTail);
    std::vector<float> out(kDefaultTail);
    for (auto _ : state) {
        tail.process(in.data(), out.data(), kDefaultTail);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["deadline_ms"] = 1e3 * static_cast<double>(kDefaultTail) / kSampleRate;
    reportCoreShare(state, kDefaultTail);
}

void BM_PitchShifter(benchmark::State& state)
{
    constexpr std::size_t kLength = 44100;
    auto shifter = std::make_unique<fftconvolver::PhaseVocoderPitchShifter>();
    shifter->init(1024, 32);
    auto buffer = inputNoise(kLength);
    for (auto _ : state) {
        shifter->process(static_cast<int64_t>(kLength), buffer.data(), buffer.data(), 1.25f);
        benchmark::DoNotOptimize(buffer.data());
    }
    reportCoreShare(state, kLength);
}

} // namespace

BENCHMARK(BM_FFTConvolver)->ArgsProduct({{2, 5}, {64, 128, 256, 512}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceOverlapSave)->ArgsProduct({{2, 5}, {64, 128, 256, 512}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoStageFFTHead)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadedTwoStageFFTHead)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoStageDirectHead)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TailJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchShifter)->Unit(benchmark::kMillisecond);
