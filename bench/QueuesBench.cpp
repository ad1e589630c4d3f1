// Cost of the cross-thread hand-offs: message ring, runnables, main timer tick, MIDI generator block swap.
// Run: build/bench/queues_bench (add --benchmark_filter=<regex> for some cases)

#include "framework/events/AsyncRunnableQueue.h"
#include "framework/threading/MainTimer.h"
#include "framework/threading/MessageRing.h"
#include "framework/midi/MidiEventsGenerator.h"
#include "framework/platform/PlatformUtilities.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

// Cost of the cross-thread hand-offs: message-ring push and drain, runnable
// post and drain, a main-timer tick, and the MIDI generator's block swap.

namespace {

using namespace Vudarar;

constexpr int kBatch = 64;
constexpr int kTimerCalls = 100;
constexpr unsigned kNeverDueMs = 1000000;

std::atomic<std::uint64_t> messagesRun { 0 };

void countMessage(void*, void*) { messagesRun.fetch_add(1, std::memory_order_relaxed); }

AudioCallbackQueue& sharedRing()
{
    static AudioCallbackQueue ring;
    return ring;
}

// Every thread pushes batches; thread 0 also drains, as the audio thread does.
void BM_MessageRingPushAndDrain(benchmark::State& state)
{
    AudioCallbackQueue& ring = sharedRing();
    const std::uint64_t refusedBefore = ring.getRefusedCount();
    std::int64_t pushed = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(ring.push(countMessage, nullptr, nullptr));
        pushed += kBatch;
        if (state.thread_index() == 0)
            ring.drain();
    }
    if (state.thread_index() == 0)
        ring.drain();
    state.SetItemsProcessed(pushed);
    // Refusals by every thread of this run while the drainer fell behind.
    if (state.thread_index() == 0)
        state.counters["refused"] = static_cast<double>(ring.getRefusedCount() - refusedBefore);
}
BENCHMARK(BM_MessageRingPushAndDrain)->Threads(1)->Threads(4)->UseRealTime();

class NothingRunnable : public Runnable {
public:
    void run() override { benchmark::ClobberMemory(); }
};

void BM_RunnablePostAndDrain(benchmark::State& state)
{
    recordUiThread();
    MainTimer timer;
    HostRunnableQueue queue(timer);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue.post(new NothingRunnable);
        queue.drain();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    forgetUiThread();
}
BENCHMARK(BM_RunnablePostAndDrain);

void BM_MainTimerTickWithOneDueCall(benchmark::State& state)
{
    MainTimer timer;
    std::vector<MainTimer::CallID> calls;
    int runs = 0;
    for (int i = 0; i < kTimerCalls - 1; ++i)
        calls.push_back(timer.scheduleCall([](void*&) { return true; }, kNeverDueMs));
    calls.push_back(timer.scheduleCall(
        [&runs](void*&) {
            ++runs;
            return true;
        },
        0));
    for (auto _ : state)
        timer.runDueCalls();
    state.SetItemsProcessed(state.iterations() * kTimerCalls);
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_MainTimerTickWithOneDueCall);

void BM_MidiGeneratorAddAndSwap(benchmark::State& state)
{
    MidiEventsGenerator generator;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            generator.addEvent(0x90, 60, 100, 0, static_cast<std::uint32_t>(i));
        benchmark::DoNotOptimize(generator.swapLists());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MidiGeneratorAddAndSwap);

} // namespace
