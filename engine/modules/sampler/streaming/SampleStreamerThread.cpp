/*
 * Carries out the streamers' commands on a few reader threads. Posted entries pass through the
 * lock-free ring into `jobs`, which is guarded by `jobsMutex`. A reader picks a job under the
 * lock, performs it with the lock released, then locks again to shorten or remove it. Just one job
 * per streamer can be busy at a time, which keeps its commands in order and gives its sample ring
 * a single writer.
 */
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"

#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "framework/threading/Executionner.h"

#include <algorithm>

namespace Vor {

std::atomic<SampleStreamerThread*> SampleStreamerThread::liveInstance { nullptr };

// Eight cores give 4 readers and two give 1; a core count of 0, which the standard library reports
// when it cannot tell, also gives 1.
std::uint32_t SampleStreamerThread::readersForCores(std::uint32_t cores)
{
    return std::clamp<std::uint32_t>(cores / 2, kMinReaders, kMaxReaders);
}

SampleStreamerThread::SampleStreamerThread(std::uint32_t readerCount)
{
    if (readerCount == 0)
        readerCount = readersForCores(std::thread::hardware_concurrency());
    readerCount = std::clamp(readerCount, kMinReaders, kMaxReaders);
    jobs.reserve(kRingEntries);
    readers.reserve(readerCount);
    // Started in the body, when all members the readers use are already built.
    for (std::uint32_t r = 0; r < readerCount; ++r)
        readers.emplace_back([this] { run(); });
    liveInstance.store(this, std::memory_order_release);
}

SampleStreamerThread::~SampleStreamerThread()
{
    // Cleared first, so that wakeLiveIfPending stops finding this worker before its readers end.
    // They leave only once the job list is empty, and the joins wait for that.
    liveInstance.store(nullptr, std::memory_order_release);
    requestQuit();
    for (std::thread& reader : readers)
        if (reader.joinable())
            reader.join();
}

SampleStreamerThread& SampleStreamerThread::instance()
{
    return *Vudarar::Executionner<SampleStreamerThread>::getInstance();
}

void SampleStreamerThread::wakeLiveIfPending()
{
    if (SampleStreamerThread* worker = live())
        worker->wakeIfPending();
}

bool SampleStreamerThread::post(SampleStreamer* streamer, std::size_t value, StreamerCommand command)
{
    if (!ring.push(Entry { streamer, value, command }))
        return false;
    // Set after the push, so whoever sees the flag and wakes a reader does so for an entry already
    // in the ring.
    pendingCommands.store(true, std::memory_order_release);
    return true;
}

void SampleStreamerThread::wakeIfPending()
{
    // Testing and clearing in one step turns many posts into one wake. One is enough, as the woken
    // reader works until nothing can be picked and wakes others when more is ready.
    if (pendingCommands.exchange(false, std::memory_order_acq_rel)) {
        wakes.fetch_add(1, std::memory_order_relaxed);
        signal.post();
    }
}

void SampleStreamerThread::setHeld(bool hold)
{
    held.store(hold, std::memory_order_release);
    // Entries that arrived during the hold may already sit in `jobs` with the readers asleep
    // again, so releasing has to signal.
    if (!hold)
        signal.post();
}

void SampleStreamerThread::requestQuit()
{
    quit.store(true, std::memory_order_release);
    signal.post();
}

void SampleStreamerThread::takeEntries()
{
    Entry entry;
    while (ring.pop(entry)) {
        Job job;
        job.streamer = std::get<0>(entry);
        if (job.streamer == nullptr)
            continue;
        job.value = std::get<1>(entry);
        job.command = std::get<2>(entry);
        // A streamer's entries are carried out in the order they were posted.
        job.waiting = std::any_of(jobs.begin(), jobs.end(),
                                  [&job](const Job& listed) { return listed.streamer == job.streamer; });
        jobs.push_back(job);
    }
}

// Only chooses; serveOne marks the job busy under the same lock. An index equal to `jobs.size()`
// means nothing is ready.
std::size_t SampleStreamerThread::pickJob() const
{
    // Opens and seeks first: each is what a stream waits for before it can be read.
    std::size_t best = jobs.size();
    double bestBlocks = 0.0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        if (job.busy || job.waiting)
            continue;
        if (job.command != StreamerCommand::Read)
            return i;
        // Among reads, the stream with the fewest blocks left in its ring goes first;
        // ties go to the one posted first.
        const double blocks = job.streamer->getBlocksLeft();
        if (best == jobs.size() || blocks < bestBlocks) {
            best = i;
            bestBlocks = blocks;
        }
    }
    return best;
}

// The streamer alone identifies the job, since its later ones stay `waiting` until the busy one is
// erased.
std::size_t SampleStreamerThread::findBusyJob(const SampleStreamer* streamer) const
{
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].busy && jobs[i].streamer == streamer)
            return i;
    return jobs.size();
}

bool SampleStreamerThread::serveOne()
{
    Job job;
    std::uint64_t piece = 0;
    {
        std::lock_guard<std::mutex> guard(jobsMutex);
        takeEntries();
        if (held.load(std::memory_order_acquire))
            return false;
        const std::size_t index = pickJob();
        if (index == jobs.size())
            return false;
        jobs[index].busy = true;
        // Copied because other readers may grow or shrink the list once the lock is released.
        job = jobs[index];
        // For a read of 57344 frames on a ring holding 8192, with nothing played meanwhile, the
        // pieces are 8192, 16384 and 32768: each matches what the ring holds by then.
        if (job.command == StreamerCommand::Read)
            piece = std::min(job.value, std::max(kReadPieceFrames, job.streamer->getAvailableFrames()));
        // More work ready than this reader can do now: wake one that sleeps.
        if (idleReaders.load(std::memory_order_acquire) != 0 && pickJob() != jobs.size())
            signal.post();
    }

    const std::uint64_t done = job.command == StreamerCommand::Read ? piece : job.value;
    job.streamer->perform(done, job.command);

    bool finished = false;
    {
        std::lock_guard<std::mutex> guard(jobsMutex);
        // Looked up afresh, as the index may have shifted while the lock was released.
        const std::size_t index = findBusyJob(job.streamer);
        Job& listed = jobs[index];
        finished = listed.command != StreamerCommand::Read || listed.value <= done;
        if (finished) {
            jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
            const auto next = std::find_if(jobs.begin(), jobs.end(),
                                           [&job](const Job& other) { return other.streamer == job.streamer; });
            if (next != jobs.end())
                next->waiting = false;
        } else {
            // The rest keeps its place in the list but competes again, so a stream closer to
            // running dry can go before its next piece.
            listed.value -= done;
            listed.busy = false;
        }
    }
    // Last: once its entries are all done the streamer may be destroyed at once.
    if (finished)
        job.streamer->complete(job.command);
    return true;
}

bool SampleStreamerThread::isDrained()
{
    std::lock_guard<std::mutex> guard(jobsMutex);
    // Entries still in the ring count as work too, so they are taken in before the list is judged
    // empty.
    takeEntries();
    return jobs.empty();
}

void SampleStreamerThread::run()
{
    for (;;) {
        // Counted as idle before sleeping, which lets serveOne see that there is a reader to wake
        // for extra work.
        idleReaders.fetch_add(1, std::memory_order_acq_rel);
        signal.wait();
        idleReaders.fetch_sub(1, std::memory_order_acq_rel);
        while (serveOne()) {
        }
        if (quit.load(std::memory_order_acquire) && isDrained()) {
            signal.post(); // the next reader leaves too
            return;
        }
    }
}

} // namespace Vor
