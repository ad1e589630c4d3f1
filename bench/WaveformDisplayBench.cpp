// Cost of one full waveform redraw's reads: a stereo interleaved provider seen
// through the channel view and the display adapter, two channels x two peak passes.

#include "framework/ui/SampleChannelProvider.h"
#include "framework/ui/SampleDisplayAdapter.h"
#include "framework/ui/SampleProvider.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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
