// Cost of decoded samples: whole-file loads in multiples of real time (WAV 16 and
// 24 bits, FLAC), the octave decimator per source frame, looped reads with an
// equal-power crossfade in frames per second, and a registry hit.

#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace Felu::Test;

constexpr unsigned kRate = 48000;
constexpr std::size_t kSeconds = 10;
// Frames per channel: 48000 * 10 = 480000. The loads, the decimator's item count and the loop
// points below all rest on this length.
constexpr std::size_t kFrames = kRate * kSeconds;
constexpr std::uint32_t kBlock = 512;

struct Files {
    TempDir dir;
    std::string wav16, wav24, flac;

    Files()
    {
        const auto pcm16 = testPcm(kFrames, 2, 16);
        // Riff::pcm16 is given 16-bit values, so the generated samples are narrowed first; they
        // were requested at 16 bits.
        std::vector<std::int16_t> narrow(pcm16.begin(), pcm16.end());
        wav16 = dir.write("a16.wav", Riff::wave({ Riff::fmt(1, 2, kRate, 16), Riff::chunk("data", Riff::pcm16(narrow)) })).string();
        const auto pcm24 = testPcm(kFrames, 2, 24);
        wav24 = dir.write("a24.wav", Riff::wave({ Riff::fmt(1, 2, kRate, 24), Riff::chunk("data", Riff::pcm24(pcm24)) })).string();
        // Encodes the same samples as the 24-bit WAV, so those two load cases differ in file
        // format and not in audio content.
        flac = dir.write("a.flac", encodeFlac(pcm24, 2, 24, kRate)).string();
    }
};

Files& files()
{
    // Built on the first call and shared by all cases. Callers reach it before their timed loops,
    // so writing and encoding the fixtures is not measured.
    static Files shared;
    return shared;
}

// The metadata is read once, outside the timing. Each iteration constructs the sample data
// directly instead of asking the registry, so no load can be answered by an earlier one; its
// destruction is timed too.
void load(benchmark::State& state, const std::string& path, bool isFlac)
{
    Vor::SampleMetaData* record = isFlac ? Vor::SampleMetaData::getMetadataFromFlacFile(nullptr, path)
                                         : Vor::SampleMetaData::getMetadataFromWavFile(nullptr, path, true);
    for (auto _ : state) {
        Vor::InMemorySampleData data(record, nullptr, false, false);
        benchmark::DoNotOptimize(data.getSamples().data());
    }
    // kIsRate divides the total by the measured time: 20 iterations of 10 s in 0.5 s give 200 /
    // 0.5 = 400 times real time.
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_LoadWav16(benchmark::State& state) { load(state, files().wav16, false); }
void BM_LoadWav24(benchmark::State& state) { load(state, files().wav24, false); }
void BM_LoadFlac24(benchmark::State& state) { load(state, files().flac, true); }

std::shared_ptr<Vor::InMemorySampleData> decoded()
{
    Vor::SampleMetaData* record = Vor::SampleMetaData::getMetadataFromWavFile(nullptr, files().wav16, true);
    return Vor::InMemorySampleDataRegistry::instance().getOrCreate(record, nullptr, false, 0);
}

void BM_OctaveShift(benchmark::State& state)
{
    auto source = decoded();
    for (auto _ : state) {
        auto shifted = Vor::InMemorySampleData::octaveShift(source);
        benchmark::DoNotOptimize(shifted.get());
    }
    // Counts source frames, 480000 per iteration, not the frames of the shifted result.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void BM_ReadLoopedEqualPower(benchmark::State& state)
{
    Vor::InMemoryDataSource source;
    source.open(decoded());
    // Loops over the second second of the file, frames 48000 to 96000, with a crossfade of 24000
    // frames, half the loop length.
    source.loopStart = kRate;
    source.loopEnd = 2 * kRate;
    source.crossfadeLength = kRate / 2;
    source.crossfadeShape = Vor::SampleDataSource::kShapeEqualPower;
    // Starts at the loop start, so no block is spent on the lead-in. There is no further seek, and
    // the reads run on from each other.
    source.seek(kRate);
    std::vector<float> block(kBlock * 2);
    for (auto _ : state) {
        source.readLooped(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}

void BM_GetOrCreateHit(benchmark::State& state)
{
    // Holding this pointer keeps the sample alive through the loop, and the loop repeats the
    // arguments used in decoded(), so each call asks for an existing entry.
    auto held = decoded();
    const auto* record = held->getMetaData();
    auto& registry = Vor::InMemorySampleDataRegistry::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.getOrCreate(record, nullptr, false, 0));
}

} // namespace

BENCHMARK(BM_LoadWav16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWav24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFlac24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctaveShift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLoopedEqualPower);
BENCHMARK(BM_GetOrCreateHit);
