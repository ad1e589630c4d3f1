// Cost of the module model's audio-side paths: rack walk, publish under a walking reader, a module's control tick.
// Run: build/bench/model_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/model/registry/VorPluginRacks.h"
#include "tests/support/TestModules.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

// Cost of the module model's audio-side paths: a rack walk, a writer's publish
// while another thread walks, and a module's control tick with changed parameters.

namespace {

using namespace Felu::Test;

// Notes held during the control tick benchmark and also its item multiplier, so that benchmark's
// items are voice ticks: one iteration counts as 8.
constexpr int kVoices = 8;
constexpr int kChangedParameters = 4;

// The least instrument a module needs: a uid registry and nothing else.
class BenchInstrument : public IVorInstrument {
public:
    PluginEvents* getEngineEvents() override { return nullptr; }
    // Hands out a pointer into this object, so the instrument has to outlive the modules built on
    // it; each benchmark declares it first, which destroys it last.
    UidRegistry* getUidRegistry() override { return &registry; }
    VorProject* getProject() override { return nullptr; }
    void registerPlugin(VorPlugin*) override {}
    void unregisterPlugin(VorPlugin*) override {}
    void notifyLayoutChanged() override {}
    VorPlugin* duplicateModule(VorPlugin*) override { return nullptr; }
    int incrementCopyCounter() override { return 0; }
    void suspendProcessing() override {}
    void resumeProcessing() override {}
    const Vudarar::TuningScale* getTuningScale() override { return nullptr; }
    Vudarar::IBlockSizeBuffers* getScratchBuffers() override { return nullptr; }
    float** getCurrentOutputs() override { return nullptr; }
    void setLayerSoloed(IVorLayer*, bool) override {}
    void stopOtherLayersOfZone(IVorLayer*) override {}

    // Derives a uid by appending an underscore ("m0" gives "m0_") and ignores the map it is
    // passed, so the result is not checked against existing entries.
    UidRegistry registry { [](const std::string& uid, const std::map<std::string, Vudarar::InternalPlugin*>&) {
        return uid + "_";
    } };
};

using BenchRack = VorPluginRack<TestModule, VorEffect>;

// Numbers the modules from "m0" to "m<count - 1>" so that no two ask for the same uid, which
// matters because empty() detaches by uid.
void fill(BenchRack& rack, BenchInstrument& instrument, int count)
{
    for (int i = 0; i < count; ++i)
        rack.addPlugin(new TestModule(&instrument, "m" + std::to_string(i)), false);
}

// Detaches the first module until none is left and destroys each one itself. Nothing may still be
// walking the rack at this point.
void empty(BenchRack& rack)
{
    while (rack.getNumPlugins() != 0)
        rack.detachPlugin(rack.getPlugin(0)->getUid())->destroy();
}

void RackWalk(benchmark::State& state)
{
    BenchInstrument instrument;
    BenchRack rack(&instrument, nullptr);
    fill(rack, instrument, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int level = 0;
        rack.forEachPlugin([&level](TestModule* module) { level += module->getProcessingLevel(); });
        benchmark::DoNotOptimize(level);
    }
    // Items are modules visited, not walks, so the rates for 1, 8 and 32 modules compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    empty(rack);
}
BENCHMARK(RackWalk)->Arg(1)->Arg(8)->Arg(32);

void RackPublishWhileWalked(benchmark::State& state)
{
    BenchInstrument instrument;
    BenchRack rack(&instrument, nullptr);
    fill(rack, instrument, 8);
    std::atomic<bool> done { false };
    std::thread walker([&] {
        // Relaxed order is enough because the flag carries no other data; the join does the
        // synchronising.
        while (!done.load(std::memory_order_relaxed)) {
            int level = 0;
            rack.forEachPlugin([&level](TestModule* module) { level += module->getProcessingLevel(); });
            benchmark::DoNotOptimize(level);
        }
    });
    for (auto _ : state)
        rack.updatePluginList([](BenchRack::List* list) { std::swap(list->front(), list->back()); });
    done.store(true);
    // The walker must have ended before empty() destroys the modules it reads, and destroying a
    // joinable std::thread would terminate the program.
    walker.join();
    state.SetItemsProcessed(state.iterations());
    empty(rack);
}
// Wall-clock time also counts any time the writer spends blocked, which CPU time would miss.
BENCHMARK(RackPublishWhileWalked)->UseRealTime();

void ControlTickWithChangedParameters(benchmark::State& state)
{
    BenchInstrument instrument;
    TestModule module(&instrument, "m", &kTestEffectInfo, 16);
    module.start();
    module.assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    module.restartVoices(false, false);
    for (int i = 0; i < kVoices; ++i)
        module.noteOn(0, 60 + i, 100);
    float value = 0.0f;
    for (auto _ : state) {
        // Climbs by 0.01 and returns to 0 once above 0.9, so each tick sets a value different from
        // the last.
        value = value > 0.9f ? 0.0f : value + 0.01f;
        for (int p = 0; p < kChangedParameters; ++p)
            module.setParameter(VorPlugin::kNumBaseParameters + p, value);
        module.processControlRate();
    }
    state.SetItemsProcessed(state.iterations() * kVoices);
    module.stop();
}
BENCHMARK(ControlTickWithChangedParameters);

} // namespace
