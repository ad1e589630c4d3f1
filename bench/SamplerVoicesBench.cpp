// Cost of the sampler's voices from memory: the playback kernels and the sampler module over the factory multisample.
// Run: build/bench/sampler_voices_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "engine/modules/sampler/mapping/RoundRobinList.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/voice/SamplePlaybackCursor.h"
#include "engine/modules/sampler/SamplerEngine.h"
#include "engine/modules/sampler/voice/SamplerEngineVoice.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/TempDir.h"
#include "tools/MultisampleGenerator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Memory-mode playback kernels: 64 stereo voices rendering 512-frame blocks.
// Items are voice-frames, so the time per item is the cost of one voice for one frame.
namespace playback_kernels {

namespace {

constexpr int kVoices = 64;
constexpr int kBlock = 512;
constexpr std::int64_t kFrames = 480000;
constexpr double kIncrement = 1.0173;

struct Setting {
    bool looped;
    std::int64_t crossfade;
    std::uint32_t shape;
    bool write;
};

void renderVoices(benchmark::State& state, const Setting& setting)
{
    std::vector<float> sample(static_cast<std::size_t>((kFrames + 4) * 2));
    for (std::size_t i = 0; i < sample.size(); ++i)
        sample[i] = std::sin(static_cast<float>(i) * 0.001f);
    std::vector<Vor::SamplePlaybackCursor> cursors(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        auto& cursor = cursors[static_cast<std::size_t>(v)];
        cursor.setSample(sample.data(), kFrames, true, false);
        cursor.setStart(static_cast<double>(v * 1000), 0.0);
        cursor.increment = kIncrement;
        if (setting.looped)
            cursor.setLoop(1000, 1000 + 2 * kBlock, setting.crossfade, setting.shape);
    }
    std::vector<float> left(kBlock, 0.0f);
    std::vector<float> right(kBlock, 0.0f);
    for (auto _ : state) {
        for (auto& cursor : cursors) {
            if (!cursor.render(left.data(), right.data(), kBlock, 0.5f, 0.5f, setting.write))
                cursor.position = 0.0;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVoices * kBlock);
}

void BM_OneShotAdding(benchmark::State& state) { renderVoices(state, { false, 0, 0, false }); }
void BM_OneShotWriting(benchmark::State& state) { renderVoices(state, { false, 0, 0, true }); }
void BM_LoopAdding(benchmark::State& state) { renderVoices(state, { true, 0, 0, false }); }
void BM_LoopWriting(benchmark::State& state) { renderVoices(state, { true, 0, 0, true }); }
void BM_LoopLinearAdding(benchmark::State& state) { renderVoices(state, { true, 400, 1, false }); }
void BM_LoopLinearWriting(benchmark::State& state) { renderVoices(state, { true, 400, 1, true }); }
void BM_LoopEqualPowerAdding(benchmark::State& state) { renderVoices(state, { true, 400, 0, false }); }
void BM_LoopEqualPowerWriting(benchmark::State& state) { renderVoices(state, { true, 400, 0, true }); }

} // namespace

BENCHMARK(BM_OneShotAdding);
BENCHMARK(BM_OneShotWriting);
BENCHMARK(BM_LoopAdding);
BENCHMARK(BM_LoopWriting);
BENCHMARK(BM_LoopLinearAdding);
BENCHMARK(BM_LoopLinearWriting);
BENCHMARK(BM_LoopEqualPowerAdding);
BENCHMARK(BM_LoopEqualPowerWriting);

} // namespace playback_kernels

// ------------------------------------------------------------------------------------------------
// Cost of the sampler module's voices over the generated factory multisample's samples, from
// memory: one note start on a 128-region multisample (round-robin groups, velocity and note
// crossfades), and 64 held notes of 2 regions each rendered in 512-frame blocks at 48 kHz,
// as CPU % of real time.
namespace sampler_module {

namespace {

using namespace Felu::Test;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr std::size_t kLargeRegions = 128;
// Per key range: a lower velocity layer and an upper one of three round-robin takes.
constexpr int kRegionsPerRange = 4;
constexpr int kHeldNotes = 64;
constexpr int kFirstHeldNote = 32;
// Notes between two idle ticks (each stop queues up to four sample references of 512).
constexpr benchmark::IterationCount kIdleEveryNotes = 64;
constexpr int kVelocity = 75; // inside the velocity crossfade: two regions a note
constexpr const char* kSettings = "{\"maxSamplerVoices\":256,\"maxSimultaneousRegionsPerVoice\":8}";

// The generated samples in a temporary content folder, a sampler in memory mode over them.
class SamplerBenchRig {
public:
    SamplerBenchRig()
    {
        Vor::SampleMetaDataRegistry::clearAll();
        const FeluTools::GeneratedMultisample generated = FeluTools::generateMultisample();
        std::vector<ContentFile> files { { "contentDescription.json",
                                           R"({"expansionID":"MAIN","name":"MAIN","masterKey":0})" } };
        for (const FeluTools::GeneratedFile& file : generated.files())
            files.push_back({ file.path, file.bytes });
        writeFolderTree(dir / "content", files);
        expansion = std::make_unique<VorExpansion>(nullptr, (dir / "content").string());
        for (const auto& sample : generated.samples)
            samplePaths.push_back(sample.recordPath.substr(std::string("samples/").size()));
        picojson::value settings;
        picojson::parse(settings, kSettings);
        sampler->getOscSettings().setState(settings);
        sampler->configureSamplerVoices();
        sampler->restartVoices(false, false);
    }

    ~SamplerBenchRig()
    {
        sampler->stopAllVoices(true);
        sampler.reset();
        Vor::SampleMetaDataRegistry::clearAll();
    }

    // `count` looping regions spread over the keyboard in key ranges of two crossfading velocity
    // layers, the upper one a forward round-robin group of three takes; with `crossfadeNotes`
    // every range overlaps its neighbour's and crossfades with it.
    void install(std::size_t count, bool crossfadeNotes)
    {
        auto multi = std::make_unique<Vor::MultiSample>(nullptr);
        const int ranges = static_cast<int>(count / kRegionsPerRange);
        for (int range = 0; range < ranges; ++range) {
            const int low = range * 128 / ranges;
            const int high = std::min(127, (range + (crossfadeNotes ? 2 : 1)) * 128 / ranges - 1);
            const std::string group = "g" + std::to_string(range);
            for (int take = 0; take < kRegionsPerRange; ++take) {
                const bool upper = take > 0;
                Vor::Region region(expansion.get());
                region.setSamplePath(samplePaths[static_cast<std::size_t>(range + take) % samplePaths.size()], nullptr);
                region.setLowNote(low);
                region.setHighNote(high);
                region.setLowVelocity(upper ? 60 : 0);
                region.setHighVelocity(upper ? 127 : 90);
                region.loopIndex = 0;
                if (upper)
                    region.roundRobinGroup = group;
                multi->addRegion(region, 0, true);
            }
            multi->roundRobins.setMode(group, Vor::RoundRobinList::kModeForward);
        }
        multi->crossfadeVelocities = true;
        multi->crossfadeNotes = crossfadeNotes;
        sampler->installMultisample(std::move(multi));
    }

    Sampler::Voice* play(int note)
    {
        auto* voice = static_cast<Sampler::Voice*>(
            sampler->startVoice(static_cast<std::uint8_t>(note), kVelocity, 0, nullptr));
        if (voice != nullptr) {
            voice->trigger();
            voice->setPitch(static_cast<std::uint8_t>(note), voice->getKeytrackValue(static_cast<std::uint8_t>(note)));
        }
        return voice;
    }

    TempDir dir;
    std::unique_ptr<VorExpansion> expansion;
    std::vector<std::string> samplePaths;
    RatedInstrument rig { kRate };
    ModuleHandle<Sampler::Engine> sampler = makeOscillator<Sampler::Engine>(rig, "sampler");
};

// One note start (selection, round-robin steps, crossfade gains, region starts) and its stop.
void BM_SamplerNoteStart128Regions(benchmark::State& state)
{
    SamplerBenchRig rig;
    rig.install(kLargeRegions, true);
    int note = 0;
    std::size_t started = 0;
    for (auto _ : state) {
        Sampler::Voice* voice = rig.play(note);
        started += voice != nullptr ? voice->getSamplerVoices().size() : 0;
        rig.sampler->stopAllVoices(true);
        rig.sampler->collectRetired();
        note = (note + 7) % 128;
        // The idle work drops the released sample references before their queue fills.
        if (state.iterations() % kIdleEveryNotes == 0) {
            state.PauseTiming();
            rig.sampler->onHostEvent();
            state.ResumeTiming();
        }
    }
    state.counters["regions/note"] = static_cast<double>(started) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SamplerNoteStart128Regions);

// 64 held notes of 2 regions each, one 512-frame block per iteration.
void BM_Sampler64NotesMemoryMode(benchmark::State& state)
{
    SamplerBenchRig rig;
    rig.install(kLargeRegions, false);
    std::vector<Sampler::Voice*> voices;
    for (int i = 0; i < kHeldNotes; ++i)
        if (Sampler::Voice* voice = rig.play(kFirstHeldNote + i))
            voices.push_back(voice);
    std::size_t regions = 0;
    for (Sampler::Voice* voice : voices)
        regions += voice->getSamplerVoices().size();
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = { left.data(), right.data() };
    for (auto _ : state) {
        for (Sampler::Voice* voice : voices)
            voice->render(nullptr, outputs, 0, kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["notes"] = static_cast<double>(voices.size());
    state.counters["regions"] = static_cast<double>(regions);
    // CPU time per rendered audio time, in percent.
    constexpr double kPercent = 100.0;
    state.counters["cpu_percent_of_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate / kPercent,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Sampler64NotesMemoryMode);

} // namespace

} // namespace sampler_module
