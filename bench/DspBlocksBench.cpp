// Cost of the DSP library's filter blocks per stereo sample: the two saturating filter cores
// with a moving cutoff, the DJ filter while ramping and settled, the smoothed biquad and the
// equaliser band while ramping and steady. Items are stereo frames.

#include "dsp/blocks/Biquad.h"
#include "dsp/blocks/DJFilter.h"
#include "dsp/blocks/EQBand.h"
#include "dsp/blocks/FilterCoreA.h"
#include "dsp/blocks/FilterCoreB.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr float kRate = 48000.0f;

struct StereoNoise {
    std::vector<float> left = make(1);
    std::vector<float> right = make(2);

    static std::vector<float> make(std::uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> v(kFrames);
        for (float& x : v)
            x = dist(rng);
        return v;
    }
};

void reportFrames(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_stereo_sample"] =
        benchmark::Counter(static_cast<double>(kFrames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

void filterCoreAProcessSample(benchmark::State& state)
{
    StereoNoise in;
    Ysk::Z5M::FilterCoreA cores[2];
    for (auto& core : cores) {
        core.setSampleRate(kRate);
        core.prepare(1.0f / kRate);
        core.requestedSaturationType = Ysk::Z5M::FilterCoreA::kDistort;
        core.requestedFilterMode = 0;
        core.setDrive(0.5f);
        core.setResonance(0.7f);
    }
    std::vector<float> out(kFrames);
    int block = 0;
    for (auto _ : state) {
        const float cutoff = 0.1f + 0.8f * static_cast<float>(block++ % 16) / 16.0f;
        for (auto& core : cores) {
            core.setCutoff(cutoff);
            core.update();
            core.setupSaturation();
        }
        for (int i = 0; i < kFrames; ++i)
            out[static_cast<std::size_t>(i)] = cores[0].processSample(in.left[static_cast<std::size_t>(i)]) +
                                               cores[1].processSample(in.right[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(out.data());
    }
    reportFrames(state);
}
BENCHMARK(filterCoreAProcessSample);

void filterCoreBProcess(benchmark::State& state)
{
    StereoNoise in;
    Ysk::Z5M::FilterCoreB cores[2];
    for (auto& core : cores) {
        core.setSamplePeriod(1.0f / kRate);
        core.setRequestedType(Ysk::Z5M::FilterCoreB::kDistort);
        core.setRequestedFilterMode(0);
        core.setAmount(0.5f);
        core.setResonance(0.7f);
    }
    std::vector<float> out(kFrames);
    int block = 0;
    for (auto _ : state) {
        const float cutoff = 0.1f + 0.8f * static_cast<float>(block++ % 16) / 16.0f;
        for (auto& core : cores) {
            core.setCutoff(cutoff);
            core.updateState();
            core.updateType();
        }
        for (int i = 0; i < kFrames; ++i)
            out[static_cast<std::size_t>(i)] = cores[0].process(in.left[static_cast<std::size_t>(i)]) +
                                               cores[1].process(in.right[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(out.data());
    }
    reportFrames(state);
}
BENCHMARK(filterCoreBProcess);

// range(0): 1 = a cutoff ramp runs through every block, 0 = settled.
void djFilterProcess(benchmark::State& state)
{
    const bool ramping = state.range(0) != 0;
    StereoNoise in;
    Ysk::Z5M::DJFilter filter;
    filter.prepare(kRate);
    filter.setResonance(0.5f);
    filter.setBypassed(false);
    filter.setKeepOutput(false);
    filter.setPosition(0.2f);
    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    const float* inputs[2] = {in.left.data(), in.right.data()};
    for (int i = 0; i < 100; ++i)
        filter.process(const_cast<float* const*>(inputs), channels, kFrames);
    int block = 0;
    for (auto _ : state) {
        if (ramping)
            filter.setPosition((block++ & 1) != 0 ? 0.2f : 0.3f);
        filter.process(const_cast<float* const*>(inputs), channels, kFrames);
        benchmark::DoNotOptimize(left.data());
    }
    reportFrames(state);
}
BENCHMARK(djFilterProcess)->Arg(1)->Arg(0);

void biquadProcessStereoSmoothed(benchmark::State& state)
{
    StereoNoise in;
    Ysk::Z5M::Biquad biquad;
    biquad.setPeaking(true, 1000.0f, 2.0f, 1.0f, 1.0f, kRate);
    std::vector<float> left(kFrames), right(kFrames);
    int block = 0;
    for (auto _ : state) {
        biquad.setPeaking(false, 500.0f + 100.0f * static_cast<float>(block++ % 16), 2.0f, 1.0f, 1.0f, kRate);
        for (std::size_t i = 0; i < kFrames; ++i)
            biquad.processStereoSmoothed(left[i], right[i], in.left[i], in.right[i]);
        benchmark::DoNotOptimize(left.data());
    }
    reportFrames(state);
}
BENCHMARK(biquadProcessStereoSmoothed);

// range(0): 1 = each block runs inside a coefficient ramp, 0 = steady.
void eqBandProcessStereo(benchmark::State& state)
{
    const bool ramping = state.range(0) != 0;
    StereoNoise in;
    Ysk::Z5M::EQBand start;
    start.prepare(kRate);
    start.setup(Ysk::Z5M::EQBand::kPeaking, true, 0.1f, 1.0f, 6.0f);
    float l = 0.0f, r = 0.0f;
    start.processStereo(&l, &r, 1); // starts the ramp, which outlasts one block
    if (!ramping) {
        std::vector<float> a(4096), b(4096);
        start.processStereo(a.data(), b.data(), 4096);
    }
    std::vector<float> left(kFrames), right(kFrames);
    for (auto _ : state) {
        Ysk::Z5M::EQBand band = start;
        left = in.left;
        right = in.right;
        band.processStereo(left.data(), right.data(), kFrames);
        benchmark::DoNotOptimize(left.data());
    }
    reportFrames(state);
}
BENCHMARK(eqBandProcessStereo)->Arg(1)->Arg(0);

} // namespace
