// Cost of the library's vocal pitch processors (see LibraryEffectSpans.h for what is measured),
// with the worst span of each: the spans in which a voice's period search runs (four in the
// harmonizer).

#include "bench/LibraryEffectSpans.h"
#include "dsp/effects/vocal/AutoTune.h"
#include "dsp/effects/vocal/VocalHarmonizer.h"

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
