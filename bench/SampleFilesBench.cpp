// Cost of reading sample files: WAV and FLAC decoding and loading, decoded samples, loops, the registry.
// Run: build/bench/sample_files_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/base/files/Z5File.h"
#include "dsp/content/SampleFile.h"
#include "engine/content/PhysicalFileSystem.h"
#include "engine/modules/sampler/files/FlacDecoder.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/files/SampleScrambler.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "tests/support/AudioChunkImage.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/MemoryZ5File.h"
#include "tests/support/SampleFileImages.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of reading sample files: FLAC decoding of 24-bit stereo at 48 kHz in multiples of
// real time (sequential, and 1 s reads after random seeks), raw unscrambling reads in
// bytes per second (16 and 24 bits), and the peak scan of a WAV file.
namespace sample_readers {

namespace {

using namespace Felu::Test;

constexpr unsigned kRate = 48000;
constexpr std::size_t kSeconds = 20;
// 960,000 frames. FlacRandomSeeks needs this to stay larger than kRate, since it takes a remainder
// by the difference.
constexpr std::size_t kFrames = kRate * kSeconds;
constexpr std::uint32_t kBlock = 512;
// A fixed seed repeats the same noise, raw bytes and seek positions in every run, so that results
// can be compared between runs.
constexpr unsigned kSeed = 77u;

// One encoded FLAC file for every FLAC benchmark.
struct EncodedFlacFile {
    TempDir dir;
    std::string path;

    // Builds interleaved stereo PCM, a sine with noise on top, and encodes it as 24-bit FLAC. The
    // path lies inside dir, which is why the directory object is kept as a member for as long as
    // the path is used.
    EncodedFlacFile()
    {
        std::vector<std::int32_t> pcm(kFrames * 2);
        std::mt19937 random(kSeed);
        double phase = 0.0;
        for (std::size_t f = 0; f < kFrames; ++f) {
            // The phase step is in radians per frame: 0.0573 x 48,000 / 2 pi is a tone of about
            // 438 Hz.
            phase += 0.0573;
            const double tone = std::sin(phase) * 4000000.0;
            // The noise runs from -10,000 to 9,999. With the tone's 4,000,000 the peak stays near
            // 4,010,000, well inside the 24-bit limit of 8,388,607. The right channel gets half
            // the tone and its own noise, so the two channels differ.
            pcm[2 * f] = static_cast<std::int32_t>(tone) + static_cast<std::int32_t>(random() % 20000) - 10000;
            pcm[2 * f + 1] = static_cast<std::int32_t>(tone * 0.5) + static_cast<std::int32_t>(random() % 20000) - 10000;
        }
        path = dir.write("bench.flac", encodeFlac(pcm, 2, 24, kRate)).string();
    }
};

const EncodedFlacFile& encodedFlacFile()
{
    // A function-local static is built on the first call and shared by later ones, so the encoding
    // is done once per process, and only if a FLAC benchmark asks for it.
    static const EncodedFlacFile fixture;
    return fixture;
}

// Expects the total frames of all iterations, not those of one. Dividing by kRate gives seconds of
// audio, and kIsRate divides that by the measured time: 960,000 frames in 0.1 s are 20 s of audio,
// shown as 200.
void reportRealTime(benchmark::State& state, std::uint64_t frames)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

// Each iteration opens a new decoder and reads to the end of the file, so the cost of opening is
// part of the result.
void FlacSequential(benchmark::State& state)
{
    std::vector<float> block(kBlock * 2);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        Vor::FlacDecoder decoder;
        if (!decoder.openFile(encodedFlacFile().path)) {
            state.SkipWithError("fixture does not open");
            return;
        }
        // A return of 0 ends the file. The 960,000 frames make exactly 1,875 blocks of 512, so
        // with full blocks one more call is needed to see the end.
        while (const auto got = decoder.readFrames(block.data(), kBlock))
            frames += got;
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state, frames);
}

// Keeps one decoder open for the whole run, unlike FlacSequential, so that an iteration holds a
// seek and about one second of reading but no opening.
void FlacRandomSeeks(benchmark::State& state)
{
    Vor::FlacDecoder decoder;
    if (!decoder.openFile(encodedFlacFile().path)) {
        state.SkipWithError("fixture does not open");
        return;
    }
    std::mt19937 random(kSeed);
    std::vector<float> block(kBlock * 2);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        // The largest target is 911,999, which leaves 48,001 frames, so a full second can be read
        // from any position drawn.
        decoder.seekToFrame(random() % (kFrames - kRate));
        // Whole blocks are requested, so the loop overshoots: 94 reads of 512 give 48,128 frames.
        // The total counts the frames really returned, which also covers a short last block near
        // the end of the file.
        for (std::uint32_t read = 0; read < kRate;) {
            const auto got = decoder.readFrames(block.data(), kBlock);
            // Without this exit a decoder that returns nothing would keep the loop running
            // forever, as read would no longer grow.
            if (got == 0)
                break;
            read += static_cast<std::uint32_t>(got);
            frames += got;
        }
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state, frames);
}

// The benchmark argument is the sample width in bits. It sets the size of the raw data, the record
// and the byte count, which must agree with each other.
void RawUnscrambledRead(benchmark::State& state)
{
    const auto bits = static_cast<std::uint32_t>(state.range(0));
    constexpr std::size_t kRawFrames = 1u << 20;
    TempDir dir;
    // Two channels of bits / 8 bytes per frame: 4 MiB at 16 bits and 6 MiB at 24 bits.
    std::string bytes(kRawFrames * 2 * (bits / 8), '\0');
    std::mt19937 random(kSeed);
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFFu);
    dir.write("x.mvcr", bytes);
    PhysicalFileSystem fileSystem(dir.path());
    // The raw file gets no header here, so its format is filled in by hand, before the record is
    // handed to the reader. numFrames must match the bytes written above, and dataPath the name
    // given to dir.write.
    Vor::SampleMetaData record(nullptr);
    record.dataPath = "x.mvcr";
    record.bitsPerSample = bits;
    record.numChannels = 2;
    record.numFrames = static_cast<std::int32_t>(kRawFrames);
    record.scrambleSeed = 0x4321;
    // The key is computed from the seed, so the seed has to be assigned first.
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
        // A short block means the data has run out, so the next iteration starts again at frame 0.
        // As 1,048,576 frames are exactly 2,048 blocks, the end shows up as an empty read, which
        // adds nothing to the total.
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
    // Values run from -8,000,000 to 7,999,999 and so fit in 24 bits without clipping.
    for (auto& sample : samples)
        sample = static_cast<std::int32_t>(random() % 16000000) - 8000000;
    const std::string bytes = Riff::wave({ Riff::fmt(1, 2, kRate, 24), Riff::chunk("data", Riff::pcm24(samples)) });
    for (auto _ : state) {
        // The registry reset and the making of the reader stay outside the measured time. Each
        // round needs a new reader, because it takes ownership of its memory handle and the scan
        // reads through it.
        state.PauseTiming();
        Vor::SampleMetaDataRegistry::clearAll();
        Vor::WavReader reader(std::make_unique<MemoryHandle>(bytes));
        state.ResumeTiming();
        auto* record = Vor::SampleMetaData::getMetadataFromWavReader(reader, nullptr, false);
        benchmark::DoNotOptimize(record->peak);
    }
    // Counts sample data only, without the header: 480,000 frames x 2 channels x 3 bytes are
    // 2,880,000 bytes per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWavFrames * 2 * 3));
    reportRealTime(state, static_cast<std::uint64_t>(state.iterations()) * kWavFrames);
}

} // namespace

BENCHMARK(FlacSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(FlacRandomSeeks)->Unit(benchmark::kMillisecond);
BENCHMARK(RawUnscrambledRead)->Arg(16)->Arg(24);
BENCHMARK(WavPeakScan)->Unit(benchmark::kMillisecond);

} // namespace sample_readers

// ------------------------------------------------------------------------------------------------
// Loading speed of the DSP library's audio-file reader, in bytes per second: a
// 4 MiB 24-bit stereo WAV parsed from memory, and a 50 MiB one streamed from a
// temporary file through the stdio file.
namespace library_sample_file {

namespace {

using namespace Felu::Test;

constexpr std::size_t kMemoryModeBytes = 4u << 20;
constexpr std::size_t kStreamedBytes = 50u << 20;
// Lies between the two image sizes, so the in-memory file is smaller than the limit and the one on
// disk is larger.
constexpr int kCacheLimitMB = 5;
constexpr int kBytesPerFrame = 6;

std::string stereo24Wav(std::size_t dataBytes)
{
    // Drops a partial last frame, so that the data chunk holds whole frames: 52,428,800 becomes
    // 52,428,798.
    dataBytes -= dataBytes % kBytesPerFrame;
    std::string data(dataBytes, '\0');
    for (std::size_t i = 0; i < dataBytes; ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 24);
    AudioChunkImage image(AudioChunkImage::Kind::Riff);
    return image.chunk("fmt ", ChunkData::waveFormat(1, 2, 44100, 24)).chunk("data", data).bytes();
}

void loadOnce(Ysk::Z5M::Z5File* file, int limitMB, benchmark::State& state)
{
    Ysk::Z5M::SampleFile reader;
    // The sample is given up through release at the end, also after a failed load, and so must not
    // be deleted here as well.
    auto* sample = new Ysk::Z5M::Sample("bench", nullptr, 0, nullptr);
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
    // Uses the size of the whole image, so the header bytes count along with the sample data.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_LoadWavFromMemory)->Unit(benchmark::kMillisecond);

void BM_LoadWavStreamedFromDisk(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "felu-sample-file-bench.wav";
    const std::string image = stereo24Wav(kStreamedBytes);
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    for (auto _ : state) {
        // The file is opened and closed within each iteration, so both are timed, and no handle
        // from the loop is left when the file is removed.
        std::unique_ptr<Ysk::Z5M::Z5File> file(Ysk::Z5M::Z5File::open(path.string().c_str(), false));
        if (!file) {
            state.SkipWithError("cannot open the temporary file");
            break;
        }
        loadOnce(file.get(), kCacheLimitMB, state);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadWavStreamedFromDisk)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace library_sample_file

// ------------------------------------------------------------------------------------------------
// Cost of decoded samples: whole-file loads in multiples of real time (WAV 16 and
// 24 bits, FLAC), the octave decimator per source frame, looped reads with an
// equal-power crossfade in frames per second, and a registry hit.
namespace decoded_samples {

namespace {

using namespace Felu::Test;

constexpr unsigned kRate = 48000;
constexpr std::size_t kSeconds = 10;
constexpr std::size_t kFrames = kRate * kSeconds;
constexpr std::uint32_t kBlock = 512;

struct EncodedSampleFiles {
    TempDir dir;
    std::string wav16, wav24, flac;

    EncodedSampleFiles()
    {
        const auto pcm16 = testPcm(kFrames, 2, 16);
        // The 16-bit writer gets 16-bit integers, so the generated values are copied into a
        // narrower vector first.
        std::vector<std::int16_t> narrow(pcm16.begin(), pcm16.end());
        wav16 = dir.write("a16.wav", Riff::wave({ Riff::fmt(1, 2, kRate, 16), Riff::chunk("data", Riff::pcm16(narrow)) })).string();
        // The 24-bit WAV and the FLAC file hold the same samples, so their load times differ by
        // format and not by content.
        const auto pcm24 = testPcm(kFrames, 2, 24);
        wav24 = dir.write("a24.wav", Riff::wave({ Riff::fmt(1, 2, kRate, 24), Riff::chunk("data", Riff::pcm24(pcm24)) })).string();
        flac = dir.write("a.flac", encodeFlac(pcm24, 2, 24, kRate)).string();
    }
};

EncodedSampleFiles& files()
{
    static EncodedSampleFiles shared;
    return shared;
}

void load(benchmark::State& state, const std::string& path, bool isFlac)
{
    // The metadata is read once, before the loop. The measured part is building and destroying the
    // decoded sample.
    Vor::SampleMetaData* record = isFlac ? Vor::SampleMetaData::getMetadataFromFlacFile(nullptr, path)
                                         : Vor::SampleMetaData::getMetadataFromWavFile(nullptr, path, true);
    for (auto _ : state) {
        Vor::InMemorySampleData data(record, nullptr, false, false);
        benchmark::DoNotOptimize(data.getSamples().data());
    }
    // Ten seconds of audio per iteration, turned into a rate: 5 loads in 0.5 s show as 100.
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_LoadWav16(benchmark::State& state) { load(state, files().wav16, false); }
void BM_LoadWav24(benchmark::State& state) { load(state, files().wav24, false); }
void BM_LoadFlac24(benchmark::State& state) { load(state, files().flac, true); }

// Goes through the shared registry, so the caller has to hold the returned pointer while it uses
// the samples.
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
    // Counts frames of the source, not of the shifted result.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void BM_ReadLoopedEqualPower(benchmark::State& state)
{
    Vor::InMemoryDataSource source;
    source.open(decoded());
    // The loop spans frames 48,000 to 96,000, and the crossfade of 24,000 is half of it. One pass
    // takes 93.75 blocks, so a run needs many iterations to cover the whole loop evenly.
    source.loopStart = kRate;
    source.loopEnd = 2 * kRate;
    source.crossfadeLength = kRate / 2;
    source.crossfadeShape = Vor::SampleDataSource::kShapeEqualPower;
    // Starts at the loop start, which keeps the first second of the file out of the measurement.
    // The position then carries on from one iteration to the next.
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
    // Held through the loop so that the sample stays alive and the calls below find it. They must
    // pass the same arguments as decoded() to ask for the same entry.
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

} // namespace decoded_samples
