// The voices-per-core figure: one layer of the reference patch holding 1 to 256 notes, per voice-sample.
// Run: build/bench/reference_patch_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/support/InstrumentRig.h"

#include <benchmark/benchmark.h>
#include <picojson.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The project's voices-per-core figure: one layer holding 1, 4, 16, 64 or 256 notes of the
// reference patch (the modules of kReferencePatch), rendered in 512-sample blocks through the
// instrument's block entry at 48 kHz (control period 128). Items are voice-samples, so ns per
// item is ns per voice-sample; "voices_per_core" is 1 s / (48000 × that), the voices one core
// sustains. The same layer with the Ombra-K oscillator alone gives the figure the full patch
// is compared with.

namespace {

using namespace Felu::Test;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kFirstNote = 36;
// Notes per MIDI channel (no more than one block's MIDI holds); more voices take the next
// channels, one block each.
constexpr int kNotesPerChannel = 64;
constexpr int kNoteOnStatus = 0x90;
static_assert(kNotesPerChannel <= BlockMidi::kCapacity, "one channel's notes fit one block's MIDI");
// The project's polyphony limit raised to the largest count measured.
constexpr const char* kDescription = R"({"maxPolyphony": 256})";
constexpr int kVelocity = 100;
// Blocks rendered before timing, so every voice is sounding.
constexpr int kWarmUpBlocks = 8;

// One module of the layer: its list in the layer state, tag, processing level (−1: the
// module's default) and parameter values ("-" keeps a default).
struct PatchModule {
    const char* list;
    const char* path;
    int processingLevel;
    const char* parameters;
};

// An Ombra-K saw (lane 1 at the default levels) into the state-variable filter, "LPF2",
// Cutoff 0.6, Rez 0.3, "SEM" off, per voice, shaped by an envelope held in its sustain (the
// layer's main envelope).
const PatchModule kReferencePatch[] = {
    { "oscs", "@OmbraKOsc", -1, R"(["-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", 0.8])" },
    { "fxs", "@VLLFSVF", 0, R"(["-", "-", "-", "-", "-", 0.6, 0.3, 0, 0])" },
    { "mods", "@ADSR", -1, R"(["-", "-", "-", "-", "-", "-", "-", 0, 0, 0, 0.7])" },
};

// The oscillator of the reference patch alone.
const PatchModule kOmbraKOnlyPatch[] = { kReferencePatch[0] };

template <std::size_t N>
std::string referencePatchState(const PatchModule (&patch)[N])
{
    std::string oscs, fxs, mods, mainEnvelope;
    int uid = 0;
    for (const PatchModule& m : patch) {
        const std::string which = m.list;
        std::string& list = which == "oscs" ? oscs : which == "fxs" ? fxs : mods;
        if (which == "mods" && mainEnvelope.empty())
            mainEnvelope = "m" + std::to_string(uid + 1);
        list += std::string(list.empty() ? "" : ", ") + R"({"path": ")" + m.path + R"(", "uid": "m)"
                + std::to_string(++uid) + "\""
                + (m.processingLevel >= 0 ? ", \"processingLevel\": " + std::to_string(m.processingLevel) : std::string())
                + R"(, "parameters": )" + m.parameters + "}";
    }
    return R"({"path": "@VorInstrument", "uid": "instrument", "layers": [{"path": "@VorLayer", "uid": "layer1", "oscs": [)"
           + oscs + R"(], "fxs": [)" + fxs + R"(], "mods": [)" + mods + "]"
           + (mainEnvelope.empty() ? std::string() : R"(, "mainEnv": ")" + mainEnvelope + "\"") + "}]}";
}

template <std::size_t N>
void renderPatch(benchmark::State& state, const PatchModule (&modules)[N], bool grouped = true)
{
    InstrumentRig rig(kDescription, kRate);
    VorInstrument::installLayerCreator(&VorLayer::create);
    Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // as the engine does at construction
    picojson::value patch;
    picojson::parse(patch, referencePatchState(modules));
    if (!rig.instrument->setState(patch)) {
        state.SkipWithError("the reference patch did not load");
        return;
    }
    auto* layer = dynamic_cast<VorLayer*>(rig.instrument->getLayers().getPlugin(0));
    if (layer == nullptr) {
        state.SkipWithError("no layer");
        return;
    }
    const int polyphony = static_cast<int>(state.range(0));
    layer->setPolyphony(static_cast<std::uint32_t>(polyphony));
    {
        Vudarar::VoiceManagerLease lease(layer);
        if (auto* manager = dynamic_cast<LayerVoiceManager*>(lease.get()))
            manager->setGroupedRendering(grouped);
    }
    rig.settleGains();
    StereoBlock block(kBlock);
    // One channel's notes per block: a block carries at most BlockMidi::kCapacity events.
    for (int n = 0; n < polyphony; n += kNotesPerChannel) {
        for (int k = n; k < std::min(polyphony, n + kNotesPerChannel); ++k)
            rig.midi.add(0, static_cast<unsigned char>(kNoteOnStatus + k / kNotesPerChannel),
                         static_cast<unsigned char>(kFirstNote + k % kNotesPerChannel), kVelocity);
        rig.process(block, false);
    }
    for (int i = 0; i < kWarmUpBlocks; ++i)
        rig.process(block, false);
    Vudarar::VoiceManagerLease lease(layer);
    const int sounding = lease ? static_cast<int>(lease->getNumActiveVoices()) : 0;
    state.counters["voices"] = sounding;
    if (sounding != polyphony) {
        state.SkipWithError(("not every note sounds: " + std::to_string(sounding)).c_str());
        return;
    }
    for (auto _ : state) {
        rig.process(block, false);
        benchmark::DoNotOptimize(block.outL.data());
    }
    const double voiceSamples = static_cast<double>(state.iterations()) * polyphony * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(voiceSamples));
    state.counters["voices_per_core"] = benchmark::Counter(voiceSamples / kRate, benchmark::Counter::kIsRate);
}

void ReferencePatch(benchmark::State& state) { renderPatch(state, kReferencePatch); }
BENCHMARK(ReferencePatch)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Arg(256);

// The same notes with every voice rendered on its own, the path the groups are measured against.
void ReferencePatchVoiceByVoice(benchmark::State& state) { renderPatch(state, kReferencePatch, false); }
BENCHMARK(ReferencePatchVoiceByVoice)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Arg(256);

void ReferencePatchOmbraKOnly(benchmark::State& state) { renderPatch(state, kOmbraKOnlyPatch); }
BENCHMARK(ReferencePatchOmbraKOnly)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Arg(256);

} // namespace
