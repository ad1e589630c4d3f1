// Speed of the hosted instance's block routine over a fake VST 2 effect.
// Run: build/bench/shell_block_bench (add --benchmark_filter=<regex> for some cases)

#include "shell/MVCVSTPluginFormat.h"
#include "shell/MVCVSTPluginInstance.h"
#include "tests/support/FakeVstEffect.h"

#include <benchmark/benchmark.h>

// Speed of the hosted instance's block routine over a fake VST 2 effect:
// MIDI conversion, time info, channel pointers and the processing call.

namespace {

constexpr int kBlockSize = 512;
constexpr double kSampleRate = 44100.0;

struct HostedFakeEffect {
    explicit HostedFakeEffect(bool doublePrecision)
    {
        juce::MessageManager::getInstance();
        fake.setFlags(effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsIsSynth);
        const Felu::Test::FakeVstEffect::ScopedEntryPoint entry(fake);
        instance.reset(juce::MVCVSTPluginFormat::createInstanceFromEntryPoint(&Felu::Test::FakeVstEffect::entryPoint,
                                                                               kBlockSize, {}, "RUVO1", kSampleRate));
        if (doublePrecision)
            instance->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
        instance->prepareToPlay(kSampleRate, kBlockSize);
        midi.ensureSize(65536);
    }

    void fill(int events)
    {
        midi.clear();
        for (int i = 0; i < events; ++i)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60 + i % 12, (juce::uint8) 100), i % kBlockSize);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    Felu::Test::FakeVstEffect fake;
    std::unique_ptr<juce::MVCVSTPluginInstance> instance;
    juce::MidiBuffer midi;
};

template <typename Sample>
void runBlocks(benchmark::State& state, bool doublePrecision, int events)
{
    HostedFakeEffect rig(doublePrecision);
    juce::AudioBuffer<Sample> buffer(2, kBlockSize);
    for (auto _ : state) {
        state.PauseTiming();
        rig.fake.clearCalls();
        rig.fill(events);
        state.ResumeTiming();
        rig.instance->processBlock(buffer, rig.midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * kBlockSize);
}

void BM_FloatBlockThreeEvents(benchmark::State& state) { runBlocks<float>(state, false, 3); }
void BM_FloatBlockThreeHundredEvents(benchmark::State& state) { runBlocks<float>(state, false, 300); }
void BM_DoubleBlockThreeEvents(benchmark::State& state) { runBlocks<double>(state, true, 3); }

} // namespace

BENCHMARK(BM_FloatBlockThreeEvents);
BENCHMARK(BM_FloatBlockThreeHundredEvents);
BENCHMARK(BM_DoubleBlockThreeEvents);
