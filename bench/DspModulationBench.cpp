// Cost of the library's modulation modules (see LibraryEffectSpans.h for what is measured).

#include "bench/LibraryEffectSpans.h"
#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/DimensionChorus.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/modulation/Ensemble.h"
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintageChorus.h"
#include "dsp/effects/modulation/VintageFlanger.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/effects/modulation/VolumeMods.h"

namespace {

using namespace LibraryEffectBench;

vqDSP* createVintageFlanger(vqDSP_Parent* parent, vqStreamInfo* info) { return new VintageFlanger(parent, info, true); }

const LibraryEffectKind kModulationKinds[] = {
    { "Chorus", createBenchModule<Chorus> },
    { "Ensemble", createBenchModule<Ensemble> },
    { "DimensionChorus", createBenchModule<DimensionChorus> },
    { "VintageChorus", createBenchModule<VintageChorus> },
    { "Flanger", createBenchModule<Flanger> },
    { "Phaser", createBenchModule<Phaser> },
    { "MultiChorus", createBenchModule<MultiChorus> },
    { "VintageFlanger", createVintageFlanger },
    { "VintagePhaser", createBenchModule<VintagePhaser> },
    { "VintageTremolo", createBenchModule<VintageTremolo> },
    { "VolumeMods", createBenchModule<VolumeMods> },
    { "DoubleVibrato", createBenchModule<DoubleVibrato> },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct ModulationBenchmarks {
    ModulationBenchmarks() { registerFamily("Modulation", kModulationKinds); }
};

const ModulationBenchmarks registration;

} // namespace
