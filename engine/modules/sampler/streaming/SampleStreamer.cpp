/*
 * Plays a sample out of a ring of interleaved floats while reads queued on the worker refill it. A
 * note begins with its preloaded head copied into the ring, then an open and the first read; from
 * then on playing half a ring makes the next half due. Readers advance `writePos` and the audio
 * side `readPos`, and the two meet in the atomic `available`, counted in samples and not in
 * frames. For each block the caller runs waitForData, plays what it reports, then calls consume.
 */
#include "engine/modules/sampler/streaming/SampleStreamer.h"

#include "engine/modules/sampler/streaming/SampleDataSource.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Vor {

// The size is a power of two, from 32768 to 16777216 floats, so that `& mask` can wrap a position.
// `mask` is computed from `bufferSize`, which must therefore stay declared before it.
SampleStreamer::SampleStreamer(std::uint32_t bits, std::unique_ptr<SampleDataSource> source,
                               SampleStreamerThread* worker)
    : dataSource(std::move(source)),
      bufferSize(std::uint64_t { 1 } << std::clamp(bits, kMinBits, kMaxBits)), mask(bufferSize - 1),
      streamingThread(worker != nullptr ? worker : &SampleStreamerThread::instance())
{
    buffer.assign(bufferSize, 0.0f);
}

SampleStreamer::~SampleStreamer()
{
    // Queued entries hold a bare pointer to this streamer and use its source, so both must outlive
    // the last of them.
    waitUntilIdle();
    dataSource->close();
}

void SampleStreamer::waitUntilIdle()
{
    while (queued.load(std::memory_order_acquire) != 0) {
        streamingThread->wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(kOfflineNapMs));
    }
}

bool SampleStreamer::isLooped() const
{
    return dataSource->loopStart != dataSource->loopEnd && !dataSource->reverse;
}

bool SampleStreamer::post(std::size_t value, SampleStreamerThread::StreamerCommand command)
{
    // Counted before the push: a reader may finish the entry before post returns, and its
    // decrement would otherwise take the unsigned count below zero.
    queued.fetch_add(1, std::memory_order_acq_rel);
    if (streamingThread->post(this, value, command))
        return true;
    queued.fetch_sub(1, std::memory_order_acq_rel);
    return false;
}

// With the default 18 bits and a stereo sample the ring has 262144 floats, so `halfFrames` is
// 65536. A head of 8192 frames fills 16384 floats, and the first read asks for the other 57344
// frames of that half.
void SampleStreamer::start(std::uint64_t startFrame, const float* head, std::uint64_t headFrames, bool reverse)
{
    channels = std::max<std::uint32_t>(dataSource->getNumChannels(), 1);
    capacityFrames = bufferSize / channels;
    halfFrames = capacityFrames / 2;
    halfSize = bufferSize / 2;
    writePos = readPos = 0;
    consumedSinceRequest = 0;
    blockNeed.store(0, std::memory_order_relaxed);
    const std::uint64_t h = head != nullptr ? std::min(headFrames, halfFrames) : 0;
    // Where the open seeks to: past the head going forward, before it in reverse, stopping at
    // frame 0. A reverse start at 10000 with 8192 head frames opens at 1808.
    const std::uint64_t filePos = reverse ? startFrame - std::min(h, startFrame) : startFrame + h;
    framePosition = reverse ? filePos + h : startFrame;
    const auto frames = static_cast<std::uint64_t>(std::max<std::int64_t>(dataSource->getNumFrames(), 0));
    const std::uint64_t lowest = std::min<std::uint64_t>(dataSource->startFrame, startFrame);
    // Both branches keep the unsigned subtraction from wrapping; a forward start at or past the
    // end gives 0, and then no read is requested.
    const std::uint64_t span = reverse ? startFrame - lowest : (frames > startFrame ? frames - startFrame : 0);
    totalToPlay = remainingToRead = channels * span;
    available.store(0, std::memory_order_release);

    openFrame = filePos;
    openQueued = post(filePos, SampleStreamerThread::StreamerCommand::Open);
    if (h != 0) {
        const std::uint64_t count = std::min<std::uint64_t>(h * channels, remainingToRead);
        if (reverse)
            std::reverse_copy(head, head + count, buffer.begin());
        else
            std::copy(head, head + count, buffer.begin());
        // Only the reading budget shrinks here; `totalToPlay` still includes the head, which has
        // yet to be heard.
        remainingToRead -= count;
        writePos = count & mask;
        available.fetch_add(count, std::memory_order_acq_rel);
    }
    if (remainingToRead == 0)
        return;
    if (h < halfFrames)
        requestRead(halfFrames - h);
    // Counts as a half already played, so the second half is requested as soon as no read is
    // pending, without waiting for playback to use up the first.
    consumedSinceRequest = halfSize;
}

// Books the frames against what is left of the sample. With 1000 samples left in stereo, a request
// for 8192 frames becomes 500 and leaves 0. A loop has no end to run into, so its requests pass
// unchanged and book nothing.
std::uint64_t SampleStreamer::clampRead(std::uint64_t frames)
{
    if (isLooped())
        return frames;
    if (remainingToRead < channels * frames) {
        frames = remainingToRead / channels;
        remainingToRead = 0;
    } else {
        remainingToRead -= channels * frames;
    }
    return frames;
}

void SampleStreamer::requestRead(std::uint64_t frames)
{
    if (!openQueued && !(openQueued = post(openFrame, SampleStreamerThread::StreamerCommand::Open)))
        return;
    const std::uint64_t before = remainingToRead;
    frames = clampRead(frames);
    if (frames == 0)
        return;
    // Raised before the post for the same reason as `queued`: the reader may complete the read at
    // once.
    pendingReads.fetch_add(1, std::memory_order_acq_rel);
    if (!post(frames, SampleStreamerThread::StreamerCommand::Read)) {
        // Not queued: nothing was asked, so nothing stays booked or counted.
        pendingReads.fetch_sub(1, std::memory_order_acq_rel);
        remainingToRead = before;
    }
}

std::uint64_t SampleStreamer::waitForData(std::uint64_t samples, bool offline)
{
    // Readers divide by this figure in getBlocksLeft to rank the streams, so it is set before a
    // new read can be queued.
    blockNeed.store(samples, std::memory_order_relaxed);
    // A half consumed while the last read was still on its way is asked for now, not a
    // block later: otherwise the ring may run short with nothing on its way.
    requestIfDue();
    // The reads on their way are looked at before the ring: once none is, all they
    // delivered is in `available`.
    bool reading = pendingReads.load(std::memory_order_acquire) != 0;
    std::uint64_t have = available.load(std::memory_order_acquire);
    if (offline) {
        for (int waited = 0; have < samples && waited < kOfflineWaitLimitMs; waited += kOfflineNapMs) {
            // A read that ended while the block waited may leave the next half due.
            if (!reading) {
                requestIfDue();
                reading = pendingReads.load(std::memory_order_acquire) != 0;
                if (!reading)
                    break;
            }
            // Posting only sets a flag in the worker, and this thread is busy waiting, so it has
            // to wake a reader itself.
            streamingThread->wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(kOfflineNapMs));
            reading = pendingReads.load(std::memory_order_acquire) != 0;
            have = available.load(std::memory_order_acquire);
        }
    }
    // Short while more is still to come; at the end of a stream nothing is.
    if (have < samples && (reading || isLooped() || remainingToRead != 0))
        ++underruns;
    return have;
}

// With 16384 samples in the ring and 1024 asked for per block, the answer is 16. Before the first
// block the assumed 512 frames stand in, which also avoids dividing by zero.
double SampleStreamer::getBlocksLeft() const
{
    const std::uint64_t need = blockNeed.load(std::memory_order_relaxed);
    const std::uint64_t perBlock = need != 0 ? need : kUnplayedBlockFrames * channels;
    return static_cast<double>(available.load(std::memory_order_acquire)) / static_cast<double>(perBlock);
}

bool SampleStreamer::isExhausted() const
{
    return !isLooped() && remainingToRead == 0 && queued.load(std::memory_order_acquire) == 0;
}

void SampleStreamer::requestIfDue()
{
    if (consumedSinceRequest >= halfSize && pendingReads.load(std::memory_order_acquire) == 0
        && remainingToRead != 0) {
        // Subtracted, not cleared, so that what was played beyond the half counts toward the next
        // one.
        consumedSinceRequest -= halfSize;
        requestRead(halfFrames);
    }
}

bool SampleStreamer::consume(std::uint64_t samples)
{
    consumedSinceRequest += samples;
    requestIfDue();
    const std::uint64_t have = available.load(std::memory_order_acquire);
    // Limited to what is there, so `available` cannot wrap below zero.
    const std::uint64_t taken = std::min(samples, have);
    readPos = (readPos + taken) & mask;
    available.fetch_sub(taken, std::memory_order_acq_rel);
    if (taken < samples && isExhausted()) {
        totalToPlay = 0;
        return false;
    }
    framePosition += taken / channels;
    if (isLooped()) {
        const auto end = static_cast<std::uint64_t>(dataSource->loopEnd);
        // The unsigned difference wraps, and adding it steps back by the loop length: with a loop
        // from 1000 to 5000, position 5100 becomes 1100.
        if (framePosition > end)
            framePosition += static_cast<std::uint64_t>(dataSource->loopStart) - end;
        return true;
    }
    if (totalToPlay > taken) {
        totalToPlay -= taken;
        return true;
    }
    totalToPlay = 0;
    return false;
}

std::uint64_t SampleStreamer::readFrames(std::uint64_t frames)
{
    // A read that crosses the end of the ring is split. In a stereo ring of 262144 floats with
    // `writePos` at 253952, 4096 frames fit; a read of 8192 puts the other 4096 at index 0.
    const std::uint64_t first = std::min((bufferSize - writePos) / channels, frames);
    std::uint64_t got = dataSource->readLooped(buffer.data() + writePos, first);
    writePos = (writePos + channels * first) & mask;
    // Raised only after the floats are written; the release pairs with the acquire loads on the
    // audio side, which then sees the finished samples.
    available.fetch_add(channels * first, std::memory_order_acq_rel);
    if (frames > first) {
        const std::uint64_t rest = frames - first;
        got += dataSource->readLooped(buffer.data() + writePos, rest);
        writePos = (writePos + channels * rest) & mask;
        available.fetch_add(channels * rest, std::memory_order_acq_rel);
    }
    return got;
}

void SampleStreamer::perform(std::size_t value, SampleStreamerThread::StreamerCommand command)
{
    switch (command) {
    case SampleStreamerThread::StreamerCommand::Seek:
        dataSource->seek(value);
        break;
    case SampleStreamerThread::StreamerCommand::Read:
        readFrames(value);
        break;
    case SampleStreamerThread::StreamerCommand::Open:
        dataSource->openStream(); // closes the previous note's stream

        dataSource->seek(value);
        break;
    }
}

void SampleStreamer::complete(SampleStreamerThread::StreamerCommand command)
{
    if (command == SampleStreamerThread::StreamerCommand::Read)
        pendingReads.fetch_sub(1, std::memory_order_acq_rel);
    // Must be the last access to this object: at zero waitUntilIdle returns, and the destructor
    // may go on to free it.
    queued.fetch_sub(1, std::memory_order_acq_rel);
}

} // namespace Vor
