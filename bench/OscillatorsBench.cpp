// Cost of the oscillator voices: 64 voices rendering 512-sample blocks at 48 kHz, the
// four-lane Ombra-K bank at each shape and a mix, and the noise voice per colour and smoothing;
// and the analogue oscillator bank's per-sample tick on one shape and on mixed shapes.

#include "dsp/oscillators/AnalogOscillatorBank.h"
#include "engine/modules/oscillators/NoiseOsc.h"
#include "engine/modules/oscillators/OmbraKOsc.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using namespace Felu::Test;
using Vor::Osc::NoiseOsc;
using Vor::Osc::OmbraKOsc;

constexpr float kRate = 48000.0f;
constexpr int kVoices = 64;
constexpr int kBlock = 512;
constexpr int kMixedShapes = 6;
constexpr float kPercent = 100.0f;

// Renders every voice once per iteration and reports the share of real time used.
template <typename Voice>
void renderVoices(benchmark::State& state, VorPlugin& module)
{
    std::vector<Voice*> voices;
    for (int i = 0; i < kVoices; ++i)
        voices.push_back(startNote<Voice>(module, static_cast<std::uint8_t>(36 + i)));
    std::vector<float> left(kBlock), right(kBlock);
    std::array<float*, 2> channels { left.data(), right.data() };
    for (auto _ : state) {
        for (Voice* voice : voices)
            voice->render(nullptr, channels.data(), 0, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / kRate;
    state.SetItemsProcessed(state.iterations() * kVoices * kBlock);
    // Elapsed time over audio time, in percent.
    state.counters["cpu_percent_of_realtime"] =
        benchmark::Counter(audioSeconds / kPercent, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void OmbraKVoices(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<OmbraKOsc>(instrument, "ombra");
    const int shape = static_cast<int>(state.range(0));
    const float mixed[OmbraKOsc::kNumLanes] = { 0.0f, 0.4f, 0.8f, 1.0f };
    for (int lane = 0; lane < OmbraKOsc::kNumLanes; ++lane) {
        const float value = shape == kMixedShapes ? mixed[lane] : static_cast<float>(shape) / OmbraKOsc::kShapeSteps;
        setModuleParameter(*osc, OmbraKOsc::kFirstShape + lane, value);
        setModuleParameter(*osc, OmbraKOsc::kFirstLevel + lane, 1.0f);
    }
    renderVoices<OmbraKOsc::Voice>(state, *osc);
    state.SetLabel(shape == kMixedShapes ? "mixed shapes" : "shape " + std::to_string(shape));
}
BENCHMARK(OmbraKVoices)->DenseRange(0, kMixedShapes);

void NoiseVoices(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<NoiseOsc>(instrument, "noise");
    const int type = static_cast<int>(state.range(0));
    const bool smooth = state.range(1) != 0;
    setModuleParameter(*osc, NoiseOsc::kTypeParameter, static_cast<float>(type) / NoiseOsc::kTypeSteps);
    setModuleParameter(*osc, NoiseOsc::kSmoothParameter, smooth ? 1.0f : 0.0f);
    renderVoices<NoiseOsc::Voice>(state, *osc);
    static const char* const kTypes[] = { "white", "pink", "brown" };
    state.SetLabel(std::string(kTypes[type]) + (smooth ? ", smooth" : ""));
}
BENCHMARK(NoiseVoices)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } });

// One tick of the four lanes per sample, each lane's chosen output summed as an owner reads
// it; argument 0 … 7 puts every lane on that shape, 8 mixes them. Reports time per sample.
void AnalogOscillatorBankTick(benchmark::State& state)
{
    using Ysk::Z5M::AnalogOscillatorBank;
    using namespace Vudarar::Dsp;
    constexpr int kMixed = AnalogOscillatorBank::kNumShapes;
    constexpr int kSamplesPerIteration = 512;
    const int shape = static_cast<int>(state.range(0));
    const int mixed[AnalogOscillatorBank::kNumLanes] = { 1, 2, 4, 6 };
    AnalogOscillatorBank bank;
    bank.reset();
    for (int lane = 0; lane < AnalogOscillatorBank::kNumLanes; ++lane)
        bank.setShape(lane, shape == kMixed ? mixed[lane] : shape);
    Float4 chosen[AnalogOscillatorBank::kNumWaveforms];
    for (int k = 0; k < AnalogOscillatorBank::kNumWaveforms; ++k)
        chosen[k] = keepWhere(bank.waveform == splatInt(k), splat(1.0f));
    const Float4 increments { 0.0051f, 0.0077f, 0.0102f, 0.0153f };
    for (auto _ : state) {
        Float4 sum = splat(0.0f);
        for (int n = 0; n < kSamplesPerIteration; ++n) {
            bank.tick(increments);
            for (int k = 0; k < AnalogOscillatorBank::kNumWaveforms; ++k)
                sum += chosen[k] * bank.output[k];
        }
        benchmark::DoNotOptimize(sum);
    }
    const auto samples = state.iterations() * kSamplesPerIteration;
    state.SetItemsProcessed(samples);
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(samples) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(shape == kMixed ? "mixed shapes" : "shape " + std::to_string(shape));
}
BENCHMARK(AnalogOscillatorBankTick)->DenseRange(0, Ysk::Z5M::AnalogOscillatorBank::kNumShapes);

} // namespace
