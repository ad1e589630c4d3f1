/*
 * Replaces file reading with samples computed from the read position, so a test can work out the
 * expected value of any frame. Seeks and reads share that position, and opening or closing the
 * stream leaves it where it was. The counters are atomic so that a test can watch them while
 * another thread makes the calls.
 */
#pragma once
// A data source for streaming tests: frames hold their index (right channel: the
// negative), opens and reads are counted with the thread that made them (every file
// call made in the audio role apart), and reads can be held back to play a slow disk.

#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "tests/support/AudioThreadRole.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace Felu::Test {

class RampDataSource : public Vor::SampleDataSource {
public:
    RampDataSource(std::uint32_t channels, std::int32_t frames) : record(nullptr)
    {
        record.numChannels = channels;
        record.numFrames = frames;
        // The whole sample is the default play range; a test may narrow it afterwards.
        endFrame = static_cast<std::uint64_t>(frames);
    }

    bool open(const VorExpansion*, const std::string&) override { return true; }
    bool open(const VorExpansion*, Vor::SampleMetaData*) override { return true; }
    using Vor::SampleDataSource::open;
    bool openStream() override
    {
        noteAudioThread();
        opens.fetch_add(1);
        lastThread = std::this_thread::get_id();
        streamOpen = true;
        return true;
    }
    void seek(std::uint64_t frame) override
    {
        noteAudioThread();
        position = frame;
    }
    void seekRelative(std::int64_t frames) override
    {
        noteAudioThread();
        // A negative step works through unsigned wrap-around: from 10, a step of -3 adds 2^64 - 3
        // and lands on 7.
        position += static_cast<std::uint64_t>(frames);
    }
    void close() override
    {
        noteAudioThread();
        closes.fetch_add(1);
        streamOpen = false;
    }
    // Hands out the source's own record, which stays owned by this object.
    Vor::SampleMetaData* getMetaData() const override { return const_cast<Vor::SampleMetaData*>(&record); }
    std::uint64_t readFrames(float* buffer, std::uint32_t frames) override
    {
        // The wait comes before the counting, so a held read does not show in `reads` yet. Clear
        // `hold` before joining a thread that may be waiting here.
        while (hold.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        noteAudioThread();
        reads.fetch_add(1);
        lastThread = std::this_thread::get_id();
        const std::uint32_t channels = record.numChannels;
        const auto total = static_cast<std::uint64_t>(record.numFrames);
        std::uint64_t got = 0;
        // Stops at the end of the sample: with 100 frames, position 98 and 8 frames asked, it
        // writes frames 98 and 99, returns 2 and leaves the rest of the buffer untouched.
        for (; got < frames && position + got < total; ++got)
            for (std::uint32_t c = 0; c < channels; ++c) {
                const auto value = static_cast<float>(position + got);
                buffer[got * channels + c] = c == 0 ? value : -value;
            }
        position += got;
        return got;
    }

    void noteAudioThread()
    {
        if (AudioThreadRole::active())
            audioThreadCalls.fetch_add(1);
    }

    Vor::SampleMetaData record;
    std::atomic<int> opens { 0 };
    std::atomic<int> closes { 0 };
    std::atomic<int> reads { 0 };
    std::atomic<bool> hold { false };
    std::atomic<int> audioThreadCalls { 0 };
    // Not atomic, like streamOpen: read it only after synchronising with the thread that wrote it.
    std::thread::id lastThread;
    bool streamOpen = false;
};

} // namespace Felu::Test
