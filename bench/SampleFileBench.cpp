// Loading speed of the DSP library's audio-file reader, in bytes per second: a
// 4 MiB 24-bit stereo WAV parsed from memory, and a 50 MiB one streamed from a
// temporary file through the stdio file.

#include "dsp/base/Z5File.h"
#include "dsp/content/SampleFile.h"
#include "tests/support/AudioChunkImage.h"
#include "tests/support/MemoryZ5File.h"
#include "tests/support/SampleFileImages.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace Felu::Test;

// The first size stays below kCacheLimitMB and the second far above it; a change to the limit or
// to either size has to keep that order for the two benchmarks to stay on opposite sides of it.
constexpr std::size_t kMemoryModeBytes = 4u << 20;
constexpr std::size_t kStreamedBytes = 50u << 20;
constexpr int kCacheLimitMB = 5;
constexpr int kBytesPerFrame = 6;

std::string stereo24Wav(std::size_t dataBytes)
{
    // Cuts the size to whole stereo frames of 2 x 3 bytes: 4,194,304 leaves a remainder of 4 and
    // becomes 4,194,300.
    dataBytes -= dataBytes % kBytesPerFrame;
    std::string data(dataBytes, '\0');
    // A multiplicative hash gives repeatable bytes without a random generator. Index 1 yields 158;
    // index 2 yields 316, of which the cast keeps the low byte, 60.
    for (std::size_t i = 0; i < dataBytes; ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 24);
    AudioChunkImage image(AudioChunkImage::Kind::Riff);
    return image.chunk("fmt ", ChunkData::waveFormat(1, 2, 44100, 24)).chunk("data", data).bytes();
}

void loadOnce(Ysk::Z5M::Z5File* file, int limitMB, benchmark::State& state)
{
    Ysk::Z5M::SampleFile reader;
    auto* sample = new Ysk::Z5M::Sample("bench", nullptr, 0, nullptr);
    // A failed load marks the run, yet control goes on so that the sample is still given back
    // through release.
    if (!reader.load(sample, file, limitMB, 0, true, 0.0f))
        state.SkipWithError(reader.errorText());
    benchmark::DoNotOptimize(sample->data);
    sample->release();
}

void BM_LoadWavFromMemory(benchmark::State& state)
{
    const std::string image = stereo24Wav(kMemoryModeBytes);
    for (auto _ : state) {
        MemoryZ5File file(image);
        loadOnce(&file, kCacheLimitMB, state);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_LoadWavFromMemory)->Unit(benchmark::kMillisecond);

void BM_LoadWavStreamedFromDisk(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "felu-sample-file-bench.wav";
    const std::string image = stereo24Wav(kStreamedBytes);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loop opens it.
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    for (auto _ : state) {
        std::unique_ptr<Ysk::Z5M::Z5File> file(Ysk::Z5M::Z5File::open(path.string().c_str(), false));
        if (!file) {
            state.SkipWithError("cannot open the temporary file");
            // SkipWithError does not leave a range-based loop by itself; breaking out still
            // reaches the removal of the file below.
            break;
        }
        loadOnce(file.get(), kCacheLimitMB, state);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadWavStreamedFromDisk)->Unit(benchmark::kMillisecond);

} // namespace
