// Cost of the usage analytics client: creating it in a processor, deleting it against a silent service.
// Run: build/bench/analytics_bench (add --benchmark_filter=<regex> for some cases)

#include "analytics/AnalyticsOwner.h"
#include "tests/support/LoopbackHttpServer.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// Usage analytics from the shell's side: what creating the analytics object adds
// to a processor's constructor, and how long deleting it takes when the service
// accepts connections and never answers (the bound is 2 s).

namespace {

constexpr int kBenchDeletionRounds = 100;

Analytics::Settings benchSettings(bool on, const std::string& endpoint)
{
    Analytics::Settings settings;
    settings.enabled = on;
    settings.serviceKey = "bench-key";
    settings.endpoint = endpoint;
    return settings;
}

std::unique_ptr<Analytics::AnalyticsOwner> benchOwner(juce::PropertySet& identity, const Analytics::Settings& settings)
{
    return std::make_unique<Analytics::AnalyticsOwner>(identity, settings, "VST3", "RUVO1", "FELU Viruz", "1.1.5",
                                                       Analytics::kBuildRelease);
}

// Creation on the message thread, as the processor's constructor does it; milliseconds per owner.
void BM_AnalyticsCreation(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Felu::Test::LoopbackHttpServer server;
    const auto settings = benchSettings(state.range(0) != 0, server.url());
    double totalMs = 0.0;
    for (auto _ : state) {
        juce::PropertySet identity(false);
        const auto started = std::chrono::steady_clock::now();
        auto owner = benchOwner(identity, settings);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        owner.reset();
        state.ResumeTiming();
    }
    state.counters["create_ms"] = totalMs / static_cast<double>(state.iterations());
    state.SetLabel(settings.enabled ? "on" : "off");
}
BENCHMARK(BM_AnalyticsCreation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Constructing, activating and deleting an owner whose server never answers.
void BM_AnalyticsDeletionWithSilentService(benchmark::State& state)
{
    Felu::Test::LoopbackHttpServer server;
    Felu::Test::LoopbackHttpServer::Answer silent;
    silent.neverAnswer = true;
    server.setFallback(silent);
    const auto settings = benchSettings(true, server.url());
    for (auto _ : state) {
        double totalMs = 0.0, longestMs = 0.0;
        for (int round = 0; round < kBenchDeletionRounds; ++round) {
            juce::PropertySet identity(false);
            auto owner = benchOwner(identity, settings);
            const auto before = server.requests().size();
            owner->activate();
            // Deleted with its first request in flight.
            server.waitForRequests(before + 1, std::chrono::seconds(5));
            const auto started = std::chrono::steady_clock::now();
            owner.reset();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            totalMs += ms;
            longestMs = std::max(longestMs, ms);
        }
        state.counters["delete_mean_ms"] = totalMs / kBenchDeletionRounds;
        state.counters["delete_longest_ms"] = longestMs;
    }
}
BENCHMARK(BM_AnalyticsDeletionWithSilentService)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
