// Cost of the library's sample-counted envelopes: the FM6 operator envelope and the ramp envelopes.
// Run: build/bench/envelopes_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/instruments/j106/J106.h"
#include "dsp/instruments/miniclone/MiniClone.h"
#include "dsp/instruments/fm6/Fm6Envelope.h"

#include <benchmark/benchmark.h>

#include <array>
#include <type_traits>
#include <vector>

// Cost of the library's sample-counted envelopes: the FM6 operator envelope ticked for
// 64 voices of six, and the ramp envelopes generating 512-sample blocks, held and ramping.

namespace {

using Ysk::Z5M::J106;
using Ysk::Z5M::MiniClone;
using Ysk::Z5M::RampEnvelopeSettings;
using Ysk::Z5M::FM6::Fm6Envelope;

constexpr int kVoices = 64;
constexpr int kEnvelopesPerVoice = 6;
constexpr int kEnvelopes = kVoices * kEnvelopesPerVoice;
constexpr int kSamplesPerIteration = 64;
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// Every envelope of 64 six-operator voices, looping through stages of differing lengths
// so that stage changes happen all the time; reports time per envelope and sample.
void Fm6EnvelopeTicks(benchmark::State& state)
{
    std::vector<Fm6Envelope> envelopes(kEnvelopes);
    for (int i = 0; i < kEnvelopes; ++i) {
        Fm6Envelope& e = envelopes[static_cast<std::size_t>(i)];
        e.delaySamples = i % 3;
        e.attackSamples = 50 + i % 17;
        e.decaySamples = 200 + i % 31;
        e.decay2Samples = 400 + i % 13;
        e.releaseSamples = 300 + i % 7;
        e.decayLevel = 0.6f;
        e.sustainLevel = 0.3f;
        e.attackCurve = Fm6Envelope::curveForShape(0.5f, e.attackSamples);
        e.decayCurve = Fm6Envelope::curveForShape(0.8f, e.decaySamples);
        e.decay2Curve = Fm6Envelope::curveForShape(0.2f, e.decay2Samples);
        e.releaseCurve = Fm6Envelope::curveForShape(1.0f, e.releaseSamples);
        e.mode = Fm6Envelope::kLoop;
        e.trigger();
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (int n = 0; n < kSamplesPerIteration; ++n) {
            for (Fm6Envelope& e : envelopes) {
                e.tick();
                sum += e.level;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    const auto envelopeSamples = state.iterations() * kSamplesPerIteration * kEnvelopes;
    state.SetItemsProcessed(envelopeSamples);
    state.counters["ns_per_envelope_sample"] = benchmark::Counter(
        static_cast<double>(envelopeSamples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Fm6EnvelopeTicks);

// One 512-sample block per iteration; argument 0 holds the sustain, 1 runs a long attack.
template <typename Envelope>
void RampEnvelopeBlocks(benchmark::State& state)
{
    const bool ramping = state.range(0) != 0;
    // Ramping: an attack far longer than the run; held: straight to the sustain.
    const RampEnvelopeSettings settings { ramping ? 1.0e6f : 0.0f, 0.5f, 0.0f, 0.1f, 0.95f, 0.95f, 0.95f };
    Envelope e;
    if constexpr (std::is_same_v<Envelope, J106::Envelope>)
        e.setParameters(settings, kRate, false);
    else
        e.setParameters(settings, kRate);
    std::array<float, kBlock> block {};
    e.generate(block.data(), kBlock);
    for (auto _ : state) {
        e.generate(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(ramping ? "ramping" : "held");
}
BENCHMARK_TEMPLATE(RampEnvelopeBlocks, MiniClone::Envelope)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(RampEnvelopeBlocks, J106::Envelope)->Arg(0)->Arg(1);

} // namespace
