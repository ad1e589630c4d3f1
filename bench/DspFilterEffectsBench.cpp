// Cost of the library's filter effects: one stereo span of 128 frames at 48 kHz on noise (items
// are stereo frames, so the time per item is the cost of one stereo sample), VintageFilter with
// its LFO and envelope moving the cutoff, HarmonicEQ's pitch analysis alone (85 × 77 lags); the
// spectral gate through the library's span, prepare, denormal and worst-span measurements.

#include "bench/LibraryEffectSpans.h"
#include "dsp/blocks/spectral/PitchDetector.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "dsp/effects/filters/HarmonicEQ.h"
#include "dsp/effects/filters/HighpassFilter.h"
#include "dsp/effects/filters/SaturationFilter.h"
#include "dsp/effects/filters/Spectral.h"
#include "dsp/effects/filters/VintageFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace Ysk::Z5M;

constexpr float kFilterBenchRate = 48000.0f;
constexpr int kFilterBenchSpan = 128;
constexpr int kFilterBenchSpans = 64;

void runFilterSpans(benchmark::State& state, vqDSP& module, const std::vector<std::pair<int, float>>& settings)
{
    vqStreamInfo info;
    info.setSampleRate(kFilterBenchRate);
    info.blockSize = kFilterBenchSpan;
    info.setTempo(120.0);
    for (const auto& [index, value] : settings)
        module.setParameter(index, value);
    module.prepare(&info);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> left(kFilterBenchSpan * kFilterBenchSpans), right(left.size());
    for (auto* channel : { &left, &right })
        for (float& x : *channel)
            x = sample(random);
    std::vector<float> outLeft(kFilterBenchSpan), outRight(kFilterBenchSpan);
    int span = 0;
    for (auto _ : state) {
        float* in[2] = { left.data() + span * kFilterBenchSpan, right.data() + span * kFilterBenchSpan };
        float* out[2] = { outLeft.data(), outRight.data() };
        std::uint64_t flags = 0;
        module.process(in, out, kFilterBenchSpan, &flags, 0);
        benchmark::DoNotOptimize(outLeft.data());
        span = (span + 1) % kFilterBenchSpans;
        info.advancePosition(kFilterBenchSpan);
    }
    state.SetItemsProcessed(state.iterations() * kFilterBenchSpan);
}

template <typename Module>
void BM_FilterEffectSpan(benchmark::State& state, std::vector<std::pair<int, float>> settings)
{
    auto module = std::make_unique<Module>(nullptr, nullptr);
    runFilterSpans(state, *module, settings);
}

// One autocorrelation of HarmonicEQ's analysis at 44.1 kHz: 85 samples, lags 3 to 76.
void BM_HarmonicEQAnalysis(benchmark::State& state)
{
    constexpr int kFrame = 85;
    constexpr int kLags = 77;
    PitchDetector detector;
    detector.setSize(kFrame, kLags);
    std::vector<float> history(kFrame + kLags);
    for (std::size_t i = 0; i < history.size(); ++i)
        history[i] = std::sin(0.2f * static_cast<float>(i));
    float confidence = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detect(history.data(), 3, kLags - 1, &confidence));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_HarmonicEQAnalysis);

namespace {

// Registered by name so that each case can carry its class and its settings.
struct FilterEffectSpanCases {
    FilterEffectSpanCases()
    {
        const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
            { "BM_FilterEffectSpan/HarmonicEQComb", [](benchmark::State& state) { BM_FilterEffectSpan<HarmonicEQ>(state, { { HarmonicEQ::kMode, 0.8f } }); } },
            { "BM_FilterEffectSpan/HighpassFilter", [](benchmark::State& state) { BM_FilterEffectSpan<HighpassFilter>(state, { { HighpassFilter::kCutoff, 0.7f }, { HighpassFilter::kResonance, 0.5f } }); } },
            { "BM_FilterEffectSpan/FuzzWah", [](benchmark::State& state) { BM_FilterEffectSpan<FuzzWah>(state, { { FuzzWah::kFuzz, 1.0f }, { FuzzWah::kModDepth, 1.0f } }); } },
            { "BM_FilterEffectSpan/SaturationFilterDcf", [](benchmark::State& state) { BM_FilterEffectSpan<SaturationFilter>(state, { { SaturationFilter::kCutoff, 0.6f } }); } },
            { "BM_FilterEffectSpan/SaturationFilterVcf", [](benchmark::State& state) { BM_FilterEffectSpan<SaturationFilter>(state, { { SaturationFilter::kFilterType, 1.0f }, { SaturationFilter::kCutoff, 0.6f } }); } },
            { "BM_FilterEffectSpan/VintageFilterLfoAndEnvelope", [](benchmark::State& state) { BM_FilterEffectSpan<VintageFilter>(state, { { VintageFilter::kLfoDepth, 0.8f }, { VintageFilter::kEnvDepth, 0.9f }, { VintageFilter::kLfoRate, 0.7f } }); } },
        };
        for (const auto& [name, run] : cases)
            benchmark::RegisterBenchmark(name, run);
    }
};

const FilterEffectSpanCases kFilterEffectSpanCases;

// The spectral gate with every per-bin stage at work: a level window, attack and release,
// dissolve, harmonize and the stereo delink.
vqDSP* createBusySpectral(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* spectral = new Spectral(parent, info);
    using S = Spectral;
    spectral->setParameter(S::kMinLev, 0.3f);
    spectral->setParameter(S::kMaxLev, 0.9f);
    spectral->setParameter(S::kAttack, 0.3f);
    spectral->setParameter(S::kRelease, 0.5f);
    spectral->setParameter(S::kDissolve, 0.3f);
    spectral->setParameter(S::kStereo, 0.7f);
    spectral->setParameter(S::kHarmOn, 1.0f);
    spectral->setParameter(S::kHarm, 0.6f);
    return spectral;
}

const LibraryEffectBench::LibraryEffectKind kSpectralKinds[] = {
    { "Spectral", createBusySpectral },
};

// The library's span, prepare and denormal measurements, and the worst span: one in which both
// channels' frames complete.
struct SpectralBenchmarks {
    SpectralBenchmarks()
    {
        LibraryEffectBench::registerFamily("FilterEffect", kSpectralKinds);
        LibraryEffectBench::registerWorstSpans("FilterEffect", kSpectralKinds[0]);
    }
};

const SpectralBenchmarks kSpectralBenchmarks;

} // namespace
