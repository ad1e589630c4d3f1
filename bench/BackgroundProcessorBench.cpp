// Round trip of the engine's background worker (trigger, empty run, wait), median and 99th percentile.
// Run: build/bench/background_processor_bench

#include "engine/host/BackgroundProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Round trip of the background worker: trigger, an empty run, waitUntilDone,
// under default scheduling. Reports the median and the 99th percentile.

namespace {

class EmptyWorker : public BackgroundProcessor {
public:
    // Empty scheduling calls leave the worker under the default policy.
    EmptyWorker() : BackgroundProcessor(Options { WorkerScheduling {}, {} }) {}
    ~EmptyWorker() override { stop(); }

protected:
    void run() override {}
};

void BM_WorkerRoundTrip(benchmark::State& state)
{
    EmptyWorker worker;
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        worker.trigger();
        worker.waitUntilDone();
        const auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double fraction) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(fraction * samples.size()))];
    };
    state.counters["median_ns"] = at(0.5);
    state.counters["p99_ns"] = at(0.99);
}

} // namespace

BENCHMARK(BM_WorkerRoundTrip);
