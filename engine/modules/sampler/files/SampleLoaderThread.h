#pragma once
// The process-wide worker that decodes samples requested for background loading,
// newest request first. Jobs are posted from the UI side (never the audio thread);
// the worker alone drains the queue and touches the pending list.

#include "framework/threading/LockFreeQueue.h"
#include "engine/modules/sampler/streaming/WakeSignal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class FileSystem;

namespace Vor {

class InMemorySampleData;

class SampleLoaderThread {
public:
    enum Command : std::uint32_t { Load = 0, Cancel = 1, Quit = 2 };

    // One job or command. A job owns its file system, so a rescan or a closing
    // engine cannot free it under a decode.
    struct QueueData {
        std::shared_ptr<InMemorySampleData> data;
        std::uint32_t command = Load;
        std::uint64_t owner = 0;
        std::shared_ptr<FileSystem> fileSystem;
        bool planar = false;
    };

    // Taken by `start` for a capacity that holds no entry.
    static constexpr std::uint32_t kDefaultCapacity = 1024;
    static constexpr std::uint32_t kMinCapacity = 2;
    // How long a poster sleeps before looking at a full queue again.
    static constexpr int kFullQueueWaitMs = 1;

    SampleLoaderThread();
    ~SampleLoaderThread();
    SampleLoaderThread(const SampleLoaderThread&) = delete;
    SampleLoaderThread& operator=(const SampleLoaderThread&) = delete;

    // The singleton, created on first use.
    static SampleLoaderThread& instance();

    // Creates the queue (the first call's capacity holds) and starts the worker.
    void start(std::uint32_t capacity);
    // Without a queue these do nothing; a full queue makes the poster wait.
    void postLoad(std::shared_ptr<InMemorySampleData> data, std::shared_ptr<FileSystem> fileSystem, bool planar,
                  std::uint64_t owner);
    void cancelJobs(std::uint64_t owner);
    void postQuit();

    // Slots of the queue (it holds one entry fewer); 0 before `start`.
    std::uint32_t getQueueCapacity() const { return queue != nullptr ? queue->getCapacity() : 0; }
    std::uint32_t getMaxQueuedEntries() const { return queue != nullptr ? queue->getMaxEntries() : 0; }
    bool isRunning() const { return thread.joinable(); }
    // Times a poster found the queue full.
    std::uint64_t getFullQueueWaits() const { return queue != nullptr ? queue->getRefusedCount() : 0; }

    // Called by the worker before each decode; set before any job is posted (tests hold the worker with it).
    void setBeforeDecode(std::function<void(InMemorySampleData&)> hook) { beforeDecode = std::move(hook); }

private:
    void post(QueueData job);
    void run();
    // Moves queued jobs into `pending`; true when a Quit was among them.
    bool drain();

    std::vector<QueueData> pending;
    std::unique_ptr<Vudarar::LockFreeQueue<QueueData>> queue;
    WakeSignal wake;
    std::function<void(InMemorySampleData&)> beforeDecode;
    std::thread thread;
};

} // namespace Vor
