// Cost of the library's stereo and surround utilities per span.
// Run: build/bench/utility_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/LibraryEffectSpans.h"
#include "dsp/effects/utility/StereoWidth.h"
#include "dsp/effects/utility/SurroundPan.h"


#include <array>

// ------------------------------------------------------------------------------------------------
// Cost of the library's stereo and surround utilities (see LibraryEffectSpans.h for what is
// measured); the surround panner also over a six-channel stream, its own layout.
namespace library_utility {

namespace {

using namespace LibraryEffectBench;

// The width with its delay at 8 ms, the right channel read through the line.
vqDSP* createDelayedStereoWidth(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* width = new StereoWidth(parent, info);
    width->setParameter(StereoWidth::kDelay, 1.0f);
    return width;
}

// The panner turning by itself, so that every control block recomputes its gains.
vqDSP* createTurningSurroundPan(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* pan = new SurroundPan(parent, info);
    pan->setParameter(SurroundPan::kAuto, 1.0f);
    return pan;
}

constexpr int kUtilitySixChannels = 6;

// One span of a six-channel stream through a turning panner.
void surroundSpanCost(benchmark::State& state, float rate, int span)
{
    vqStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = span;
    info.numInputs = kUtilitySixChannels;
    info.numOutputs = kUtilitySixChannels;
    ModuleHandle module(createTurningSurroundPan(nullptr, nullptr));
    module->prepare(&info);
    BenchSignal signal(0.5f);
    std::array<std::vector<float>, kUtilitySixChannels> outs;
    for (auto& o : outs)
        o.resize(static_cast<std::size_t>(kMaxSpan));
    std::int64_t index = 0;
    for (auto _ : state) {
        const std::int64_t offset = (index++ % kNoiseSpans) * span;
        float* in[kUtilitySixChannels];
        float* out[kUtilitySixChannels];
        for (int c = 0; c < kUtilitySixChannels; ++c) {
            in[c] = (c % 2 == 0 ? signal.left.data() : signal.right.data()) + offset;
            out[c] = outs[static_cast<std::size_t>(c)].data();
        }
        std::uint64_t flags = 0;
        module->process(in, out, span, &flags, 0);
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    }
    reportSpans(state, span);
}

const LibraryEffectKind kUtilityKinds[] = {
    { "StereoWidth", createDelayedStereoWidth },
    { "SurroundPan", createTurningSurroundPan },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct UtilityBenchmarks {
    UtilityBenchmarks()
    {
        registerFamily("Utility", kUtilityKinds);
        for (const float rate : kBenchRates)
            for (const int span : kSpans)
                benchmark::RegisterBenchmark(("BM_UtilitySpan/SurroundPanSixChannels/" +
                                              std::to_string(static_cast<int>(rate)) + "/" + std::to_string(span))
                                                 .c_str(),
                                             surroundSpanCost, rate, span);
    }
};

const UtilityBenchmarks registration;

} // namespace

} // namespace library_utility
