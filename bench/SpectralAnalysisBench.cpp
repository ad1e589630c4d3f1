// Cost of the DSP library's spectral and pitch analysis: FFTs, linear prediction, lattice, pitch detection.
// Run: build/bench/spectral_analysis_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/blocks/spectral/ComplexFFT.h"
#include "dsp/filters/sections/LatticeFilter.h"
#include "dsp/blocks/spectral/OverlapFFT.h"
#include "dsp/blocks/spectral/PitchAnalysis.h"
#include "dsp/blocks/spectral/PeriodEstimator.h"

#include "tests/support/SpectrumAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

// Cost of the DSP library's spectral and pitch analysis: the overlap-add FFT per input sample,
// a complex FFT pair on FFTW and on the radix-2 test reference, linear prediction on a vocoder
// frame, a lattice per sample, the pitch detector at the analysis sizes and a whole-sample pitch track.

namespace {

constexpr int kBlock = 512;
constexpr unsigned kFftSize = 2048;

std::vector<float> noise(std::size_t count, std::uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (float& x : v)
        x = dist(rng);
    return v;
}

class PassThroughFFT : public Ysk::Z5M::OverlapFFT {
public:
    void processSpectrum(float* frame, int) override { benchmark::DoNotOptimize(frame); }
};

void OverlapFFT2048Overlap4(benchmark::State& state)
{
    PassThroughFFT fft;
    fft.setup(static_cast<int>(kFftSize), 4);
    auto input = noise(kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    float* in[1] = {input.data()};
    float* out[2] = {left.data(), right.data()};
    for (auto _ : state) {
        fft.process(in, out, kBlock, 0);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(OverlapFFT2048Overlap4);

void ComplexFFTPair(benchmark::State& state)
{
    const bool advance = state.range(0) != 0;
    Ysk::Z5M::prepareComplexFFT(kFftSize);
    auto data = noise(2 * kFftSize);
    std::vector<float> spectrum(2 * kFftSize);
    const std::vector<float> increments(kFftSize, 0.01f);
    for (auto _ : state) {
        Ysk::Z5M::complexFFT(data.data(), spectrum.data(), kFftSize, false);
        Ysk::Z5M::advancePhases(spectrum.data(), kFftSize, advance ? increments.data() : nullptr, 0, 0.5f);
        Ysk::Z5M::complexFFT(spectrum.data(), data.data(), kFftSize, true);
        for (float& x : data)
            x *= 1.0f / kFftSize;
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(advance ? "fftw, phase advance" : "fftw");
}
BENCHMARK(ComplexFFTPair)->Arg(0)->Arg(1);

void Radix2ReferencePair(benchmark::State& state)
{
    const auto input = noise(2 * kFftSize);
    std::vector<std::complex<double>> data(kFftSize);
    for (unsigned k = 0; k < kFftSize; ++k)
        data[k] = {input[2 * k], input[2 * k + 1]};
    for (auto _ : state) {
        Felu::Test::fftInPlace(data, false);
        Felu::Test::fftInPlace(data, true);
        for (auto& x : data)
            x *= 1.0 / kFftSize;
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("radix-2 reference, double");
}
BENCHMARK(Radix2ReferencePair);

void LpcOrder48On720(benchmark::State& state)
{
    const auto frame = noise(720);
    float reflection[48];
    for (auto _ : state)
        benchmark::DoNotOptimize(Ysk::Z5M::lpcFromSignal(reflection, 48, frame.data(), 720));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LpcOrder48On720);

void LatticeOrder20(benchmark::State& state)
{
    const bool allPole = state.range(0) != 0;
    const auto frame = noise(720);
    float reflection[20];
    Ysk::Z5M::lpcFromSignal(reflection, 20, frame.data(), 720);
    const float gain = 0.1f;
    Ysk::Z5M::LatticeFilter lattice;
    lattice.configure(reflection, 20, &gain, 1);
    auto x = noise(kBlock, 2);
    for (auto _ : state) {
        if (allPole)
            lattice.processAllPole(x.data(), kBlock, 1);
        else
            lattice.processAllZero(x.data(), kBlock, 1);
        benchmark::DoNotOptimize(x.data());
        lattice.clear();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(allPole ? "all-pole" : "all-zero");
}
BENCHMARK(LatticeOrder20)->Arg(1)->Arg(0);

void DetectPitch(benchmark::State& state)
{
    const int frame = static_cast<int>(state.range(0));
    const int maxLag = static_cast<int>(state.range(1));
    Ysk::Z5M::PeriodEstimator detector;
    detector.setSize(frame, maxLag);
    std::vector<float> x(static_cast<std::size_t>(frame + maxLag));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sin(0.2 * static_cast<double>(i)));
    for (auto _ : state) {
        float confidence = 0.0f;
        benchmark::DoNotOptimize(detector.analyse(x.data(), 3, maxLag, &confidence));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DetectPitch)->Args({270, 240})->Args({85, 75});

void PitchAnalysisOf22Seconds(benchmark::State& state)
{
    constexpr int kFrames = 22 * 44100;
    std::vector<float> audio(kFrames);
    for (int i = 0; i < kFrames; ++i)
        audio[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(0.0313 * i));
    for (auto _ : state) {
        Ysk::Z5M::PitchAnalysis analysis(audio.data(), kFrames, nullptr, 44100.0f);
        benchmark::DoNotOptimize(analysis.getCount());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel("items are sample frames");
}
BENCHMARK(PitchAnalysisOf22Seconds)->Unit(benchmark::kMillisecond);

} // namespace
