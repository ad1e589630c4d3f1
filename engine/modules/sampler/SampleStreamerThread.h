#pragma once
// The one process-wide worker that opens, reads and closes streamed samples. Audio
// threads of any instance post commands without locks; the instrument wakes the
// worker after each span. Created and destroyed on the UI thread (a singleton).

#include "engine/modules/sampler/StreamerWake.h"
#include "framework/threading/LockFreeQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <tuple>

namespace Vor {

class SampleStreamer;

class SampleStreamerThread {
public:
    enum class StreamerCommand : std::uint32_t { Seek = 0, Read = 1, Open = 2 };
    using Entry = std::tuple<SampleStreamer*, std::size_t, StreamerCommand>;

    static constexpr std::uint32_t kRingEntries = 1024;

    SampleStreamerThread();
    ~SampleStreamerThread();
    SampleStreamerThread(const SampleStreamerThread&) = delete;
    SampleStreamerThread& operator=(const SampleStreamerThread&) = delete;

    // The singleton, created on first use (UI thread).
    static SampleStreamerThread& instance();
    // The live worker or null; safe to read from the audio thread.
    static SampleStreamerThread* live() { return liveInstance.load(std::memory_order_acquire); }
    // Wakes the live worker when anything was posted since the last wake (audio thread).
    static void wakeLiveIfPending();

    // Any thread; never waits. False when the ring is full (nothing queued).
    bool post(SampleStreamer* streamer, std::size_t value, StreamerCommand command);
    // Wakes the worker when commands were posted since the last wake.
    void wakeIfPending();
    // Wakes the worker unconditionally.
    void wake() { signal.post(); }
    // Asks the worker to end after the queued entries; does not join.
    void requestQuit();

    std::uint32_t getMaxEntries() const { return ring.getMaxEntries(); }
    std::uint64_t getNumWakes() const { return wakes.load(std::memory_order_relaxed); }

private:
    void run();
    void carryOut(const Entry& entry);

    Vudarar::LockFreeQueue<Entry> ring { kRingEntries };
    std::atomic<bool> pendingCommands { false };
    std::atomic<bool> quit { false };
    std::atomic<std::uint64_t> wakes { 0 };
    StreamerWake signal;
    std::thread thread;

    static std::atomic<SampleStreamerThread*> liveInstance;
};

} // namespace Vor
