// Cost of the library's vocal processors: pitch correction, harmonizer, doubler, talk box, vocoder.
// Run: build/bench/vocal_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/LibraryEffectSpans.h"
#include "dsp/effects/vocal/AutoTune.h"
#include "dsp/effects/vocal/TalkBox.h"
#include "dsp/effects/vocal/VocalDoubler.h"
#include "dsp/effects/vocal/VocalHarmonizer.h"
#include "dsp/effects/vocal/Vocoder.h"


#include <algorithm>
#include <chrono>

// ------------------------------------------------------------------------------------------------
// Cost of the library's vocal pitch processors (see LibraryEffectSpans.h for what is measured),
// with the worst span of each: the spans in which a voice's period search runs (four in the
// harmonizer).
namespace vocal_pitch {

namespace {

using namespace LibraryEffectBench;

// All four harmonies on, the EQ in, a synced delay on each voice.
vqDSP* createFullHarmonizer(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* harmonizer = new VocalHarmonizer(parent, info);
    harmonizer->setParameter(VocalHarmonizer::kEQOn, 1.0f);
    for (int v = 0; v < VocalHarmonizer::kVoices; ++v)
        harmonizer->setParameter(VocalHarmonizer::kDelay1 + v, 0.3f + 0.1f * static_cast<float>(v));
    return harmonizer;
}

const LibraryEffectKind kVocalKinds[] = {
    { "AutoTune", createBenchModule<AutoTune> },
    { "VocalHarmonizer", createFullHarmonizer },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct VocalBenchmarks {
    VocalBenchmarks()
    {
        registerFamily("Vocal", kVocalKinds);
        for (const LibraryEffectKind& kind : kVocalKinds)
            registerWorstSpans("Vocal", kind);
    }
};

const VocalBenchmarks registration;

} // namespace

} // namespace vocal_pitch

// ------------------------------------------------------------------------------------------------
// Cost of the library's vocal processors (see LibraryEffectSpans.h for what is measured): the
// doubler with one copy and with eight, the talk box moving through its vowels, and the vocoder's
// two engines, the "Digital" one also by its worst span (the one that analyses a frame).
namespace vocal_processors {

namespace {

using namespace LibraryEffectBench;

vqDSP* createOneCopyDoubler(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* doubler = new VocalDoubler(parent, info);
    doubler->setParameter(VocalDoubler::kVoiceNum, 0.0f);
    return doubler;
}

vqDSP* createEightCopyDoubler(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* doubler = new VocalDoubler(parent, info);
    doubler->setParameter(VocalDoubler::kVoiceNum, 1.0f);
    return doubler;
}

// The LFO at full depth, so that every control tick moves to another frame.
vqDSP* createSweepingTalkBox(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* box = new TalkBox(parent, info);
    box->setParameter(TalkBox::kLfoDepth, 1.0f);
    return box;
}

vqDSP* createAnalogVocoder(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* vocoder = new Vocoder(parent, info);
    vocoder->setParameter(Vocoder::kBands, 1.0f); // 24 bands
    return vocoder;
}

vqDSP* createDigitalVocoder(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* vocoder = new Vocoder(parent, info);
    vocoder->setParameter(Vocoder::kMode, 0.0f);
    return vocoder;
}

// The slowest of the spans in each run of the benchmark, in microseconds.
void worstSpanCost(benchmark::State& state, float rate, int span)
{
    vqStreamInfo info;
    info.setSampleRate(rate);
    info.blockSize = span;
    ModuleHandle module(createDigitalVocoder(nullptr, nullptr));
    module->prepare(&info);
    BenchSignal signal(0.5f);
    std::int64_t index = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        signal.process(*module, span, index++);
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        worst = std::max(worst, spent.count());
        benchmark::DoNotOptimize(signal.outLeft.data());
        benchmark::ClobberMemory();
    }
    reportSpans(state, span);
    state.counters["worst_us"] = worst;
}

const LibraryEffectKind kVocalProcessorKinds[] = {
    { "VocalDoubler1", createOneCopyDoubler },
    { "VocalDoubler8", createEightCopyDoubler },
    { "TalkBox", createSweepingTalkBox },
    { "VocoderAnalog24", createAnalogVocoder },
    { "VocoderDigital", createDigitalVocoder },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct VocalProcessorBenchmarks {
    VocalProcessorBenchmarks()
    {
        registerFamily("VocalProcessors", kVocalProcessorKinds);
        for (const float rate : kBenchRates)
            benchmark::RegisterBenchmark(("BM_VocalProcessorsWorstSpan/VocoderDigital/" +
                                          std::to_string(static_cast<int>(rate)) + "/128")
                                             .c_str(),
                                         worstSpanCost, rate, 128);
    }
};

const VocalProcessorBenchmarks registration;

} // namespace

} // namespace vocal_processors
