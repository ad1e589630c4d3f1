/*
 * Stress-tests streamed playback when several reader threads fill the rings of eight streams at
 * once. Each source is a ramp whose value is its frame number, so a lost, repeated or swapped
 * piece shows up as a wrong value. One thread plays all streams in turn: it waits for data,
 * compares it, consumes it and wakes the readers. Two suites run the same function under different
 * names.
 */
#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "tests/engine/modules/sampler/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using Felu::Test::RampDataSource;
using Vor::SampleStreamer;
using Vor::SampleStreamerThread;

namespace {

constexpr int kStreamerReadersStreams = 8;
constexpr int kStreamerReadersRounds = 300;
// A ring of 2^15 samples is small, so refills come often. The largest block, 2111 stereo frames or
// 4222 samples, still fits in half of it.
constexpr std::uint32_t kStreamerReadersBits = 15;
constexpr unsigned kStreamerReadersSeed = 9031;

struct ReadersStream {
    std::unique_ptr<SampleStreamer> streamer;
    std::uint64_t nextFrame = 0; // the ramp value the next played frame must hold
    bool looped = false;
    std::uint64_t loopStart = 0;
    std::uint64_t loopEnd = 0;
};

// Several readers share the pieces of many streams while an audio-role thread plays
// them offline at random block sizes: every frame must arrive in order, whichever
// reader delivered it, and nothing may be read after its streamer is gone.
void playThroughSeveralReaders()
{
    std::printf("seed %u\n", kStreamerReadersSeed);
    std::mt19937 random(kStreamerReadersSeed);
    // Declared before the streams, so it outlives them on any way out of the function.
    SampleStreamerThread worker(SampleStreamerThread::kMaxReaders);
    std::vector<ReadersStream> streams(kStreamerReadersStreams);
    for (int s = 0; s < kStreamerReadersStreams; ++s) {
        const std::uint32_t channels = 1 + static_cast<std::uint32_t>(s % 2);
        auto source = std::make_unique<RampDataSource>(channels, 200000 + 7919 * s);
        ReadersStream& stream = streams[static_cast<std::size_t>(s)];
        if (s % 3 == 2) {
            stream.looped = true;
            stream.loopStart = 1000;
            stream.loopEnd = 41000 + 113 * static_cast<std::uint64_t>(s);
            // Set before the source moves into its streamer, which starts reading with these
            // bounds.
            source->loopStart = static_cast<std::int64_t>(stream.loopStart);
            source->loopEnd = static_cast<std::int64_t>(stream.loopEnd);
        }
        stream.streamer = std::make_unique<SampleStreamer>(kStreamerReadersBits, std::move(source), &worker);
        stream.streamer->start(0, nullptr, 0, false);
    }
    worker.wakeIfPending();

    const unsigned audioSeed = random();
    int mismatches = 0;
    std::thread audio([&] {
        std::mt19937 r(audioSeed);
        // 300 blocks average about 326,000 frames, more than the longest unlooped source with
        // 255,433, so streams are also played up to their end.
        for (int round = 0; round < kStreamerReadersRounds; ++round) {
            for (ReadersStream& stream : streams) {
                SampleStreamer& streamer = *stream.streamer;
                const std::uint64_t channels = streamer.getNumChannels();
                const std::uint64_t frames = 64 + r() % 2048;
                const std::uint64_t have = streamer.waitForData(frames * channels, true);
                // The wait answers in samples over all channels. Near the end it can bring less
                // than asked, and only that much is played.
                const std::uint64_t played = std::min(frames, have / channels);
                const float* ring = streamer.getBuffer();
                for (std::uint64_t f = 0; f < played; ++f) {
                    // The mask wraps the index at the ring's end; only channel 0 is compared.
                    const float value = ring[(streamer.getReadPos() + f * channels) & streamer.getMask()];
                    if (value != static_cast<float>(stream.nextFrame))
                        ++mismatches;
                    ++stream.nextFrame;
                    // loopEnd itself is played, so the jump comes one frame after it.
                    if (stream.looped && stream.nextFrame > stream.loopEnd)
                        stream.nextFrame = stream.loopStart;
                }
                streamer.consume(played * channels);
            }
            // One wake per round covers the reads queued for all eight streams.
            worker.wakeIfPending();
        }
    });
    audio.join();
    // A plain int is enough, since it is read only after the join.
    EXPECT_EQ(mismatches, 0);
    for (ReadersStream& stream : streams)
        EXPECT_EQ(stream.streamer->getUnderruns(), 0u);
    // Destroyed with reads still queued: each streamer waits for its own entries.
    streams.clear();
}

} // namespace

TEST(SampleStreamerReadersConcurrency, EveryFrameArrivesInOrderWhicheverReaderDeliversIt)
{
    playThroughSeveralReaders();
}

TEST(SampleStreamerReadersSanitized, EveryFrameArrivesInOrderWhicheverReaderDeliversIt)
{
    playThroughSeveralReaders();
}
