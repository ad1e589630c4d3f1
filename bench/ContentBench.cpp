// Cost of content: the engine's container entries against a folder; the library's buffers, queue, cache.
// Run: build/bench/content_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/content/Content.h"
#include "dsp/content/RealtimeBufferCache.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/content/Z5ContentQueue.h"
#include "engine/content/PhysicalFileSystem.h"
#include "engine/content/VirtualFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Read throughput of packed container entries against the same bytes in a
// folder, and the cost of opening a permuted entry.
namespace engine_content {

namespace {

constexpr std::size_t kEntryBytes = 16u * 1024u * 1024u;
constexpr std::size_t kReadBlock = 64u * 1024u;
constexpr const char* kDataFile = "data.bin";

// A folder with one data file and a container holding it three times (flags 0, 1, 2).
struct ContainerFolder {
    std::filesystem::path folder;
    std::unique_ptr<PhysicalFileSystem> files;
    std::unique_ptr<VirtualFileSystem> container;

    ContainerFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "content-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        files = std::make_unique<PhysicalFileSystem>(folder);
        std::string bytes(kEntryBytes, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        files->saveFile(kDataFile, bytes, true);
        container = std::make_unique<VirtualFileSystem>((folder / "content.mvcz").string());
        container->createEmpty();
        for (unsigned char flags = 0; flags < 3; ++flags)
            container->copyFile(*files, kDataFile, entryName(flags), flags);
    }

    ~ContainerFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    static std::string entryName(int flags) { return "entries/flag" + std::to_string(flags) + ".bin"; }
};

ContainerFolder& containerFolder()
{
    static ContainerFolder shared;
    return shared;
}

void readWhole(benchmark::State& state, const FileSystem& fileSystem, const std::string& path)
{
    std::vector<char> block(kReadBlock);
    for (auto _ : state) {
        auto handle = fileSystem.openHandle(path, FileSystem::kModeRead);
        std::size_t total = 0;
        while (std::size_t got = handle->read(block.data(), 1, block.size()))
            total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntryBytes));
}

void containerRead(benchmark::State& state)
{
    readWhole(state, *containerFolder().container, ContainerFolder::entryName(static_cast<int>(state.range(0))));
}
BENCHMARK(containerRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void folderRead(benchmark::State& state) { readWhole(state, *containerFolder().files, kDataFile); }
BENCHMARK(folderRead)->Unit(benchmark::kMillisecond);

void openPermutedEntry(benchmark::State& state)
{
    const std::string name = ContainerFolder::entryName(2);
    auto handle = containerFolder().container->createHandle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle->open(name, FileSystem::kModeRead));
        handle->close();
    }
}
BENCHMARK(openPermutedEntry)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace engine_content

// ------------------------------------------------------------------------------------------------
// Costs of the DSP library's content layer: taking and returning a realtime buffer, and
// handing an item reference over through the content queue (audio thread), and loading a
// name the cache already lists (its loading thread), in ns per call.
namespace library_content {

namespace {

using namespace Ysk::Z5M;

constexpr int kBufferSize = 512;
constexpr int kBuffers = 32;
constexpr std::uint32_t kRingCapacity = 256;

void realtimeBufferGetRelease(benchmark::State& state)
{
    RealtimeBufferCache cache;
    cache.configure(kBufferSize, kBuffers);
    for (auto _ : state) {
        RealtimeBuffer* buffer = cache.get();
        benchmark::DoNotOptimize(buffer);
        cache.release(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(realtimeBufferGetRelease);

// One push and one pop (which releases) per iteration, on one thread.
void contentQueuePushPop(benchmark::State& state)
{
    content cache;
    Z5ContentItem item("bench", nullptr, 0, &cache);
    Z5ContentQueue queue(kRingCapacity);
    for (auto _ : state) {
        item.retain();
        benchmark::DoNotOptimize(queue.push(&item));
        queue.pop(nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(contentQueuePushPop);

// A load of a listed name: a search of the list, here for its oldest item (the last one
// searched) among state.range(0) items.
void contentLoadOfACachedName(benchmark::State& state)
{
    content cache;
    const auto items = static_cast<int>(state.range(0));
    for (int i = 0; i < items; ++i) {
        const std::string name = "samples/item" + std::to_string(i) + ".wav";
        cache.adopt(new Z5ContentItem(name.c_str(), nullptr, 0, nullptr), true, false);
    }
    for (auto _ : state) {
        Z5ContentItem* item = cache.load("samples/item0.wav", true, false);
        benchmark::DoNotOptimize(item);
        item->release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(contentLoadOfACachedName)->Arg(1)->Arg(16)->Arg(256);

} // namespace

} // namespace library_content
