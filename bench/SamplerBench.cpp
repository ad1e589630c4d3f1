// Cost of reading sample files: FLAC decoding of 24-bit stereo at 48 kHz in multiples of
// real time (sequential, and 1 s reads after random seeks), raw unscrambling reads in
// bytes per second (16 and 24 bits), and the peak scan of a WAV file.

#include "engine/content/PhysicalFileSystem.h"
#include "engine/modules/sampler/files/FlacDecoder.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/files/SampleScrambler.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace Felu::Test;

constexpr unsigned kRate = 48000;
constexpr std::size_t kSeconds = 20;
// 20 s at 48,000 Hz are 960,000 frames, a whole number of 512-frame blocks.
constexpr std::size_t kFrames = kRate * kSeconds;
constexpr std::uint32_t kBlock = 512;
constexpr unsigned kSeed = 77u;

// One encoded fixture for every FLAC benchmark.
struct FlacFixture {
    TempDir dir;
    std::string path;

    // Writes a noisy sine as interleaved stereo. The noise keeps the signal from being a pure,
    // easily predicted tone for the encoder, and the fixed seed makes the file the same in each
    // run.
    FlacFixture()
    {
        std::vector<std::int32_t> pcm(kFrames * 2);
        std::mt19937 random(kSeed);
        double phase = 0.0;
        for (std::size_t f = 0; f < kFrames; ++f) {
            phase += 0.0573;
            const double tone = std::sin(phase) * 4000000.0;
            // The cast comes before the subtraction, so the noise is signed: a remainder of 0
            // gives -10,000 and 19,999 gives 9,999.
            pcm[2 * f] = static_cast<std::int32_t>(tone) + static_cast<std::int32_t>(random() % 20000) - 10000;
            pcm[2 * f + 1] = static_cast<std::int32_t>(tone * 0.5) + static_cast<std::int32_t>(random() % 20000) - 10000;
        }
        path = dir.write("bench.flac", encodeFlac(pcm, 2, 24, kRate)).string();
    }
};

const FlacFixture& flacFixture()
{
    // Made on first use and then shared, which spares the second FLAC benchmark another encoding.
    static const FlacFixture fixture;
    return fixture;
}

void reportRealTime(benchmark::State& state, std::uint64_t frames)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    // Frames over kRate are seconds of audio; the rate flag divides them by the measured time, so
    // 1 means as fast as playback.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void FlacSequential(benchmark::State& state)
{
    std::vector<float> block(kBlock * 2);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        Vor::FlacDecoder decoder;
        if (!decoder.openFile(flacFixture().path)) {
            state.SkipWithError("fixture does not open");
            return;
        }
        // Reads until the decoder returns 0, adding up what it really delivered.
        while (const auto got = decoder.readFrames(block.data(), kBlock))
            frames += got;
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state, frames);
}

// The decoder is opened once, ahead of the loop, so only seeking and reading are timed.
void FlacRandomSeeks(benchmark::State& state)
{
    Vor::FlacDecoder decoder;
    if (!decoder.openFile(flacFixture().path)) {
        state.SkipWithError("fixture does not open");
        return;
    }
    std::mt19937 random(kSeed);
    std::vector<float> block(kBlock * 2);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        // Drawing below 912,000 leaves at least a full second after the target.
        decoder.seekToFrame(random() % (kFrames - kRate));
        for (std::uint32_t read = 0; read < kRate;) {
            const auto got = decoder.readFrames(block.data(), kBlock);
            if (got == 0)
                break;
            // Counts returned frames, not requested ones. The loop stops at the first block that
            // reaches 48,000, usually the 94th, at 48,128 frames.
            read += static_cast<std::uint32_t>(got);
            frames += got;
        }
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state, frames);
}

void RawUnscrambledRead(benchmark::State& state)
{
    const auto bits = static_cast<std::uint32_t>(state.range(0));
    constexpr std::size_t kRawFrames = 1u << 20;
    TempDir dir;
    // Sized as frames x 2 channels x bytes per sample, the same layout that the record below
    // describes. Random content will do, as the decoded values are not checked.
    std::string bytes(kRawFrames * 2 * (bits / 8), '\0');
    std::mt19937 random(kSeed);
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFFu);
    dir.write("x.mvcr", bytes);
    PhysicalFileSystem fileSystem(dir.path());
    Vor::SampleMetaData record(nullptr);
    record.dataPath = "x.mvcr";
    record.bitsPerSample = bits;
    record.numChannels = 2;
    record.numFrames = static_cast<std::int32_t>(kRawFrames);
    record.scrambleSeed = 0x4321;
    // Derived from scrambleSeed, so a changed seed must be set before this line.
    record.scrambleKey = Vor::SampleScrambler::deriveKey(record.scrambleSeed);
    record.masterKey = 0x9ABCDEF0u;
    Vor::SampleFile file(&record);
    if (!file.openStream(&fileSystem)) {
        state.SkipWithError("raw data does not open");
        return;
    }
    std::vector<float> block(kBlock * 2);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const auto got = file.readFrames(block.data(), kBlock);
        // At the end of the data, reading returns to the start, so the run can last for any number
        // of iterations. The short count is still added as it is.
        if (got < kBlock)
            file.seekFrame(0, 0);
        frames += got;
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * 2 * (bits / 8)));
    state.SetLabel(std::to_string(bits) + "-bit stereo");
}

void WavPeakScan(benchmark::State& state)
{
    constexpr std::size_t kWavFrames = kRate * 10;
    std::vector<std::int32_t> samples(kWavFrames * 2);
    std::mt19937 random(kSeed);
    for (auto& sample : samples)
        sample = static_cast<std::int32_t>(random() % 16000000) - 8000000;
    const std::string bytes = Riff::wave({ Riff::fmt(1, 2, kRate, 24), Riff::chunk("data", Riff::pcm24(samples)) });
    for (auto _ : state) {
        // Pausing keeps the reset and the reader's construction out of the figure, which then
        // covers the metadata call with its peak scan.
        state.PauseTiming();
        Vor::SampleMetaDataRegistry::clearAll();
        Vor::WavReader reader(std::make_unique<MemoryHandle>(bytes));
        state.ResumeTiming();
        auto* record = Vor::SampleMetaData::getMetadataFromWavReader(reader, nullptr, false);
        benchmark::DoNotOptimize(record->peak);
    }
    // Six bytes per stereo frame at 24 bits, so one iteration over 480,000 frames counts 2,880,000
    // bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWavFrames * 2 * 3));
    reportRealTime(state, static_cast<std::uint64_t>(state.iterations()) * kWavFrames);
}

} // namespace

BENCHMARK(FlacSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(FlacRandomSeeks)->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run, and its value arrives as state.range(0).
BENCHMARK(RawUnscrambledRead)->Arg(16)->Arg(24);
BENCHMARK(WavPeakScan)->Unit(benchmark::kMillisecond);
