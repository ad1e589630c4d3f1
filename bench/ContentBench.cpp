// Read throughput of packed container entries against the same bytes in a
// folder, and the cost of opening a permuted entry.

#include "engine/content/PhysicalFileSystem.h"
#include "engine/content/VirtualFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kEntryBytes = 16u * 1024u * 1024u;
constexpr std::size_t kReadBlock = 64u * 1024u;
constexpr const char* kDataFile = "data.bin";

// A folder with one data file and a container holding it three times (flags 0, 1, 2).
struct Fixture {
    std::filesystem::path folder;
    std::unique_ptr<PhysicalFileSystem> files;
    std::unique_ptr<VirtualFileSystem> container;

    Fixture()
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

    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    static std::string entryName(int flags) { return "entries/flag" + std::to_string(flags) + ".bin"; }
};

Fixture& fixture()
{
    static Fixture shared;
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
    readWhole(state, *fixture().container, Fixture::entryName(static_cast<int>(state.range(0))));
}
BENCHMARK(containerRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void folderRead(benchmark::State& state) { readWhole(state, *fixture().files, kDataFile); }
BENCHMARK(folderRead)->Unit(benchmark::kMillisecond);

void openPermutedEntry(benchmark::State& state)
{
    const std::string name = Fixture::entryName(2);
    auto handle = fixture().container->createHandle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle->open(name, FileSystem::kModeRead));
        handle->close();
    }
}
BENCHMARK(openPermutedEntry)->Unit(benchmark::kMicrosecond);

} // namespace
