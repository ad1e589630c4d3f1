// Audio-thread costs of the DSP library's content layer: taking and returning a realtime
// buffer, and handing an item reference over through the content queue, in ns per call.

#include "dsp/content/Content.h"
#include "dsp/content/RealtimeBufferCache.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/content/Z5ContentQueue.h"

#include <benchmark/benchmark.h>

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

} // namespace

