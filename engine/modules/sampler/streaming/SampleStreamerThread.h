#pragma once
// The process-wide readers that open, read and close streamed samples. Audio threads
// of any instance post commands without locks; the instrument wakes the readers after
// each span. Reads are carried out in pieces, the stream that runs dry first served
// first, by a few reader threads. Created and destroyed on the UI thread (a singleton).

#include "engine/modules/sampler/streaming/StreamerWake.h"
#include "framework/threading/LockFreeQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace Vor {

class SampleStreamer;

class SampleStreamerThread {
public:
    enum class StreamerCommand : std::uint32_t { Seek = 0, Read = 1, Open = 2 };
    using Entry = std::tuple<SampleStreamer*, std::size_t, StreamerCommand>;

    static constexpr std::uint32_t kRingEntries = 1024;
    // A read is carried out in pieces, so that one long read never keeps a stream that is
    // about to run dry waiting: a piece is no larger than what its stream holds already
    // (a stream with little left gets a short read soon, one with plenty a long read that
    // the disk serves well), and never smaller than this many frames.
    static constexpr std::uint64_t kReadPieceFrames = 8192;
    // Reader threads: one per spare core, within these bounds.
    static constexpr std::uint32_t kMinReaders = 1;
    static constexpr std::uint32_t kMaxReaders = 4;

    // `readers` 0 picks the count from the machine's cores.
    explicit SampleStreamerThread(std::uint32_t readers = 0);
    ~SampleStreamerThread();
    SampleStreamerThread(const SampleStreamerThread&) = delete;
    SampleStreamerThread& operator=(const SampleStreamerThread&) = delete;

    // The singleton, created on first use (UI thread).
    static SampleStreamerThread& instance();
    // The live worker or null; safe to read from the audio thread.
    static SampleStreamerThread* live() { return liveInstance.load(std::memory_order_acquire); }
    // Wakes the live worker when anything was posted since the last wake (audio thread).
    static void wakeLiveIfPending();
    // The reader count for a machine of `cores` cores.
    static std::uint32_t readersForCores(std::uint32_t cores);

    // Any thread; never waits. False when the ring is full (nothing queued).
    bool post(SampleStreamer* streamer, std::size_t value, StreamerCommand command);
    // Wakes a reader when commands were posted since the last wake.
    void wakeIfPending();
    // Wakes a reader unconditionally.
    void wake() { signal.post(); }
    // Asks the readers to end after the queued entries; does not join.
    void requestQuit();

    std::uint32_t getMaxEntries() const { return ring.getMaxEntries(); }
    std::uint64_t getNumWakes() const { return wakes.load(std::memory_order_relaxed); }
    std::uint32_t getNumReaders() const { return static_cast<std::uint32_t>(readers.size()); }
    // Readers waiting for a wake; all of them once every wake was served (any thread).
    std::uint32_t getIdleReaders() const { return idleReaders.load(std::memory_order_acquire); }
    // While held the readers carry out nothing: posted entries stay queued, as behind a disk
    // that does not answer (tests that need a stream to run dry). Releasing wakes a reader.
    // Any thread.
    void setHeld(bool hold);

private:
    // A command taken from the ring and not finished yet; a read's `value` counts the
    // frames still to read. A job waits while an earlier one of its streamer is listed.
    struct Job {
        SampleStreamer* streamer = nullptr;
        std::uint64_t value = 0;
        StreamerCommand command = StreamerCommand::Seek;
        bool busy = false;
        bool waiting = false;
    };

    void run();
    // Moves the ring's entries into the job list (jobsMutex held).
    void takeEntries();
    // The next job to work on, marked busy, or jobs.size() (jobsMutex held).
    std::size_t pickJob() const;
    std::size_t findBusyJob(const SampleStreamer* streamer) const;
    // Carries out one job or one piece of a read; false when nothing could be picked.
    bool serveOne();
    bool isDrained();

    Vudarar::LockFreeQueue<Entry> ring { kRingEntries };
    std::atomic<bool> pendingCommands { false };
    std::atomic<bool> quit { false };
    std::atomic<bool> held { false };
    std::atomic<std::uint64_t> wakes { 0 };
    std::atomic<std::uint32_t> idleReaders { 0 };
    StreamerWake signal;
    std::mutex jobsMutex;
    std::vector<Job> jobs;
    std::vector<std::thread> readers;

    static std::atomic<SampleStreamerThread*> liveInstance;
};

} // namespace Vor
