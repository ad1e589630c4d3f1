// Costs of the DSP library's content layer: taking and returning a realtime buffer, and
// handing an item reference over through the content queue (audio thread), and loading a
// name the cache already lists (its loading thread), in ns per call.

#include "dsp/content/Content.h"
#include "dsp/content/RealtimeBufferCache.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/content/Z5ContentQueue.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Ysk::Z5M;

constexpr int kBufferSize = 512;
constexpr int kBuffers = 32;
constexpr std::uint32_t kRingCapacity = 256;

void realtimeBufferGetRelease(benchmark::State& state)
{
    RealtimeBufferCache cache;
    cache.configure(kBufferSize, kBuffers);
    for (auto _ : state) {
        RealtimeBuffer* buffer = cache.get();
        benchmark::DoNotOptimize(buffer);
        cache.release(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(realtimeBufferGetRelease);

// One push and one pop (which releases) per iteration, on one thread.
void contentQueuePushPop(benchmark::State& state)
{
    content cache;
    Z5ContentItem item("bench", nullptr, 0, &cache);
    Z5ContentQueue queue(kRingCapacity);
    for (auto _ : state) {
        item.retain();
        benchmark::DoNotOptimize(queue.push(&item));
        queue.pop(nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(contentQueuePushPop);

// A load of a listed name: a search of the list, here for its oldest item (the last one
// searched) among state.range(0) items.
void contentLoadOfACachedName(benchmark::State& state)
{
    content cache;
    const auto items = static_cast<int>(state.range(0));
    for (int i = 0; i < items; ++i) {
        const std::string name = "samples/item" + std::to_string(i) + ".wav";
        cache.adopt(new Z5ContentItem(name.c_str(), nullptr, 0, nullptr), true, false);
    }
    for (auto _ : state) {
        Z5ContentItem* item = cache.load("samples/item0.wav", true, false);
        benchmark::DoNotOptimize(item);
        item->release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(contentLoadOfACachedName)->Arg(1)->Arg(16)->Arg(256);

} // namespace

