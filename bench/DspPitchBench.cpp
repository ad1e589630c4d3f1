// Cost of the library's pitch and frequency shifters (see LibraryEffectSpans.h for what is
// measured).

#include "bench/LibraryEffectSpans.h"
#include "dsp/effects/pitch/FrequencyShifter.h"
#include "dsp/effects/pitch/GrainCloud.h"
#include "dsp/effects/pitch/HalfSpeed.h"
#include "dsp/effects/pitch/PitchShift.h"
#include "dsp/effects/pitch/PitchShifter.h"

namespace {

using namespace LibraryEffectBench;

// An octave up: grains splice all the time.
vqDSP* createOctaveUpShifter(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* shifter = new PitchShifter(parent, info);
    shifter->setParameter(PitchShifter::kShift, 0.75f);
    return shifter;
}

// Grains eight spawn intervals long: eight sound at once.
vqDSP* createEightGrainCloud(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* cloud = new GrainCloud(parent, info);
    cloud->setParameter(GrainCloud::kLength, 1.0f);
    return cloud;
}

const LibraryEffectKind kPitchKinds[] = {
    { "FrequencyShifter", createBenchModule<FrequencyShifter> },
    { "PitchShift", createBenchModule<PitchShift> },
    { "PitchShifter", createOctaveUpShifter },
    { "GrainCloud", createEightGrainCloud },
    { "HalfSpeed", createBenchModule<HalfSpeed> },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct PitchBenchmarks {
    PitchBenchmarks() { registerFamily("Pitch", kPitchKinds); }
};

const PitchBenchmarks registration;

} // namespace
