/*
 * Runs one worker thread that sleeps on a signal and empties a ring of streamer commands at each
 * wake. Posting only queues an entry and sets a flag; a separate wake call turns any number of
 * posts into one signal.
 */
#include "engine/modules/sampler/SampleStreamerThread.h"

#include "engine/modules/sampler/SampleStreamer.h"
#include "framework/threading/Executionner.h"

namespace Vor {

std::atomic<SampleStreamerThread*> SampleStreamerThread::liveInstance { nullptr };

SampleStreamerThread::SampleStreamerThread()
{
    thread = std::thread([this] { run(); });
    liveInstance.store(this, std::memory_order_release);
}

SampleStreamerThread::~SampleStreamerThread()
{
    // Cleared before the join, so live() stops handing out a worker that is about to end.
    liveInstance.store(nullptr, std::memory_order_release);
    requestQuit();
    if (thread.joinable())
        thread.join();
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
    // Set after the push, so whoever sees the flag wakes the worker to an entry already in the
    // ring.
    pendingCommands.store(true, std::memory_order_release);
    return true;
}

void SampleStreamerThread::wakeIfPending()
{
    if (pendingCommands.exchange(false, std::memory_order_acq_rel)) {
        wakes.fetch_add(1, std::memory_order_relaxed);
        signal.post();
    }
}

void SampleStreamerThread::requestQuit()
{
    quit.store(true, std::memory_order_release);
    signal.post();
}

void SampleStreamerThread::carryOut(const Entry& entry)
{
    SampleStreamer* streamer = std::get<0>(entry);
    if (streamer == nullptr)
        return;
    streamer->carryOut(std::get<1>(entry), std::get<2>(entry));
}

void SampleStreamerThread::run()
{
    for (;;) {
        signal.wait();
        // Read before the ring is emptied, so entries posted ahead of requestQuit() are still
        // carried out in the last pass.
        const bool leaving = quit.load(std::memory_order_acquire);
        Entry entry;
        while (ring.pop(entry))
            carryOut(entry);
        if (leaving)
            return;
    }
}

} // namespace Vor
