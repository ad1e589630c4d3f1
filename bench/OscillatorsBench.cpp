// Cost of the oscillator voices: 64 voices rendering 512-sample blocks at 48 kHz, the
// four-lane Ombra-K bank at each shape and a mix, and the noise voice per colour and smoothing;
// and the analogue oscillator bank's per-sample tick on one shape and on mixed shapes.

#include "dsp/oscillators/AnalogOscillatorBank.h"
#include "engine/modules/oscillators/NoiseOsc.h"
#include "engine/modules/oscillators/OmbraKOsc.h"
#include "engine/modules/oscillators/PerinthOsc.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "dsp/wavetables/WavetableRenderCore.h"
#include "engine/modules/oscillators/WavetableOsc.h"
#include "tests/support/WavetableFixtures.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>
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

// ---- Wavetable oscillator: one core's kernel per (interpolation, oversampling) in its all-moving
// (A) and all-settled (D) variants on a 2048-sample table; 64 voices; a voice in a crossfade;
// and the publication's wait while 64 voices render.

using Vor::Osc::WavetableList;
using Vor::Osc::WavetableOsc;
using Vudarar::Dsp::Float4;
using Vudarar::Dsp::VectorSmoother;
using Vudarar::Dsp::WavetableRenderCore;

constexpr std::uint64_t kWavetableLength = 2048;
constexpr double kNanosecondsPerSecond = 1.0e9;

std::shared_ptr<const WavetableList> benchWavetableList(std::size_t count)
{
    auto list = std::make_shared<WavetableList>();
    for (std::size_t j = 0; j < count; ++j)
        list->push_back(makeSineDefinition(kWavetableLength));
    return list;
}

// Arguments: interpolation 0 … 2, oversample amount 0 … 2, settled (variant D) or not (A).
void WavetableKernel(benchmark::State& state)
{
    const auto definition = makeSineDefinition(kWavetableLength);
    const int interpolation = static_cast<int>(state.range(0));
    const int amount = static_cast<int>(state.range(1));
    const bool settled = state.range(2) != 0;
    WavetableRenderCore core(WavetableRenderCore::rateCoefficientFor(kRate));
    core.kernel = WavetableRenderCore::dispatcherFor(interpolation, amount);
    core.bind(definition.get(), 69, 440.0f / kRate / static_cast<float>(1 << amount));
    VectorSmoother left;
    VectorSmoother right;
    VectorSmoother phase;
    for (VectorSmoother* s : { &left, &right, &phase }) {
        s->coefficient = 1.0e-9f; // moving for the whole run in variant A
        s->value = Float4 { 0.1f, 0.2f, 0.3f, 0.4f };
    }
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    const Float4 ratios { 0.9753125f, 1.0f, 1.0253125f, 1.01f };
    for (auto _ : state) {
        if (!settled) {
            left.retarget(Float4 { 0.25f, 0.25f, 0.25f, 0.25f });
            right.retarget(Float4 { 0.25f, 0.25f, 0.25f, 0.25f });
            phase.retarget(Float4 { 0.5f, 0.5f, 0.5f, 0.5f });
        }
        core.render(outLeft.data(), outRight.data(), left, right, phase, ratios, kBlock);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // One voice's share: voices per core = 1 s / (48000 x time per sample).
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kNanosecondsPerSecond,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices_per_core"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(settled ? "D" : "A") + ", interpolation " + std::to_string(interpolation) + ", " +
                   std::to_string(1 << amount) + "x");
}
BENCHMARK(WavetableKernel)->ArgsProduct({ { 0, 1, 2 }, { 0, 1, 2 }, { 0, 1 } });

void WavetableVoices(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<WavetableOsc>(instrument, "wavetable");
    osc->publishWavetableList(benchWavetableList(4));
    renderVoices<WavetableOsc::Voice>(state, *osc);
}
BENCHMARK(WavetableVoices);

// One voice that crossfades all the time (a new index whenever a fade ends).
void WavetableVoiceInCrossfade(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<WavetableOsc>(instrument, "wavetable");
    osc->publishWavetableList(benchWavetableList(4));
    auto* voice = startNote<WavetableOsc::Voice>(*osc, 60);
    voice->trigger();
    std::vector<float> left(kBlock), right(kBlock);
    std::array<float*, 2> channels { left.data(), right.data() };
    std::uint32_t step = 0;
    for (auto _ : state) {
        if (voice->crossfadeRemaining == 0)
            voice->setParameter(WavetableOsc::kIndexParameter, static_cast<float>(++step % 2));
        voice->render(nullptr, channels.data(), 0, kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kNanosecondsPerSecond,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(WavetableVoiceInCrossfade);

// The publication's wait for readers while another thread renders 64 voices.
void WavetablePublicationWhileRendering(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<WavetableOsc>(instrument, "wavetable");
    const auto first = benchWavetableList(2);
    const auto second = benchWavetableList(2);
    osc->publishWavetableList(first);
    std::atomic<bool> stop { false };
    std::atomic<bool> running { false };
    std::thread audio([&] {
        std::vector<WavetableOsc::Voice*> voices;
        for (int i = 0; i < kVoices; ++i)
            voices.push_back(startNote<WavetableOsc::Voice>(*osc, static_cast<std::uint8_t>(36 + i)));
        std::vector<float> left(kBlock), right(kBlock);
        std::array<float*, 2> channels { left.data(), right.data() };
        running.store(true);
        while (!stop.load())
            for (auto* voice : voices)
                voice->render(nullptr, channels.data(), 0, kBlock);
    });
    while (!running.load())
        std::this_thread::yield();
    bool flip = false;
    for (auto _ : state) {
        osc->publishWavetableList((flip = !flip) ? second : first);
    }
    stop.store(true);
    audio.join();
}
BENCHMARK(WavetablePublicationWhileRendering)->UseRealTime();

// ---- Perinth oscillator: 64 voices of each kernel (shaper x oversampling) in 512-sample
// blocks at 44.1 and 48 kHz, settled or with "SQR Level1" changed every block so that the
// level smoothers keep stepping.

using Vor::Osc::PerinthOsc;

// Arguments: high quality 0/1, oversample amount 0 … 2, rate 44100 or 48000, unsettled 0/1.
void PerinthVoices(benchmark::State& state)
{
    const bool highQuality = state.range(0) != 0;
    const std::int64_t amount = state.range(1);
    const auto rate = static_cast<float>(state.range(2));
    const bool unsettled = state.range(3) != 0;
    RatedInstrument instrument(rate);
    auto osc = makeOscillator<PerinthOsc>(instrument, "perinth");
    osc->getPerinthSettings().highQuality = highQuality;
    osc->getPerinthSettings().oversampleAmount = amount;
    std::vector<PerinthOsc::Voice*> voices;
    for (int i = 0; i < kVoices; ++i)
        voices.push_back(startNote<PerinthOsc::Voice>(*osc, static_cast<std::uint8_t>(36 + i)));
    std::vector<float> left(kBlock), right(kBlock);
    std::array<float*, 2> channels { left.data(), right.data() };
    bool high = false;
    for (auto _ : state) {
        if (unsettled) {
            high = !high;
            setModuleParameter(*osc, PerinthOsc::kSquareLevel1, high ? 1.0f : 0.5f);
        }
        for (PerinthOsc::Voice* voice : voices)
            voice->render(nullptr, channels.data(), 0, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / rate;
    state.SetItemsProcessed(state.iterations() * kVoices * kBlock);
    state.counters["cpu_percent_of_realtime"] =
        benchmark::Counter(audioSeconds / kPercent, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Voices one core renders in real time: 64 voices over the share of real time they take.
    state.counters["voices_per_core"] =
        benchmark::Counter(audioSeconds * kVoices, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(highQuality ? "hiq" : "standard") + ", " + std::to_string(1 << amount) + "x, " +
                   std::to_string(state.range(2)) + " Hz" + (unsettled ? ", unsettled" : ""));
}
BENCHMARK(PerinthVoices)->ArgsProduct({ { 0, 1 }, { 0, 1, 2 }, { 44100, 48000 }, { 0, 1 } });

} // namespace
