#pragma once
// A data source for streaming tests: frames hold their index (right channel: the
// negative), opens and reads are counted with the thread that made them, and reads
// can be held back to play a slow disk.

#include "engine/modules/sampler/SampleDataSource.h"
#include "engine/modules/sampler/SampleMetaData.h"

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
        endFrame = static_cast<std::uint64_t>(frames);
    }

    bool open(const VorExpansion*, const std::string&) override { return true; }
    bool open(const VorExpansion*, Vor::SampleMetaData*) override { return true; }
    using Vor::SampleDataSource::open;
    bool openStream() override
    {
        opens.fetch_add(1);
        lastThread = std::this_thread::get_id();
        streamOpen = true;
        return true;
    }
    void seek(std::uint64_t frame) override { position = frame; }
    // A negative step wraps as unsigned and still lands right: from 100, a step of -30 gives 70.
    void seekRelative(std::int64_t frames) override { position += static_cast<std::uint64_t>(frames); }
    void close() override
    {
        closes.fetch_add(1);
        streamOpen = false;
    }
    Vor::SampleMetaData* getMetaData() const override { return const_cast<Vor::SampleMetaData*>(&record); }
    std::uint64_t readFrames(float* buffer, std::uint32_t frames) override
    {
        // A held read waits here before it is counted, so it blocks its thread until the test
        // clears "hold".
        while (hold.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        reads.fetch_add(1);
        lastThread = std::this_thread::get_id();
        const std::uint32_t channels = record.numChannels;
        const auto total = static_cast<std::uint64_t>(record.numFrames);
        std::uint64_t got = 0;
        // Short reads happen at the end: with 10 frames and position 8, a request for 4 returns 2,
        // and the next returns 0.
        for (; got < frames && position + got < total; ++got)
            for (std::uint32_t c = 0; c < channels; ++c) {
                // A float holds whole numbers exactly up to 2^24, so indexes compare exactly up to
                // there.
                const auto value = static_cast<float>(position + got);
                buffer[got * channels + c] = c == 0 ? value : -value;
            }
        position += got;
        return got;
    }

    Vor::SampleMetaData record;
    std::atomic<int> opens { 0 };
    std::atomic<int> closes { 0 };
    std::atomic<int> reads { 0 };
    std::atomic<bool> hold { false };
    // Not atomic, so read it when no other thread is opening or reading.
    std::thread::id lastThread;
    bool streamOpen = false;
};

} // namespace Felu::Test
