#pragma once
// A ring of interleaved sample frames that the streaming thread fills from a data
// source while the audio thread plays from it. Constructed and destroyed on the UI
// thread; start, waitForData and consume on the audio thread; perform and complete on
// the streaming readers.

#include "engine/modules/sampler/streaming/SampleStreamerThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vor {

class SampleDataSource;

class SampleStreamer {
public:
    static constexpr std::uint32_t kMinBits = 15;
    static constexpr std::uint32_t kMaxBits = 24;
    static constexpr std::uint32_t kDefaultBits = 18;
    // Offline renders wait for late data in naps of this length, this long at most.
    static constexpr int kOfflineNapMs = 1;
    static constexpr int kOfflineWaitLimitMs = 5000;
    // A stream not played yet counts as asking this many frames a block.
    static constexpr std::uint64_t kUnplayedBlockFrames = 512;

    SampleStreamer(std::uint32_t bits, std::unique_ptr<SampleDataSource> source,
                   SampleStreamerThread* worker = nullptr);
    virtual ~SampleStreamer();
    SampleStreamer(const SampleStreamer&) = delete;
    SampleStreamer& operator=(const SampleStreamer&) = delete;

    // Starts a stream at `startFrame` (the frame after the head, backward in reverse).
    // At most half the ring is taken from `head`; reverse heads are in file order
    // and copied backward. The worker opens the source and reads the rest.
    void start(std::uint64_t startFrame, const float* head, std::uint64_t headFrames, bool reverse);
    // Real time: never waits (a short block counts an underrun). Offline: waits while
    // reads are pending, up to kOfflineWaitLimitMs. Answers the samples available.
    std::uint64_t waitForData(std::uint64_t samples, bool offline);
    // Marks `samples` played; false once an unlooped stream has ended.
    bool consume(std::uint64_t samples);
    // Streaming thread: the entry's work, or for a read `value` frames of it, which may
    // be fewer than it asked for; the entry stays counted until `complete`.
    void perform(std::size_t value, SampleStreamerThread::StreamerCommand command);
    // Streaming thread: the entry is done (a read: all its frames are in the ring).
    // The streamer may be destroyed as soon as its last entry completes.
    void complete(SampleStreamerThread::StreamerCommand command);
    std::uint64_t readFrames(std::uint64_t frames);
    std::uint64_t clampRead(std::uint64_t frames);
    void requestRead(std::uint64_t frames);

    // True while no more data will come (nothing queued, nothing left to ask for).
    bool isExhausted() const;
    // UI thread: waits until every queued entry ran, waking the worker.
    void waitUntilIdle();

    // Streaming thread, while an entry of this streamer is queued: blocks the stream can
    // still play from its ring at the pace it was last asked for, so how urgently it
    // needs its next read.
    double getBlocksLeft() const;
    // The same: whole frames in the ring.
    std::uint64_t getAvailableFrames() const { return getAvailable() / channels; }

    std::uint64_t getPosition() const { return framePosition; }
    std::uint64_t getAvailable() const { return available.load(std::memory_order_acquire); }
    std::uint64_t getPendingReads() const { return pendingReads.load(std::memory_order_acquire); }
    std::uint32_t getQueuedEntries() const { return queued.load(std::memory_order_acquire); }
    std::uint64_t getUnderruns() const { return underruns; }
    std::uint64_t getRemainingToRead() const { return remainingToRead; }
    std::uint64_t getTotalToPlay() const { return totalToPlay; }
    std::uint64_t getReadPos() const { return readPos; }
    std::uint64_t getBufferSize() const { return bufferSize; }
    std::uint64_t getMask() const { return mask; }
    std::uint64_t getHalfFrames() const { return halfFrames; }
    std::uint32_t getNumChannels() const { return channels; }
    const float* getBuffer() const { return buffer.data(); }
    SampleDataSource& getDataSource() { return *dataSource; }

private:
    bool post(std::size_t value, SampleStreamerThread::StreamerCommand command);
    bool isLooped() const;
    // Asks for the next half buffer once half was consumed and no read is on its way.
    void requestIfDue();

    std::unique_ptr<SampleDataSource> dataSource;
    std::vector<float> buffer;
    std::uint64_t bufferSize;
    std::uint64_t mask;
    std::uint64_t writePos = 0;
    std::uint64_t readPos = 0;
    std::atomic<std::uint64_t> available { 0 };
    std::uint32_t channels = 1;
    std::uint64_t capacityFrames = 0;
    std::uint64_t halfSize = 0;
    std::uint64_t halfFrames = 0;
    std::atomic<std::uint64_t> pendingReads { 0 };
    // Entries of this streamer queued on the worker and not yet carried out.
    std::atomic<std::uint32_t> queued { 0 };
    std::uint64_t totalToPlay = 0;
    std::uint64_t remainingToRead = 0;
    std::uint64_t consumedSinceRequest = 0;
    std::uint64_t underruns = 0;
    // Samples the last block asked for, 0 before the first; read by the streaming thread.
    std::atomic<std::uint64_t> blockNeed { 0 };
    SampleStreamerThread* streamingThread;
    std::uint64_t framePosition = 0;
    // The note's file position, and whether its open is queued: no read is asked for before
    // the open, so a full worker ring at the start never lets a read use the previous stream.
    std::uint64_t openFrame = 0;
    bool openQueued = false;
};

} // namespace Vor
