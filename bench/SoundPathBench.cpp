// Cost of the sound-path bases: chain routings, the dry/wet mix, the control update of gliding oscillator voices.
// Run: build/bench/soundpath_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/model/voices/DryWetDezipper.h"
#include "engine/model/kinds/VorOsc.h"
#include "engine/modules/effects/routing/ParallelChainRouting.h"
#include "framework/voices/VoiceManager.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

// Cost of the sound-path bases: the chain's feedback routings (every effect called once
// per sample) against its serial routing (once per span), the dry/wet mixing loop
// settled and gliding, and the control-period update of 256 gliding oscillator voices.

namespace {

constexpr int kSamples = 512;
constexpr int kChannels = 2;
constexpr int kOscillatorVoices = 256;

// A child effect reached through a virtual call, as a child voice is.
class BenchEffect {
public:
    explicit BenchEffect(float gain) : gain(gain) {}
    virtual ~BenchEffect() = default;
    virtual void render(float** inputs, float** outputs, int length)
    {
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < length; ++i)
                outputs[c][i] = inputs[c][i] * gain;
    }

private:
    float gain;
};

struct BenchChildren {
    std::vector<std::unique_ptr<BenchEffect>> effects;

    std::size_t size() const { return effects.size(); }
    bool isBypassed(std::size_t) const { return false; }
    bool isAnalysis(std::size_t) const { return false; }
    void render(std::size_t i, float** inputs, float** outputs, int length) { effects[i]->render(inputs, outputs, length); }
};

struct RoutingBuffers {
    std::vector<float> storage = std::vector<float>(static_cast<std::size_t>(kSamples * kChannels * 3), 0.25f);
    float* input[kChannels] = { storage.data(), storage.data() + kSamples };
    float* work[kChannels] = { storage.data() + 2 * kSamples, storage.data() + 3 * kSamples };
    float* accumulation[kChannels] = { storage.data() + 4 * kSamples, storage.data() + 5 * kSamples };
};

void ChainRouting(benchmark::State& state)
{
    const int routing = static_cast<int>(state.range(0));
    BenchChildren children;
    children.effects.push_back(std::make_unique<BenchEffect>(0.5f));
    children.effects.push_back(std::make_unique<BenchEffect>(0.75f));
    RoutingBuffers buffers;
    ParallelChainRouting::FeedbackState feedback;
    const auto parameters = ParallelChainRouting::FeedbackParameters::fromValues(0.7f, 0.3f, 0.6f, 0.5f, 0.5f);
    for (auto _ : state) {
        ParallelChainRouting::clearPair(buffers.accumulation, kSamples);
        benchmark::DoNotOptimize(ParallelChainRouting::run(routing, children, buffers.input, buffers.work,
                                                           buffers.accumulation, kSamples, parameters, feedback));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(ChainRouting)
    ->Arg(ParallelChainRouting::kDualFeedback)
    ->Arg(ParallelChainRouting::kSerialFeedback)
    ->Arg(ParallelChainRouting::kSerial);

void DryWetMix(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    RoutingBuffers buffers;
    DryWetDezipper mix;
    mix.coefficient = DryWetDezipper::coefficientFor(gliding ? 1000.0f : 0.0f, 44100.0f);
    mix.reset(0.0f);
    float target = 1.0f;
    for (auto _ : state) {
        if (gliding) {
            mix.setTarget(target);
            target = 1.0f - target;
        }
        for (int n = 0; n < kSamples; ++n) {
            const float amount = mix.next();
            for (int c = 0; c < kChannels; ++c)
                buffers.work[c][n] = DryWetDezipper::mix(buffers.input[c][n], buffers.accumulation[c][n], amount);
        }
        mix.endSpan();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(DryWetMix)->Arg(0)->Arg(1);

class BenchOscVoice : public VorOsc::OscVoice {
public:
    using VorOsc::OscVoice::OscVoice;
    bool render(float**, float**, int, int) override { return true; }
};

class BenchOsc : public VorOsc {
public:
    BenchOsc() : VorOsc(nullptr, "bench") {}
    const VorPluginInfo* getPluginInfo() override { return &info; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<BenchOscVoice>>(this, getNumOutputs(), kOscillatorVoices);
    }

    VorPluginInfo info { "@BenchOsc", "Bench Oscillator", "", 0xa, 0, 0.0f };
};

void OscillatorGlideUpdate(benchmark::State& state)
{
    BenchOsc osc;
    osc.getOscSettings().maxPortaTime = 1.0e9f; // glides that outlast the benchmark
    osc.start();
    osc.assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    osc.restartVoices(false, false);
    osc.setParameter(VorOsc::kPortamentoParameter, 1.0f);
    {
        Vudarar::VoiceManagerLease lease(&osc);
        for (int i = 0; i < kOscillatorVoices; ++i) {
            osc.setLastNote(static_cast<std::uint8_t>(127 - i % 64));
            lease->startVoice(static_cast<std::uint8_t>(i % 128), 100, 0, nullptr);
        }
    }
    for (auto _ : state)
        osc.processControlRate();
    state.SetItemsProcessed(state.iterations() * kOscillatorVoices);
    osc.stop();
}
BENCHMARK(OscillatorGlideUpdate);

} // namespace
