// Cost of applying engine parameter values to module targets and through link chains, and of the run-time sets.
// Run: build/bench/parameters_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/content/ParametersDefinition.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Throughput of applying engine parameter values to module targets and through
// link chains, and the cost of the control-rate consumers of the run-time sets.

namespace {

// Builds parameter definitions as JSON text, resolves them against a registry of in-memory
// modules, and times what happens when values are applied or changes are drained.
// ResolvedDefinition does that setup before each timed loop, so parsing and resolving are not
// measured. Applying and marking fill the definition's changed set, and the loops that do either
// drain it in the same round, so no marks pile up between rounds.
constexpr int kNumParameters = 1000;
constexpr int kTargetsPerParameter = 4;
constexpr int kNumModules = 16;
constexpr int kModuleParameters = 64;

// A module that only stores what it is given.
class SinkModule : public ParameterTargetModule {
public:
    // The index is used unchecked here and in the setter, so it must stay within 0 to
    // kModuleParameters - 1; targetsOf ensures this with its modulo.
    float getParameter(int i) const override { return values[static_cast<std::size_t>(i)]; }
    void setParameter(int i, float v) override { values[static_cast<std::size_t>(i)] = v; }
    float getParameterDefault(int) const override { return 0.0f; }
    int getParameterNumSteps(int) const override { return 0; }
    std::string getParameterDisplay(int, float) const override { return {}; }
    std::string getParameterName(int) const override { return {}; }
    float getNormalizedValueFromText(int, const std::string&) const override { return 0.0f; }
    void beginParameterEdit(int) override {}
    void endParameterEdit(int) override {}
    ParameterTargetModulator* asModulator() override { return nullptr; }

    std::array<float, kModuleParameters> values {};
};

// Maps the names "m0" to "m15" to its own sinks. The map holds pointers into the sinks array of
// this same object, so a copied registry would still point at the sinks of the first.
class SinkRegistry : public ParameterTargetRegistry {
public:
    SinkRegistry()
    {
        for (int m = 0; m < kNumModules; ++m)
            modules["m" + std::to_string(m)] = &sinks[static_cast<std::size_t>(m)];
    }
    ParameterTargetModule* findModule(const std::string& uid) const override
    {
        const auto found = modules.find(uid);
        // An unknown name gives null; the definitions built below use only names the constructor
        // entered.
        return found == modules.end() ? nullptr : found->second;
    }

    std::array<SinkModule, kNumModules> sinks;
    std::map<std::string, ParameterTargetModule*> modules;
};

std::string targetsOf(int i)
{
    std::string targets;
    for (int t = 0; t < kTargetsPerParameter; ++t) {
        // Slots number the targets consecutively: parameter 5 has slots 20 to 23, which become
        // modules m4 to m7 with indices 20 to 23. The pattern repeats after 64 slots, so
        // parameters 0 and 16 write to the same places.
        const int slot = i * kTargetsPerParameter + t;
        targets += std::string(t ? "," : "") + R"({"t":"m)" + std::to_string(slot % kNumModules) + R"(","p":)"
            + std::to_string(slot % kModuleParameters) + R"(,"x1":0.1,"x2":0.9,"l":0.2,"h":0.8})";
    }
    return "[" + targets + "]";
}

// kNumParameters parameters of kTargetsPerParameter targets each.
std::string targetDefinition()
{
    std::string list;
    for (int i = 0; i < kNumParameters; ++i)
        list += std::string(i ? "," : "") + R"({"id":"p)" + std::to_string(i) + R"(","m":)" + targetsOf(i) + "}";
    return "[" + list + "]";
}

// A chain p0 -> p1 -> ... -> p(length-1); the last parameter drives the targets.
std::string chainDefinition(int length)
{
    std::string list;
    for (int i = 0; i < length; ++i) {
        list += std::string(i ? "," : "") + R"({"id":"p)" + std::to_string(i) + R"(",)";
        // Each entry but the last links to its successor by id; the last carries the targets
        // instead. Length 3 gives p0 to p1, p1 to p2 and targets on p2, while length 1 gives a
        // lone p0 with targets and no link.
        list += i + 1 < length ? R"("M":["p)" + std::to_string(i + 1) + R"("]})" : R"("m":)" + targetsOf(i) + "}";
    }
    return "[" + list + "]";
}

// Keeps a definition together with the registry and values it works on. The registry is declared
// first and so is destroyed last, after the definition that was resolved against it.
struct ResolvedDefinition {
    explicit ResolvedDefinition(const std::string& text)
    {
        definition.init(text);
        // The array is sized from the parameter count, which is why the text has to be parsed
        // first.
        values = std::make_unique<ParameterValueArray>(static_cast<std::size_t>(definition.getNumParameters()));
        definition.resolveTargets(registry);
    }

    SinkRegistry registry;
    VorParametersDefinition definition;
    std::unique_ptr<ParameterValueArray> values;
};

void BM_ApplyToFourTargets(benchmark::State& state)
{
    ResolvedDefinition setup(targetDefinition());
    float value = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kNumParameters; ++i)
            setup.definition.applyParameterValue(setup.registry, *setup.values, i, value);
        // The value climbs by 0.01 and returns to 0 only after passing 1, so successive rounds
        // never apply the same value and a sweep ends slightly above 1.
        value = value > 1.0f ? 0.0f : value + 0.01f;
        // Emptying the changed set is part of the timed round, so its cost is included in the
        // result.
        setup.definition.drainChangedParameters([](int) {});
    }
    state.SetItemsProcessed(state.iterations() * kNumParameters);
}
BENCHMARK(BM_ApplyToFourTargets);

void BM_ApplyThroughLinkChain(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    ResolvedDefinition setup(chainDefinition(length));
    float value = 0.0f;
    for (auto _ : state) {
        setup.definition.applyParameterValue(setup.registry, *setup.values, 0, value);
        value = value > 1.0f ? 0.0f : value + 0.01f;
        setup.definition.drainChangedParameters([](int) {});
    }
    // One item is one apply at the head of the chain, whatever its length, so the rates for 1, 8
    // and 64 links compare directly.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyThroughLinkChain)->Arg(1)->Arg(8)->Arg(64);

// Walk, trigger collection and both drains when no flag is raised.
void BM_ControlRateConsumersIdle(benchmark::State& state)
{
    ResolvedDefinition setup(targetDefinition());
    // The callbacks count into this variable and it is handed to DoNotOptimize after the loop,
    // which keeps their work observable.
    int acted = 0;
    for (auto _ : state) {
        setup.definition.walkPendingRelations([&](int, std::uint32_t) { ++acted; });
        setup.definition.collectTriggers();
        setup.definition.drainChangedParameters([&](int) { ++acted; });
        setup.definition.drainResetParameters([&](int) { ++acted; });
    }
    benchmark::DoNotOptimize(acted);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControlRateConsumersIdle);

// Draining a changed set in which every parameter is marked.
void BM_DrainFullChangedSet(benchmark::State& state)
{
    ResolvedDefinition setup(targetDefinition());
    int drained = 0;
    for (auto _ : state) {
        for (int i = 0; i < kNumParameters; ++i)
            setup.definition.markParameterChanged(i);
        setup.definition.drainChangedParameters([&](int) { ++drained; });
    }
    benchmark::DoNotOptimize(drained);
    state.SetItemsProcessed(state.iterations() * kNumParameters);
}
BENCHMARK(BM_DrainFullChangedSet);

} // namespace
