#pragma once
// Two-stage convolver whose far tail runs on a worker thread of its own, one per engine, started
// at construction. The audio thread hands each period over without locking; when the previous job
// is late it either waits for it (offline renders, the default) or drops that period's tail.

#include "dsp/convolution/TwoStageConvolver.h"
#include "engine/host/BackgroundProcessor.h"

#include <atomic>
#include <cstdint>

namespace fftconvolver {

template <typename Head>
class MultiThreadedTwoStageConvolver : public TwoStageConvolver<Head>, public BackgroundProcessor {
public:
    struct Options {
        // Wait for a late tail job (exact output) instead of dropping that period's tail.
        bool waitWhenLate = true;
        BackgroundProcessor::Options worker;
    };

    // Waits for a late job; its worker with BackgroundProcessor::defaultOptions().
    MultiThreadedTwoStageConvolver();
    explicit MultiThreadedTwoStageConvolver(Options options);
    ~MultiThreadedTwoStageConvolver() override;

    // A clear (audio thread) never waits: beside a job in flight it clears everything but the far
    // tail, whose job's result is dropped and whose next job forgets its past first. A full reset
    // (preparing thread) waits for the job in flight, then empties the engine.
    void reset(bool clearOnly) override;

    // May change between blocks from any thread.
    void setWaitWhenLate(bool wait) { waitWhenLate.store(wait, std::memory_order_relaxed); }
    // Tail jobs handed to the worker so far.
    std::uint64_t jobsStarted() const { return started.load(std::memory_order_relaxed); }

protected:
    void startBackgroundWork() override;
    bool waitForBackgroundWork() override;
    void run() override;

private:
    std::atomic<bool> waitWhenLate { true };
    std::atomic<std::uint64_t> started { 0 };
};

extern template class MultiThreadedTwoStageConvolver<DirectConvolver>;
extern template class MultiThreadedTwoStageConvolver<FFTConvolver>;

} // namespace fftconvolver
