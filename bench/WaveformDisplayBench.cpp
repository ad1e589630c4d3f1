// Cost of the waveform displays' reads on the UI thread: a full redraw's reads and a long sample's overview.
// Run: build/bench/waveform_display_bench (add --benchmark_filter=<regex> for some cases)

#include "framework/ui/SampleChannelProvider.h"
#include "framework/ui/SampleDisplayAdapter.h"
#include "framework/ui/SampleProvider.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of one full waveform redraw's reads: a stereo interleaved provider seen
// through the channel view and the display adapter, two channels x two peak passes.
namespace waveform_reads {

namespace {

constexpr std::size_t kFrames = 1000000;
constexpr std::int32_t kChannels = 2;
constexpr std::size_t kPixels = 800;

// Interleaved stereo data, as a sampler module's provider offers it.
class InterleavedStereo : public Vudarar::SampleProvider {
public:
    InterleavedStereo() : data(kFrames * kChannels)
    {
        for (std::size_t i = 0; i < kFrames; ++i) {
            data[i * kChannels] = std::sin(static_cast<float>(i) * 0.01f);
            data[i * kChannels + 1] = std::cos(static_cast<float>(i) * 0.013f);
        }
    }
    std::size_t getNumSamples() const override { return data.size(); }
    float getSample(std::size_t index) const override { return index < data.size() ? data[index] : 0.0f; }
    std::int32_t getNumChannels() const override { return kChannels; }

private:
    std::vector<float> data;
};

void fullRedrawOfOneMillionStereoFrames(benchmark::State& state)
{
    InterleavedStereo source;
    Vudarar::SampleChannelProvider view;
    view.setSource(&source, kChannels);
    Vudarar::SampleDisplayAdapter adapter(view, kPixels);
    adapter.setLayout(kPixels, static_cast<float>(kFrames) / static_cast<float>(kPixels), 0.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (std::int32_t channel = 0; channel < kChannels; ++channel) {
            adapter.setChannel(channel);
            for (std::int32_t mode : { Vudarar::SampleProvider::kPeakPositive, Vudarar::SampleProvider::kPeakNegative }) {
                adapter.setPeakMode(mode);
                for (std::size_t column = 0; column < kPixels; ++column)
                    sum += adapter.getSample(column);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFrames) * kChannels * 2);
}
BENCHMARK(fullRedrawOfOneMillionStereoFrames)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace waveform_reads

// ------------------------------------------------------------------------------------------------
// Cost of reducing a long sample to the points of a waveform overview.
namespace sample_overview {

namespace {

constexpr std::size_t kSampleRate = 48000;
constexpr std::size_t kSeconds = 10 * 60;
constexpr std::size_t kFrames = kSampleRate * kSeconds;
constexpr int kChannels = 2;
constexpr std::size_t kPoints = 1000;

// Stereo sample data, one channel shown at a time.
class StereoSample : public Vudarar::SampleProvider {
public:
    StereoSample() : data(kFrames * kChannels)
    {
        for (std::size_t i = 0; i < kFrames; ++i) {
            data[i * kChannels] = std::sin(static_cast<float>(i) * 0.01f);
            data[i * kChannels + 1] = std::cos(static_cast<float>(i) * 0.013f);
        }
    }
    std::size_t getNumSamples() const override { return kFrames; }
    float getSample(std::size_t index) const override { return data[index * kChannels + channel]; }
    int32_t getNumChannels() const override { return kChannels; }
    void setChannel(int32_t c) override { channel = c; }
    int32_t getChannel() const override { return channel; }

private:
    std::vector<float> data;
    int32_t channel = 0;
};

void overviewOfTenMinutesStereo(benchmark::State& state)
{
    static StereoSample sample;
    const float perPoint = static_cast<float>(kFrames) / static_cast<float>(kPoints);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int c = 0; c < kChannels; ++c) {
            sample.setChannel(c);
            for (std::size_t p = 0; p < kPoints; ++p)
                sum += sample.getPeak(static_cast<std::size_t>(static_cast<float>(p) * perPoint), perPoint);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrames * kChannels));
}
BENCHMARK(overviewOfTenMinutesStereo)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace sample_overview
