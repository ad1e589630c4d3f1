// Cost of wavetables: the FFT per transform, building the band-limited tables of one definition,
// and loading a default wavetable (128 tables of 2048 samples) from a WAV file end to end, with
// the memory that wavetable's list holds.

#include "dsp/wavetables/WavetableDefinition.h"
#include "dsp/wavetables/WavetableFft.h"
#include "engine/modules/oscillators/WavetableLoader.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "framework/threading/Executionner.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace Felu::Test;
using Vudarar::Dsp::WavetableDefinition;

// Fixed, so the FFT input is the same in every run with the same standard library.
constexpr unsigned kSeed = 3939u;
constexpr std::uint64_t kTableLength = 2048;
// Half the table length, the most harmonics a cycle of 2048 samples can hold.
constexpr std::uint64_t kHarmonics = 1024;
constexpr std::size_t kDefaultTables = 128;

std::vector<float> noise(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = value(random);
    return values;
}

// A cycle with a falling spectrum, so every table has content.
std::vector<float> sawCycle(std::size_t length, std::size_t shift)
{
    std::vector<float> cycle(length);
    // Rises from -1 towards 1 and wraps where i + shift reaches the length. With length 2048 and
    // shift 0, sample 0 is -1, sample 1024 is 0 and sample 2047 is about 0.999; with shift 16 the
    // cycle starts at about -0.984.
    for (std::size_t i = 0; i < length; ++i)
        cycle[i] = 2.0f * static_cast<float>((i + shift) % length) / static_cast<float>(length) - 1.0f;
    return cycle;
}

void BM_Fft(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const bool inverse = state.range(1) != 0;
    // Input and output are separate buffers and the input is const, so every iteration transforms
    // the same noise instead of the previous result.
    const std::vector<float> re = noise(n, kSeed), im = noise(n, kSeed + 1);
    std::vector<float> outRe(n), outIm(n);
    // Prepared once outside the loop, so only the transform itself is timed.
    const auto size = Vudarar::Dsp::FftSize::of(n);
    for (auto _ : state) {
        Vudarar::Dsp::fft(size, re.data(), im.data(), outRe.data(), outIm.data(), inverse);
        benchmark::DoNotOptimize(outRe.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_Fft)->ArgNames({ "points", "inverse" })->ArgsProduct({ { 512, 2048, 4096 }, { 0, 1 } });

void BM_BuildTables(benchmark::State& state)
{
    const bool fixedSize = state.range(0) != 0;
    WavetableDefinition definition(kTableLength, kHarmonics, 0);
    definition.setBandLimited(true, false);
    definition.setTableOptions(12, fixedSize, true, true);
    const std::vector<float> cycle = sawCycle(kTableLength, 0);
    // The waveform is set once, before the loop; each iteration rebuilds the tables from it, and
    // the counter after the loop reports what the last build left.
    definition.setWaveform(cycle.data(), kTableLength);
    for (auto _ : state) {
        definition.buildTables();
        benchmark::DoNotOptimize(definition.tables.data());
    }
    state.counters["tables"] = static_cast<double>(definition.tables.size());
}
BENCHMARK(BM_BuildTables)->ArgName("fixedSize")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct DefaultWavetableFile {
    TempDir dir;
    std::string path;

    DefaultWavetableFile()
    {
        std::vector<float> frames;
        frames.reserve(kDefaultTables * kTableLength);
        for (std::size_t table = 0; table < kDefaultTables; ++table) {
            // Shifts run from 0 to 127 × 16 = 2032, short of a full 2048-sample turn, so the 128
            // cycles all differ.
            const auto cycle = sawCycle(kTableLength, table * 16);
            frames.insert(frames.end(), cycle.begin(), cycle.end());
        }
        std::string data(frames.size() * sizeof(float), '\0');
        std::memcpy(data.data(), frames.data(), data.size());
        // Format 3 is IEEE float in WAV, here mono and 32-bit, which matches the raw floats copied
        // above: 128 × 2048 × 4 = 1,048,576 bytes.
        path = dir.write("Default.wav", Riff::wave({ Riff::fmt(3, 1, 44100, 32), Riff::chunk("data", data) })).string();
    }
};

void BM_LoadDefaultWavetable(benchmark::State& state)
{
    ScopedUiThread uiThread;
    // Static, so the file is written once and both fixedSize cases load it.
    static DefaultWavetableFile file;
    TestInstrument instrument("{}");
    TestModule module(&instrument, "");
    const bool fixedSize = state.range(0) != 0;
    Vor::Osc::WavetableListPtr last;
    for (auto _ : state) {
        // Declared before the loader, whose callback writes to it by reference, so it is destroyed
        // after the loader.
        Vor::Osc::WavetableListPtr held;
        Vor::Osc::WavetableLoadSettings settings;
        settings.fixedTableSize = fixedSize;
        Vor::Osc::WavetableLoader loader(module, [settings] { return settings; },
                                         [&held](const Vor::Osc::WavetableListPtr& list) { held = list; });
        loader.setWavetable(file.path);
        benchmark::DoNotOptimize(held.get());
        // The clean-up is kept out of the timing. Moving the list to last lets this reference be
        // dropped here rather than at the end of the timed round.
        state.PauseTiming();
        last = std::move(held);
        // Each round decodes and builds anew: forget the decoded sample's record and the list.
        Vor::SampleMetaDataRegistry::clearAll();
        last.reset();
        state.ResumeTiming();
    }
    // Memory of one list of this shape: every table's samples.
    Vor::Osc::WavetableLoadSettings settings;
    settings.fixedTableSize = fixedSize;
    Vor::Osc::WavetableLoader loader(module, [settings] { return settings; },
                                     [&last](const Vor::Osc::WavetableListPtr& list) { last = list; });
    // The loop leaves last empty, so one more untimed load supplies a list to measure.
    loader.setWavetable(file.path);
    double bytes = 0.0, tables = 0.0;
    // Without a list both counters stay at 0.
    if (last) {
        for (const auto& definition : *last) {
            tables += static_cast<double>(definition->tables.size());
            // Counts sample data alone: a table of 2048 floats adds 8192 bytes.
            for (const auto& table : definition->tables)
                bytes += static_cast<double>(table->length * sizeof(float));
        }
    }
    state.counters["tableBytes"] = bytes;
    state.counters["tables"] = tables;
    last.reset();
    Vor::SampleMetaDataRegistry::clearAll();
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_LoadDefaultWavetable)->ArgName("fixedSize")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
