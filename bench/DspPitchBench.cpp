// Cost of the library's pitch and frequency shifters (see LibraryEffectSpans.h for what is
// measured).

#include "bench/LibraryEffectSpans.h"
#include "dsp/effects/pitch/FrequencyShifter.h"
#include "dsp/effects/pitch/PitchShift.h"

namespace {

using namespace LibraryEffectBench;

const LibraryEffectKind kPitchKinds[] = {
    { "FrequencyShifter", createBenchModule<FrequencyShifter> },
    { "PitchShift", createBenchModule<PitchShift> },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct PitchBenchmarks {
    PitchBenchmarks() { registerFamily("Pitch", kPitchKinds); }
};

const PitchBenchmarks registration;

} // namespace
