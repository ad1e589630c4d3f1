// Cost of the framework's per-block voice work: modulation pass, voice manager render, MIDI scheduler insert.
// Run: build/bench/voices_bench (add --benchmark_filter=<regex> for some cases)

#include "framework/midi/MidiEventsScheduler.h"
#include "framework/voices/ModulationArithmetic.h"
#include "framework/voices/ModulationLink.h"
#include "framework/voices/ModulationLinksModel.h"
#include "framework/voices/VoiceManager.h"
#include "framework/voices/VoiceOwner.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Cost of the per-block voice work: a modulation pass over many voices, the
// render pass of a full voice manager, and a sorted MIDI scheduler insert.

namespace {

using namespace Vudarar;

constexpr int kVoices = 256;
constexpr int kLinksPerVoice = 8;
constexpr int kControlPeriod = 128;
constexpr int kParameters = 32;
constexpr int kQueuedEvents = 63;

class BenchSource : public ModulationSource {
public:
    explicit BenchSource(ModulationLinkPool* pool) : ModulationSource(pool) {}
    float getOutputValue(int output) override { return 0.25f + 0.1f * static_cast<float>(output); }
};

class BenchTarget : public ModulationTarget {
public:
    BenchTarget() : ModulationTarget(kParameters) {}
    float getParameterValue(int parameter) override { return 0.5f; }
    bool isParameterBipolar(int) override { return false; }
};

void ApplyModulations(benchmark::State& state)
{
    ModulationLinkPool pool;
    pool.grow(kVoices * kLinksPerVoice);
    ModulationLinksModel links;
    for (int i = 0; i < kLinksPerVoice; ++i) {
        const int index = links.addLink();
        links.setLinkTargetParameter(index, i * 3);
        links.setLinkPolarity(index, static_cast<std::uint32_t>(i % kNumModulationPolarities));
        links.setLinkShaper(index, static_cast<std::uint32_t>(i));
        links.setLinkSource(index, i % 3);
    }
    BenchSource source(&pool);
    std::vector<std::unique_ptr<BenchTarget>> targets;
    for (int v = 0; v < kVoices; ++v) {
        targets.push_back(std::make_unique<BenchTarget>());
        for (int i = 0; i < kLinksPerVoice; ++i)
            source.connectLink(targets.back().get(), links, static_cast<std::size_t>(i));
    }
    for (auto _ : state) {
        for (auto& target : targets)
            target->applyModulations();
        benchmark::ClobberMemory();
    }
    // Items are samples: one pass serves one control period.
    state.SetItemsProcessed(state.iterations() * kControlPeriod);
}
BENCHMARK(ApplyModulations);

class TrivialVoice : public IVoiceWithFadeout {
public:
    explicit TrivialVoice(VoiceOwner* owner) : IVoiceWithFadeout(owner) {}
    int getNumChannels() const override { return 2; }
    bool render(float**, float** outputs, int start, int length) override
    {
        outputs[0][start] += 1.0f;
        outputs[1][start + length - 1] += 1.0f;
        return true;
    }
};

void ProcessVoices(benchmark::State& state)
{
    VoiceOwner owner;
    owner.replaceVoiceManager(std::make_unique<VoiceManager<TrivialVoice>>(&owner, 2, 2 * kVoices));
    IVoiceManager& manager = *owner.peekVoiceManager();
    for (int v = 0; v < kVoices; ++v)
        manager.startVoice(static_cast<std::uint8_t>(v % 128), 100, static_cast<std::uint8_t>(v / 128), nullptr);
    std::vector<float> left(kControlPeriod), right(kControlPeriod);
    float* outputs[] = { left.data(), right.data() };
    for (auto _ : state) {
        manager.processVoices(nullptr, outputs, 0, kControlPeriod);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kControlPeriod);
}
BENCHMARK(ProcessVoices);

void SchedulerInsert(benchmark::State& state)
{
    MidiEventsScheduler scheduler;
    for (int i = 0; i < kQueuedEvents; ++i)
        scheduler.addEvent(0x90, static_cast<std::uint8_t>(i), 100, 0, static_cast<std::uint32_t>(i + 1));
    for (auto _ : state) {
        // The earliest position: every queued event moves one place; the
        // constant-time pop that follows keeps the queue at its size.
        scheduler.addEvent(0x80, 1, 0, 0, 0);
        scheduler.popEvent();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SchedulerInsert);

} // namespace
