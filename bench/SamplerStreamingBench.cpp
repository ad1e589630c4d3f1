// Cost of streaming samples: voices paced in real time from disk, the preloaded heads and the region list.
// Run: build/bench/sampler_streaming_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/content/PhysicalFileSystem.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "engine/modules/sampler/voice/SamplerVoiceStreamingMode.h"
#include "framework/threading/ReaderCount.h"
#include "tests/engine/modules/sampler/voice/SamplerVoiceTestSupport.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Streaming voices paced in real time: N stereo voices each stream their own long
// generated file through the streaming readers, in 512-frame blocks at 48 kHz, each
// starting from its preloaded head. Warm: the files sit in the page cache; cold: they
// are dropped from it (posix_fadvise) before the run; throttled: every read waits
// 10 ms plus its size at 150 MB/s. Counters: underruns, audio-thread time of the block
// that starts the notes and of the others (median, p99, max, in µs), reads per second
// and MB/s read from the files. BM_LargestVoicesWithoutUnderrun searches, per format,
// warm and cold, the largest voice count that plays without an underrun.
// Files are generated once per format in a temporary folder; FELU_STREAM_BENCH_SECONDS
// sets their length and the run's (default 60). One run per case; pick cases with
// --benchmark_filter.
namespace streaming_voices {

namespace {

// Plays streaming voices at the pace of real audio and, apart from that, times head creation, head
// lookup and region-list edits. In the first half generated files feed one counting data source
// and one voice each; a run renders blocks against a steady clock while a worker object serves the
// voices, then folds block times, underruns and read totals into a single result struct. The
// benchmarks there only pick cases and publish that struct as counters. The second half shares one
// lazily built pair of samples between its head and lookup benchmarks, while its list benchmarks
// build their own multisample.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr std::uint32_t kChannels = 2;
constexpr double kDefaultSeconds = 60.0;
constexpr double kEndMarginSeconds = 0.5; // an unlooped note stops short of its file's end
constexpr float kRootNote = 60.0f;
constexpr float kOctave = 12.0f;
constexpr double kLevel = 0.5;
constexpr double kBaseHz = 110.0;
constexpr auto kThrottleLatency = std::chrono::milliseconds(10);
constexpr double kThrottleBytesPerSecond = 150.0e6;
constexpr double kMegabyte = 1.0e6;

// The values index kFormatNames and travel as plain integers in the benchmark arguments, so the
// order must match the name table; kFormats stays last because it serves as the count.
enum Format { kRaw16, kRaw24, kFlac, kFormats };
enum Cache { kWarm, kCold, kThrottled };
const char* const kFormatNames[] = { "raw16", "raw24", "flac" };

// Text that is not a number gives 0 from atof and so falls back to the default, as does anything
// up to 1. Staying above 1 keeps the shortest run, a one-shot at double speed, longer than zero:
// seconds / 2 - 0.5 is then positive, and the per-second rates have a valid divisor.
double fileSeconds()
{
    const char* text = std::getenv("FELU_STREAM_BENCH_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : kDefaultSeconds;
    return seconds > 1.0 ? seconds : kDefaultSeconds;
}

// The generated files of one format, made on first use and kept for the process.
struct SampleSet {
    // Entry v is the file of voice v, so a larger voice count only appends to the list.
    std::vector<std::filesystem::path> paths;
    std::uint32_t bits = 16;
    std::uint32_t format = Vor::SampleMetaData::kFormatPcm;
    std::int32_t frames = 0;
};

// Keeps one set per format. References handed out stay valid while other formats are added,
// because std::map does not move its elements.
class GeneratedFiles {
public:
    // Writes only the files still lacking: asking for 64 after an earlier 16 generates 48 more.
    // The length and width are filled in before the loop because write() reads them from the set.
    const SampleSet& get(Format format, std::size_t count)
    {
        SampleSet& set = sets[format];
        set.frames = static_cast<std::int32_t>(fileSeconds() * kRate);
        // FLAC shares the 16-bit width with raw16; only raw24 differs.
        set.bits = format == kRaw24 ? 24 : 16;
        set.format = format == kFlac ? Vor::SampleMetaData::kFormatFlac : Vor::SampleMetaData::kFormatPcm;
        while (set.paths.size() < count)
            set.paths.push_back(write(format, set, set.paths.size()));
        return set;
    }

private:
    // A stereo pair of sines, a different pitch per file, at the format's width.
    std::filesystem::path write(Format format, const SampleSet& set, std::size_t index)
    {
        // Largest positive sample at this width: 32767 for 16 bits, 8388607 for 24.
        const double fullScale = std::ldexp(1.0, static_cast<int>(set.bits) - 1) - 1.0;
        // The pitch climbs in 24 steps, from 110 Hz at index 0 through 165 Hz at index 12 to about
        // 215 Hz at index 23; index 24 starts again at 110 Hz.
        const double hz = kBaseHz * (1.0 + static_cast<double>(index % 24) / 24.0);
        const auto frames = static_cast<std::size_t>(set.frames);
        // Interleaved: frame f has its sine at f * 2 and its cosine at f * 2 + 1.
        std::vector<std::int32_t> pcm(frames * kChannels);
        for (std::size_t f = 0; f < frames; ++f) {
            const double phase = 2.0 * M_PI * hz * static_cast<double>(f) / kRate;
            pcm[f * 2] = static_cast<std::int32_t>(std::lround(kLevel * fullScale * std::sin(phase)));
            pcm[f * 2 + 1] = static_cast<std::int32_t>(std::lround(kLevel * fullScale * std::cos(phase)));
        }
        std::string bytes;
        if (format == kFlac) {
            bytes = Felu::Test::encodeFlac(pcm, kChannels, set.bits, static_cast<unsigned>(kRate));
        } else {
            // Size in bytes: 60 s of 16-bit stereo is 2,880,000 frames, or 5,760,000 values of 2
            // bytes, 11.52 MB.
            bytes.reserve(pcm.size() * set.bits / 8);
            for (std::int32_t value : pcm)
                Felu::Test::appendLe(bytes, static_cast<std::uint32_t>(value), static_cast<int>(set.bits / 8));
        }
        const auto path = dir / (std::string(kFormatNames[format]) + "-" + std::to_string(index) + ".data");
        // The temporary stream closes at the end of this statement, so the data has left the
        // stream's buffer before the path is handed out and the file size is taken.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    Felu::Test::TempDir dir;
    std::map<Format, SampleSet> sets;
};

// Built on the first call and kept until the process ends, so later cases reuse the files that
// earlier ones wrote.
GeneratedFiles& files()
{
    static GeneratedFiles instance;
    return instance;
}

// What the streaming thread read, over all voices.
struct ReadCounts {
    // Atomic because the sources add to the totals on the streaming side while the run itself is
    // on the benchmark's thread.
    std::atomic<std::uint64_t> reads { 0 };
    std::atomic<std::uint64_t> bytes { 0 };
};

// A local sample file read as the streaming voice reads content; counts what it
// reads and, throttled, waits as a slow disk would. Streaming thread.
class BenchDataSource : public Vor::RawDataSource {
public:
    // The counters are held by reference and must outlive the source.
    BenchDataSource(ReadCounts& counts, double bytesPerFrame, bool throttled)
        : counts(counts), bytesPerFrame(bytesPerFrame), throttled(throttled)
    {
    }

    // Counts a call even when it yields no frames. Bytes are estimated from the frames delivered,
    // not measured at the file: 512 frames of raw 24-bit stereo at 6 bytes a frame count as 3072
    // bytes.
    std::uint64_t readFrames(float* buffer, std::uint32_t frames) override
    {
        const std::uint64_t got = Vor::RawDataSource::readFrames(buffer, frames);
        const double bytes = static_cast<double>(got) * bytesPerFrame;
        // Relaxed order is enough: these are plain sums, and no other data is published through
        // them.
        counts.reads.fetch_add(1, std::memory_order_relaxed);
        counts.bytes.fetch_add(static_cast<std::uint64_t>(bytes), std::memory_order_relaxed);
        // The wait comes after the read and blocks the calling thread, so reads served by the same
        // thread queue behind it. A read of 1.5 MB waits 10 ms plus 10 ms.
        if (throttled)
            std::this_thread::sleep_for(kThrottleLatency +
                                        std::chrono::duration<double>(bytes / kThrottleBytesPerSecond));
        return got;
    }

private:
    ReadCounts& counts;
    // An average over the whole file, which for FLAC is the compressed size per frame.
    double bytesPerFrame;
    bool throttled;
};

// The sync comes first because the kernel does not drop pages that are still dirty, and a newly
// generated file may have some. A length of 0 in the advice means up to the end of the file. If
// the file does not open, its pages are left as they are.
void dropFromCache(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Takes a copy because nth_element reorders its input. The index is rounded down without
// interpolation: for four values the median is index 1, the lower of the middle two. An empty list
// gives 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// What one paced run measured.
struct StreamingRun {
    std::uint64_t underruns = 0;
    double startBlockMicros = 0.0;
    double medianMicros = 0.0;
    double p99Micros = 0.0;
    double maxMicros = 0.0;
    double readsPerSecond = 0.0;
    double megabytesPerSecond = 0.0;
    // How many voices had a preloaded head; a number below the voice count means that some files
    // did not open or gave no head.
    double heads = 0.0;
};

// N voices started in the first block and played in real time to the end of the run.
StreamingRun runStreaming(std::size_t voiceCount, Format format, bool looped, bool octaveUp, Cache cache)
{
    // Missing files are generated here, ahead of the paced loop, so that work does not enter the
    // block times.
    const SampleSet& set = files().get(format, voiceCount);

    Felu::Test::FakeSamplerHost host(kRate);
    host.retiring.reserve(voiceCount);
    Felu::Test::FakeSamplerOwner owner;
    // The voices are given this worker's address, and their sources refer to the counters and
    // records. Locals are destroyed in reverse order, so all of these must be declared before the
    // voices.
    Vor::SampleStreamerThread worker;
    ReadCounts counts;
    std::vector<std::unique_ptr<Vor::SampleMetaData>> records;
    std::vector<Vor::SamplePreloader::Ptr> heads;
    std::vector<std::unique_ptr<Vor::SamplerVoiceStreamingMode>> voices;
    for (std::size_t v = 0; v < voiceCount; ++v) {
        auto record = std::make_unique<Vor::SampleMetaData>(nullptr);
        record->numChannels = kChannels;
        record->numFrames = set.frames;
        record->sampleRate = static_cast<std::uint32_t>(kRate);
        record->bitsPerSample = set.bits;
        record->format = set.format;
        record->dataPath = set.paths[v].string();
        // The path names a file on disk directly, and both opens below pass a null file system.
        record->setLocalFile(true);
        // For raw 16-bit stereo this comes to 4. The frame count cannot be zero, since the file
        // length is above one second.
        const double bytesPerFrame =
            static_cast<double>(std::filesystem::file_size(set.paths[v])) / static_cast<double>(set.frames);
        auto source = std::make_unique<BenchDataSource>(counts, bytesPerFrame, cache == kThrottled);
        source->open(nullptr, record.get());
        if (looped) {
            // The loop spans the whole file, so a looped voice can play for the full run even at
            // double speed, where a 60 s run goes through 120 s of material.
            source->loopStart = 0;
            source->loopEnd = set.frames - 1;
        }
        // A file that fails to open adds no head, but its voice is still created and played; the
        // heads counter then shows the gap.
        Vor::SampleFile file(record.get());
        if (file.openStream(nullptr))
            heads.push_back(Vor::SamplePreloader::instance().getPreloadedData(file, 0));
        file.close();
        // Must follow the making of the head: that reads the file and would bring pages back into
        // the cache.
        if (cache == kCold)
            dropFromCache(set.paths[v]);
        voices.push_back(std::make_unique<Vor::SamplerVoiceStreamingMode>(&host, std::move(source), &worker));
        // Moving the unique_ptr leaves the record itself in place, so the pointer given to the
        // source above still holds.
        records.push_back(std::move(record));
    }

    const double increment = octaveUp ? 2.0 : 1.0;
    double seconds = fileSeconds();
    // A one-shot must not reach the end of its file: 60 s gives a run of 59.5 s at the original
    // pitch and 29.5 s an octave up.
    if (!looped)
        seconds = seconds / increment - kEndMarginSeconds;
    // Whole blocks only: 59.5 s makes 5578, with the remaining fraction of a block dropped.
    const auto blocks = static_cast<std::size_t>(seconds * kRate / kBlock);
    const auto period = std::chrono::duration<double>(kBlock / kRate);
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = { left.data(), right.data() };
    std::vector<double> blockMicros;
    // Reserved up front so that storing a time does not allocate in the middle of the paced loop.
    blockMicros.reserve(blocks);

    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto t0 = std::chrono::steady_clock::now();
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        for (auto& voice : voices) {
            // The notes start inside the timed span, and the pitch is set before the first render.
            // Note 72 over root 60 is twelve semitones, a ratio of 2, which must agree with the
            // increment used for the run length.
            if (b == 0) {
                voice->setRootNote(kRootNote);
                voice->start(&owner, kRootNote);
                voice->updatePitch(octaveUp ? kRootNote + kOctave : kRootNote);
            }
            voice->render(outputs, 0, kBlock);
        }
        // Called once per block after all voices have rendered, not once per voice; its cost
        // counts as audio-thread time.
        worker.wakeIfPending();
        const auto t1 = std::chrono::steady_clock::now();
        blockMicros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        benchmark::DoNotOptimize(left.data());
        // Deadlines are counted from the start of the run, not from the previous block: with a
        // period of about 10.67 ms, the third block ends at 32 ms. A late block therefore does not
        // shift the later ones, and a deadline already past returns at once, letting the loop
        // catch up. The cast is needed because the period is held in floating-point seconds.
        std::this_thread::sleep_until(begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  period * static_cast<double>(b + 1)));
    }

    StreamingRun run;
    run.heads = static_cast<double>(
        std::count_if(heads.begin(), heads.end(), [](const auto& head) { return head != nullptr; }));
    // Underruns are read here because the streamers go away with their voices below.
    for (auto& voice : voices) {
        run.underruns += voice->getStreamer().getUnderruns();
        voice->stop(true);
    }
    // Teardown order: the voices are stopped, the retired items settled, the voices destroyed and
    // the host drained; the heads are released last, after the voices that started from them.
    host.retiring.settle(host.pool);
    voices.clear();
    host.drain();
    heads.clear();

    // The first block starts every note; the others only play.
    run.startBlockMicros = blockMicros.empty() ? 0.0 : blockMicros.front();
    // The start block is taken out so that its one-time cost does not distort the median, p99 and
    // maximum of steady playing.
    if (!blockMicros.empty())
        blockMicros.erase(blockMicros.begin());
    run.medianMicros = percentile(blockMicros, 0.5);
    run.p99Micros = percentile(blockMicros, 0.99);
    run.maxMicros = blockMicros.empty() ? 0.0 : *std::max_element(blockMicros.begin(), blockMicros.end());
    // Divides by the planned length of the run, not by measured time, so a run that falls behind
    // still reports against its nominal duration.
    run.readsPerSecond = static_cast<double>(counts.reads.load()) / seconds;
    run.megabytesPerSecond = static_cast<double>(counts.bytes.load()) / kMegabyte / seconds;
    return run;
}

// Builds labels such as "raw24 looped x2 cold".
std::string caseLabel(Format format, bool looped, bool octaveUp, Cache cache)
{
    return std::string(kFormatNames[format]) + (looped ? " looped" : " one-shot") + (octaveUp ? " x2" : " x1") +
        (cache == kWarm ? " warm" : cache == kCold ? " cold" : " throttled");
}

// Args: voices, format, looped, increment (1 or 2), cache mode.
void BM_StreamingVoices(benchmark::State& state)
{
    const auto voiceCount = static_cast<std::size_t>(state.range(0));
    const auto format = static_cast<Format>(state.range(1));
    const bool looped = state.range(2) != 0;
    // Only the value 2 raises the pitch; any other value plays at the original one.
    const bool octaveUp = state.range(3) == 2;
    const auto cache = static_cast<Cache>(state.range(4));
    StreamingRun run;
    for (auto _ : state)
        run = runStreaming(voiceCount, format, looped, octaveUp, cache);

    state.counters["underruns"] = static_cast<double>(run.underruns);
    state.counters["start_block_us"] = run.startBlockMicros;
    state.counters["block_us_median"] = run.medianMicros;
    state.counters["block_us_p99"] = run.p99Micros;
    state.counters["block_us_max"] = run.maxMicros;
    state.counters["reads_per_s"] = run.readsPerSecond;
    state.counters["MB_per_s"] = run.megabytesPerSecond;
    state.counters["heads"] = run.heads;
    state.SetLabel(caseLabel(format, looped, octaveUp, cache));
}

// The largest count of one-shot voices at the original pitch, all started in one block,
// that plays to the end without an underrun: counts are tried upward and the search
// stops at the first that underruns. Args: format, cache mode.
constexpr std::size_t kSearchedVoiceCounts[] = { 64, 128, 256, 384 };

void BM_LargestVoicesWithoutUnderrun(benchmark::State& state)
{
    const auto format = static_cast<Format>(state.range(0));
    const auto cache = static_cast<Cache>(state.range(1));
    // Stays 0 if even the smallest count underruns, while the failing count stays 0 if all of them
    // pass. With 128 passing and 256 underrunning, the counters show 128 and 256, and the real
    // limit lies somewhere between.
    std::size_t largest = 0;
    std::size_t failing = 0;
    std::uint64_t failingUnderruns = 0;
    for (auto _ : state) {
        for (std::size_t count : kSearchedVoiceCounts) {
            const StreamingRun run = runStreaming(count, format, false, false, cache);
            if (run.underruns != 0) {
                failing = count;
                failingUnderruns = run.underruns;
                // Leaves only the search over counts, not the benchmark loop, which has to run to
                // its own end.
                break;
            }
            largest = count;
        }
    }
    state.counters["largest_voices"] = static_cast<double>(largest);
    state.counters["first_failing_voices"] = static_cast<double>(failing);
    state.counters["underruns_there"] = static_cast<double>(failingUnderruns);
    state.SetLabel(caseLabel(format, false, false, cache));
}

// Makes 3 x 3 x 2 x 2 x 5 = 180 cases. The order inside Args must match the state.range() indexes
// and the argument names at the registration.
void streamingCases(benchmark::internal::Benchmark* bench)
{
    for (int cache : { kWarm, kCold, kThrottled })
        for (int format = 0; format < kFormats; ++format)
            for (int looped : { 0, 1 })
                for (int increment : { 1, 2 })
                    for (int voices : { 16, 32, 64, 128, 256 })
                        bench->Args({ voices, format, looped, increment, cache });
}

// One iteration, since a single run already lasts up to the whole file length. Real time is
// reported because the loop spends much of its time asleep, which CPU time would not show.
BENCHMARK(BM_StreamingVoices)
    ->ArgNames({ "voices", "format", "looped", "increment", "cache" })
    ->Apply(streamingCases)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Throttled reads are not searched. The format comes first here, as the benchmark reads it from
// range(0).
void searchCases(benchmark::internal::Benchmark* bench)
{
    for (int cache : { kWarm, kCold })
        for (int format = 0; format < kFormats; ++format)
            bench->Args({ format, cache });
}

BENCHMARK(BM_LargestVoicesWithoutUnderrun)
    ->ArgNames({ "format", "cache" })
    ->Apply(searchCases)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

} // namespace streaming_voices

// ------------------------------------------------------------------------------------------------
// Cost of streamed-sample heads and of the region list: head creation with and
// without reading the rest of the stream (raw 24-bit stereo and FLAC), a head lookup
// hit and miss, a walk of a 512-region list, and the publish latency of adding a
// region with no reader and while another thread walks the list without pause.
namespace heads_and_regions {

namespace {

using namespace Felu::Test;
using Vor::SamplePreloader;

constexpr unsigned kRate = 48000;
constexpr std::size_t kSeconds = 10;
constexpr std::size_t kFrames = kRate * kSeconds;
constexpr std::size_t kListRegions = 512;

// The folder must be declared before the file system, which is built from its path. The records
// hold paths relative to that folder.
struct Samples {
    TempDir dir;
    PhysicalFileSystem fileSystem { dir.path() };
    Vor::SampleMetaData raw { nullptr };
    Vor::SampleMetaData flac { nullptr };

    Samples()
    {
        // Both files hold the same samples, so differences between the raw and FLAC timings do not
        // come from the material.
        const auto pcm = testPcm(kFrames, 2, 24);
        std::string stored;
        // Keeps the low 24 bits, the three bytes stored: -1 becomes 0xFFFFFF.
        for (const auto value : pcm)
            appendLe(stored, static_cast<std::uint32_t>(value) & 0xFFFFFFu, 3);
        dir.write("samples/raw.mvcr", stored);
        dir.write("samples/flac.mvcr", encodeFlac(pcm, 2, 24, kRate));
        describe(raw, "samples/raw.mvcr", Vor::SampleMetaData::kFormatPcm);
        describe(flac, "samples/flac.mvcr", Vor::SampleMetaData::kFormatFlac);
    }

    static void describe(Vor::SampleMetaData& record, const char* path, std::uint32_t format)
    {
        record.format = format;
        record.bitsPerSample = 24;
        record.numChannels = 2;
        record.numFrames = static_cast<std::int32_t>(kFrames);
        record.dataPath = path;
    }
};

// Built on the first call. The benchmarks call it before their timed loops, so writing and
// encoding the files is not measured.
Samples& samples()
{
    static Samples shared;
    return shared;
}

// Constructs the head directly instead of asking the shared preloader, so an existing head cannot
// stand in for the work. The key is made once outside the loop, but opening the file is part of
// each timing.
void makeHead(benchmark::State& state, Vor::SampleMetaData& record, SamplePreloader::PreloadedData::ReadThrough mode)
{
    auto& fileSystem = samples().fileSystem;
    const auto key = SamplePreloader::makeKey(&record, 0);
    for (auto _ : state) {
        Vor::SampleFile file(&record);
        if (!file.openStream(&fileSystem)) {
            // Ends the case with an error instead of reporting a time for a head that was not
            // read.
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

// The start frame decides the outcome: a head is requested for frame 0 only, so a search for frame
// 0 meets it and one for frame 1 does not.
void find(benchmark::State& state, std::uint64_t startFrame)
{
    auto& record = samples().raw;
    Vor::SampleFile file(&record);
    file.openStream(&samples().fileSystem);
    auto& preloader = SamplePreloader::instance();
    // Held until the loop is over, so the head stays alive during the lookups.
    const auto head = preloader.getPreloadedData(file, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(preloader.find(&record, startFrame));
    state.SetItemsProcessed(state.iterations());
}

void BM_FindHit(benchmark::State& state) { find(state, 0); }
void BM_FindMiss(benchmark::State& state) { find(state, 1); }

// Writes the list as JSON text. The "l" value cycles through 0 to 127, so 512 regions use each
// value four times; the other values are the same in all entries.
std::string listState(std::size_t regions)
{
    std::string text = R"({"r":[)";
    for (std::size_t i = 0; i < regions; ++i)
        text += std::string(i == 0 ? "" : ",") + R"({"l":)" + std::to_string(i % 128) + R"(,"L":127,"v":1,"V":127})";
    return text + "]}";
}

// The scope is entered before the list is fetched and lasts until the return, so the whole walk
// lies inside it. Returning the count gives the caller a result to keep, which stops the loop from
// being optimised away.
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
    // Counts regions, not walks, so the time per item is the cost of one region.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kListRegions));
}

void BM_AddRegionWithoutReaders(benchmark::State& state)
{
    Vor::MultiSample multi(nullptr);
    multi.setState(listState(kListRegions));
    // A default region, built once so that its construction is not timed.
    const Vor::Region region;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        multi.addRegion(region, 0, true);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        // Index 512 is the place just past the original list, where the new region went. Removing
        // it outside the timed span makes each iteration start from 512 regions again.
        multi.removeRegion(kListRegions);
    }
}

void BM_AddRegionWhileWalking(benchmark::State& state)
{
    Vor::MultiSample multi(nullptr);
    multi.setState(listState(kListRegions));
    std::atomic<bool> done { false };
    // Walks back to back until told to stop, so the additions below mostly meet a walk in
    // progress. The lambda captures by reference, so the thread must be joined before the
    // multisample and the flag are destroyed.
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
    // Must come before the join, which would otherwise wait forever for the walking loop.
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
// Manual time makes the benchmark use the durations set in the loop, which cover the addition
// without the removal.
BENCHMARK(BM_AddRegionWithoutReaders)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRegionWhileWalking)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace heads_and_regions
