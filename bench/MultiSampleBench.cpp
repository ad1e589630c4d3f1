// Cost of streamed-sample heads and of the region list: head creation with and
// without reading the rest of the stream (raw 24-bit stereo and FLAC), a head lookup
// hit and miss, a walk of a 512-region list, and the publish latency of adding a
// region with no reader and while another thread walks the list without pause.

#include "engine/content/PhysicalFileSystem.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "framework/threading/ReaderCount.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace Felu::Test;
using Vor::SamplePreloader;

// Ten seconds at 48 kHz make 480000 frames. As raw 24-bit stereo that is 480000 * 2 * 3 = 2880000
// bytes.
constexpr unsigned kRate = 48000;
constexpr std::size_t kSeconds = 10;
constexpr std::size_t kFrames = kRate * kSeconds;
constexpr std::size_t kListRegions = 512;

// The member order matters: fileSystem is built from dir.path(), so dir must come first, and it is
// destroyed after fileSystem.
struct Samples {
    TempDir dir;
    PhysicalFileSystem fileSystem { dir.path() };
    Vor::SampleMetaData raw { nullptr };
    Vor::SampleMetaData flac { nullptr };

    Samples()
    {
        const auto pcm = testPcm(kFrames, 2, 24);
        std::string stored;
        // The mask keeps the low 24 bits of the two's complement value, so -1 is stored as the
        // three bytes FF FF FF.
        for (const auto value : pcm)
            appendLe(stored, static_cast<std::uint32_t>(value) & 0xFFFFFFu, 3);
        dir.write("samples/raw.mvcr", stored);
        // Encoded from the same pcm as the raw file, so the two formats are compared on identical
        // audio.
        dir.write("samples/flac.mvcr", encodeFlac(pcm, 2, 24, kRate));
        describe(raw, "samples/raw.mvcr", Vor::SampleMetaData::kFormatPcm);
        describe(flac, "samples/flac.mvcr", Vor::SampleMetaData::kFormatFlac);
    }

    // The raw file holds nothing but sample bytes, so the depth, channel and frame counts set here
    // must match what the constructor wrote.
    static void describe(Vor::SampleMetaData& record, const char* path, std::uint32_t format)
    {
        record.format = format;
        record.bitsPerSample = 24;
        record.numChannels = 2;
        record.numFrames = static_cast<std::int32_t>(kFrames);
        record.dataPath = path;
    }
};

// Built on the first call and then shared, so writing and encoding happen once, before the timed
// loop of whichever case asks first. The region list cases never call it.
Samples& samples()
{
    static Samples shared;
    return shared;
}

// Each iteration opens a new SampleFile, so no head continues a stream that an earlier one has
// read. The time therefore includes opening the file and destroying both objects, not just filling
// the head.
void makeHead(benchmark::State& state, Vor::SampleMetaData& record, SamplePreloader::PreloadedData::ReadThrough mode)
{
    auto& fileSystem = samples().fileSystem;
    const auto key = SamplePreloader::makeKey(&record, 0);
    for (auto _ : state) {
        Vor::SampleFile file(&record);
        if (!file.openStream(&fileSystem)) {
            // SkipWithError only marks the run as failed; the return is what leaves the loop.
            state.SkipWithError("the sample does not open");
            return;
        }
        SamplePreloader::PreloadedData head(file, key, mode);
        benchmark::DoNotOptimize(head.data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HeadRawToEnd(benchmark::State& state)
{
    makeHead(state, samples().raw, SamplePreloader::PreloadedData::ReadThrough::ToEnd);
}
void BM_HeadRawHeadOnly(benchmark::State& state)
{
    makeHead(state, samples().raw, SamplePreloader::PreloadedData::ReadThrough::HeadOnly);
}
void BM_HeadFlacToEnd(benchmark::State& state)
{
    makeHead(state, samples().flac, SamplePreloader::PreloadedData::ReadThrough::ToEnd);
}
void BM_HeadFlacHeadOnly(benchmark::State& state)
{
    makeHead(state, samples().flac, SamplePreloader::PreloadedData::ReadThrough::HeadOnly);
}

void find(benchmark::State& state, std::uint64_t startFrame)
{
    auto& record = samples().raw;
    Vor::SampleFile file(&record);
    file.openStream(&samples().fileSystem);
    auto& preloader = SamplePreloader::instance();
    // Held until the function returns, so the result outlives every lookup in the loop.
    const auto head = preloader.getPreloadedData(file, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(preloader.find(&record, startFrame));
    state.SetItemsProcessed(state.iterations());
}

void BM_FindHit(benchmark::State& state) { find(state, 0); }
// Same record as the hit, but only start 0 was preloaded, so a lookup for 1 finds nothing.
void BM_FindMiss(benchmark::State& state) { find(state, 1); }

// Builds the list as JSON text, with a comma before every entry but the first. The "l" value wraps
// at 128, so 512 regions use each of 0 to 127 four times.
std::string listState(std::size_t regions)
{
    std::string text = R"({"r":[)";
    for (std::size_t i = 0; i < regions; ++i)
        text += std::string(i == 0 ? "" : ",") + R"({"l":)" + std::to_string(i % 128) + R"(,"L":127,"v":1,"V":127})";
    return text + "]}";
}

// The scope is entered before the list is fetched and left after the last region is tested, so the
// walk counts as a reader throughout. There is no early exit: every region is visited, which the
// item count in BM_WalkRegionList relies on.
int walk(Vor::MultiSample& multi)
{
    ReaderScope scope(multi.readers);
    int chosen = 0;
    for (const auto& region : multi.getRegions()) {
        if (region->contains(64, 100))
            ++chosen;
    }
    return chosen;
}

void BM_WalkRegionList(benchmark::State& state)
{
    Vor::MultiSample multi(nullptr);
    multi.setState(listState(kListRegions));
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(multi));
    // One walk counts as 512 items, so the reported rate is regions per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kListRegions));
}

void BM_AddRegionWithoutReaders(benchmark::State& state)
{
    Vor::MultiSample multi(nullptr);
    multi.setState(listState(kListRegions));
    const Vor::Region region;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        multi.addRegion(region, 0, true);
        const auto end = std::chrono::steady_clock::now();
        // Only the add lies between the two clock reads; the removal below stays out of the
        // reported time.
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        // The add leaves 513 regions, and index 512 is the last. Removing it brings the list back
        // to 512, so every iteration publishes into a list of the same length.
        multi.removeRegion(kListRegions);
    }
}

// Same measurement as without readers, but a second thread keeps entering and leaving the reader
// scope, so an add usually meets a walk in progress.
void BM_AddRegionWhileWalking(benchmark::State& state)
{
    Vor::MultiSample multi(nullptr);
    multi.setState(listState(kListRegions));
    std::atomic<bool> done { false };
    // The thread uses multi and done by reference, so both are declared before it and must outlive
    // it.
    std::thread reader([&] {
        while (!done.load())
            benchmark::DoNotOptimize(walk(multi));
    });
    const Vor::Region region;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        multi.addRegion(region, 0, true);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        multi.removeRegion(kListRegions);
    }
    // The flag has to be set before the join, or the reader would loop forever and the join never
    // return. Leaving without joining would terminate the program.
    done = true;
    reader.join();
}

} // namespace

BENCHMARK(BM_HeadRawToEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadRawHeadOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadFlacToEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadFlacHeadOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindHit);
BENCHMARK(BM_FindMiss);
BENCHMARK(BM_WalkRegionList);
// UseManualTime makes the library report the values given to SetIterationTime; without it the
// removal would be counted too.
BENCHMARK(BM_AddRegionWithoutReaders)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRegionWhileWalking)->UseManualTime()->Unit(benchmark::kMicrosecond);
