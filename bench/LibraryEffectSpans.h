#pragma once
// Span, prepare and denormal costs of the library's stereo effects: one stereo span of 32 or 128
// frames at 44.1 and 192 kHz (items are stereo frames; the counter gives microseconds per span), a
// prepare on a changed rate at each, and a span of zeros long after an impulse against a span of
// noise, with the processor's flush-to-zero and denormals-are-zero modes off and on. Included by
// one benchmark program per effect family, which lists its kinds.

#include "dsp/base/vqDSP.h"
#include "dsp/base/vqStreamInfo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace LibraryEffectBench {

using namespace Ysk::Z5M;

using Creator = vqDSP* (*)(vqDSP_Parent*, vqStreamInfo*);

template <typename Module>
vqDSP* createBenchModule(vqDSP_Parent* parent, vqStreamInfo* info)
{
    return new Module(parent, info);
}

struct LibraryEffectKind {
    const char* name;
    Creator create;
};

constexpr float kBenchRates[] = { 44100.0f, 192000.0f };
constexpr int kSpans[] = { 32, 128 };
constexpr int kMaxSpan = 128;
constexpr int kNoiseSpans = 64;
constexpr double kSilenceSeconds = 30.0;

struct DeleteModule {
    void operator()(vqDSP* module) const { delete module; }
};
using ModuleHandle = std::unique_ptr<vqDSP, DeleteModule>;

// Stereo buffers: a noise signal of kNoiseSpans spans, and outputs of one span.
struct BenchSignal {
    explicit BenchSignal(float level)
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> sample(-level, level);
        for (auto* channel : { &left, &right }) {
            channel->resize(static_cast<std::size_t>(kMaxSpan * kNoiseSpans));
            for (float& x : *channel)
                x = sample(random);
        }
    }
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> outLeft = std::vector<float>(kMaxSpan);
    std::vector<float> outRight = std::vector<float>(kMaxSpan);

    void process(vqDSP& module, int span, std::int64_t index)
    {
        const std::int64_t offset = (index % kNoiseSpans) * span;
        float* in[2] = { left.data() + offset, right.data() + offset };
        float* out[2] = { outLeft.data(), outRight.data() };
        std::uint64_t flags = 0;
        module.process(in, out, span, &flags, 0);
    }
};

void reportSpans(benchmark::State& state, int span)
{
    state.SetItemsProcessed(state.iterations() * span);
    state.counters["us_per_span"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void spanCost(benchmark::State& state, const LibraryEffectKind& kind, float rate, int span)
{
    vqStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = span;
    ModuleHandle module(kind.create(nullptr, nullptr));
    module->prepare(&info);
    BenchSignal signal(0.5f);
    std::int64_t index = 0;
    for (auto _ : state) {
        signal.process(*module, span, index++);
        benchmark::DoNotOptimize(signal.outLeft.data());
        benchmark::ClobberMemory();
    }
    reportSpans(state, span);
}

void prepareCost(benchmark::State& state, const LibraryEffectKind& kind, float rate)
{
    vqStreamInfo info;
    vqStreamInfo other;
    info.setSampleRate(rate);
    other.setSampleRate(rate == kBenchRates[0] ? kBenchRates[1] : kBenchRates[0]);
    ModuleHandle module(kind.create(nullptr, nullptr));
    for (auto _ : state) {
        state.PauseTiming();
        module->prepare(&other); // a changed rate, so the measured prepare sizes its lines
        state.ResumeTiming();
        module->prepare(&info);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Sets the processor's flush-to-zero and denormals-are-zero modes for the scope.
class FlushDenormals {
public:
    explicit FlushDenormals(bool on)
    {
#if defined(__SSE__)
        saved = _mm_getcsr();
        _mm_setcsr(on ? (saved | 0x8040u) : (saved & ~0x8040u));
#endif
    }
    ~FlushDenormals()
    {
#if defined(__SSE__)
        _mm_setcsr(saved);
#endif
    }

private:
    unsigned saved = 0;
};

// A span of zeros 30 s after an impulse (long enough for every tail to decay towards
// denormals) or a span of steady noise; the module always processes (flags 0).
void denormalCost(benchmark::State& state, const LibraryEffectKind& kind, bool afterImpulse, bool flush)
{
    FlushDenormals mode(flush);
    vqStreamInfo info;
    info.setSampleRate(kBenchRates[0]);
    info.blockSize = kMaxSpan;
    ModuleHandle module(kind.create(nullptr, nullptr));
    module->prepare(&info);
    BenchSignal signal(afterImpulse ? 0.0f : 0.5f);
    if (afterImpulse) {
        signal.left[0] = signal.right[0] = 1.0f;
        signal.process(*module, kMaxSpan, 0);
        signal.left[0] = signal.right[0] = 0.0f;
        const auto spans = static_cast<std::int64_t>(kSilenceSeconds * kBenchRates[0] / kMaxSpan);
        for (std::int64_t i = 0; i < spans; ++i)
            signal.process(*module, kMaxSpan, i);
    }
    std::int64_t index = 0;
    for (auto _ : state) {
        signal.process(*module, kMaxSpan, index++);
        benchmark::DoNotOptimize(signal.outLeft.data());
        benchmark::ClobberMemory();
    }
    reportSpans(state, kMaxSpan);
}

// Spans of `span` frames at `rate` timed one by one (register with UseManualTime): the mean is
// the benchmark's time; the counters give the 99th and 99.9th percentile spans and the slowest of
// the run. For a module whose work gathers in some spans (a spectral frame, a period search),
// those are what the host's deadline sees; the slowest also holds whatever preempted the run.
inline void worstSpanCost(benchmark::State& state, const LibraryEffectKind& kind, float rate, int span)
{
    constexpr std::size_t kKeptSpans = 1 << 20;
    vqStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = span;
    ModuleHandle module(kind.create(nullptr, nullptr));
    module->prepare(&info);
    BenchSignal signal(0.5f);
    std::vector<double> times;
    times.reserve(kKeptSpans);
    std::int64_t index = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        signal.process(*module, span, index++);
        benchmark::DoNotOptimize(signal.outLeft.data());
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (times.size() < kKeptSpans)
            times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        const auto at = [&](double share) {
            return times[std::min(times.size() - 1, static_cast<std::size_t>(share * static_cast<double>(times.size())))];
        };
        state.counters["p99_us"] = at(0.99) * 1e6;
        state.counters["p999_us"] = at(0.999) * 1e6;
        state.counters["worst_us"] = times.back() * 1e6;
    }
    reportSpans(state, span);
}

// Registers BM_<family>WorstSpan/<name>/<rate>/<span> for each rate and span.
inline void registerWorstSpans(const std::string& family, const LibraryEffectKind& kind)
{
    for (const float rate : kBenchRates)
        for (const int span : kSpans)
            benchmark::RegisterBenchmark(("BM_" + family + "WorstSpan/" + kind.name + "/" + std::to_string(static_cast<int>(rate)) + "/"
                                          + std::to_string(span))
                                             .c_str(),
                                         [&kind, rate, span](benchmark::State& s) { worstSpanCost(s, kind, rate, span); })
                ->UseManualTime();
}

// Registers every measurement of `kinds` as BM_<family>Span/…, BM_<family>Prepare/…,
// BM_<family>AfterImpulse/… and BM_<family>SteadyNoise/…; the kinds must outlive the run.
template <std::size_t N>
void registerFamily(const std::string& family, const LibraryEffectKind (&kinds)[N])
{
    for (const LibraryEffectKind& kind : kinds) {
        const std::string name = kind.name;
        for (const float rate : kBenchRates) {
            const std::string hz = std::to_string(static_cast<int>(rate));
            for (const int span : kSpans)
                benchmark::RegisterBenchmark(("BM_" + family + "Span/" + name + "/" + hz + "/" + std::to_string(span)).c_str(),
                                             [&kind, rate, span](benchmark::State& s) { spanCost(s, kind, rate, span); });
            benchmark::RegisterBenchmark(("BM_" + family + "Prepare/" + name + "/" + hz).c_str(),
                                         [&kind, rate](benchmark::State& s) { prepareCost(s, kind, rate); });
        }
        for (const bool flush : { false, true }) {
            const std::string suffix = flush ? "/ftz" : "/noftz";
            benchmark::RegisterBenchmark(("BM_" + family + "AfterImpulse/" + name + suffix).c_str(),
                                         [&kind, flush](benchmark::State& s) { denormalCost(s, kind, true, flush); });
            benchmark::RegisterBenchmark(("BM_" + family + "SteadyNoise/" + name + suffix).c_str(),
                                         [&kind, flush](benchmark::State& s) { denormalCost(s, kind, false, flush); });
        }
    }
}

} // namespace LibraryEffectBench
