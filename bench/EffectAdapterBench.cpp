// Cost of wrapping library effects as engine kinds: the adapters' control tick and a span through the adapter's voice.
// Run: build/bench/effect_adapter_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/base/Z5Effect.h"
#include "engine/modules/effects/library/VorZ5Effect.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/TestModules.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

// Cost of wrapping library effects: the control tick of 64 adapters with nothing changed
// and with tempo, transport and position changes at every tick, and one 128-frame span
// through the adapter's voice against the same module's process called directly.

namespace {

constexpr int kAdapters = 64;
constexpr int kSpan = 128;

// A pass-through module on the effect base, without parameters.
class PassThroughZ5Module : public Ysk::Z5M::Z5Effect {
public:
    PassThroughZ5Module(Ysk::Z5M::vqDSP_Parent* parent, Ysk::Z5M::vqStreamInfo* info) : Z5Effect(parent, info) {}
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t*, std::int64_t offset) override
    {
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = offset; i < offset + numFrames; ++i)
                out[c][i] = in[c][i];
    }
    void tempoChanged(std::uint32_t changes, double jump) override { benchmark::DoNotOptimize(changes + jump); }
};

} // namespace

template <>
struct VorZ5ModuleTraits<PassThroughZ5Module> {
    static constexpr const char* kTag = "@Z5StereoWidth";
    static constexpr bool kTakesExtraFlag = false;
};

namespace {

using PassThroughEffect = VorZ5Effect<PassThroughZ5Module>;

struct AdapterSet {
    AdapterSet() : rig("{}", 48000.0f)
    {
        rig.plugin->setBlockSize(kSpan);
        rig.plugin->setHostSendsTimeInfo(true);
        for (int i = 0; i < kAdapters; ++i)
            adapters.push_back(Felu::Test::makeRunningModule<PassThroughEffect>(VorPlugin::kGlobalLevel,
                                                                                rig.instrument.get(),
                                                                                "z5_" + std::to_string(i)));
        rig.plugin->clearTempoChanged();
    }
    void tick()
    {
        for (auto& adapter : adapters)
            adapter->processControlRate();
    }

    Felu::Test::InstrumentRig rig;
    std::vector<Felu::Test::ModuleHandle<PassThroughEffect>> adapters;
};

// Separate input and output channels, so that the copy is real work.
struct Span {
    Span()
    {
        left.fill(0.25f);
        right.fill(-0.25f);
    }
    std::array<float, kSpan> left {};
    std::array<float, kSpan> right {};
    std::array<float, kSpan> outLeft {};
    std::array<float, kSpan> outRight {};
    float* channels[2] = { left.data(), right.data() };
    float* outputs[2] = { outLeft.data(), outRight.data() };
};

void BM_ControlTickUnchanged(benchmark::State& state)
{
    AdapterSet set;
    for (auto _ : state)
        set.tick();
    state.SetItemsProcessed(state.iterations() * kAdapters);
}
BENCHMARK(BM_ControlTickUnchanged);

void BM_ControlTickWithChanges(benchmark::State& state)
{
    AdapterSet set;
    Span span;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool playing = round % 2 == 0;
        set.rig.host.setTempo(120.0 + round % 8, playing ? kVstTransportPlaying | kVstPpqPosValid : 0);
        set.rig.host.timeInfo.ppqPos = static_cast<double>(round % 16) * 4.0;
        set.rig.plugin->processReplacing(span.channels, span.channels, 0);
        ++round;
        state.ResumeTiming();
        set.tick();
    }
    state.SetItemsProcessed(state.iterations() * kAdapters);
}
BENCHMARK(BM_ControlTickWithChanges);

void BM_SpanThroughAdapter(benchmark::State& state)
{
    AdapterSet set;
    Span span;
    PassThroughEffect& adapter = *set.adapters.front();
    for (auto _ : state) {
        benchmark::DoNotOptimize(span.channels);
        adapter.renderSubBlockReplacing(span.channels, span.outputs, 0, kSpan);
        benchmark::DoNotOptimize(span.outputs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpan);
}
BENCHMARK(BM_SpanThroughAdapter);

void BM_SpanThroughModuleDirectly(benchmark::State& state)
{
    Ysk::Z5M::vqStreamInfo info;
    PassThroughZ5Module module(nullptr, nullptr);
    module.prepare(&info);
    Span span;
    for (auto _ : state) {
        std::uint64_t flags = 0;
        benchmark::DoNotOptimize(span.channels);
        module.process(span.channels, span.outputs, kSpan, &flags, 0);
        benchmark::DoNotOptimize(span.outputs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpan);
}
BENCHMARK(BM_SpanThroughModuleDirectly);

} // namespace
