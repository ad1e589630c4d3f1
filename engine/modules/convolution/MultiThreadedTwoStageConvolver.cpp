#include "engine/modules/convolution/MultiThreadedTwoStageConvolver.h"

namespace fftconvolver {
namespace {

template <typename Options>
Options withDefaultWorker()
{
    Options options;
    options.worker = BackgroundProcessor::defaultOptions();
    return options;
}

} // namespace

template <typename Head>
MultiThreadedTwoStageConvolver<Head>::MultiThreadedTwoStageConvolver()
    : MultiThreadedTwoStageConvolver(withDefaultWorker<Options>())
{
}

template <typename Head>
MultiThreadedTwoStageConvolver<Head>::MultiThreadedTwoStageConvolver(Options options)
    : BackgroundProcessor(std::move(options.worker)), waitWhenLate(options.waitWhenLate)
{
}

template <typename Head>
MultiThreadedTwoStageConvolver<Head>::~MultiThreadedTwoStageConvolver()
{
    // The worker ends first, so no job touches the buffers the two-stage part releases.
    stop();
}

template <typename Head>
void MultiThreadedTwoStageConvolver<Head>::reset(bool clearOnly)
{
    if (clearOnly) {
        // The audio thread clears and must not wait: a job in flight keeps the far tail and its
        // buffers. Once the worker is idle (the read of busy orders its writes before this
        // thread's), everything is this thread's to clear.
        if (isBusy())
            this->clearBesideTailJob();
        else
            TwoStageConvolver<Head>::reset(true);
        return;
    }
    // Frees the buffers the job uses: the preparing thread waits for it.
    waitUntilDone();
    TwoStageConvolver<Head>::reset(false);
}

template <typename Head>
void MultiThreadedTwoStageConvolver<Head>::startBackgroundWork()
{
    started.fetch_add(1, std::memory_order_relaxed);
    trigger();
}

template <typename Head>
bool MultiThreadedTwoStageConvolver<Head>::waitForBackgroundWork()
{
    if (waitWhenLate.load(std::memory_order_relaxed)) {
        waitUntilDone();
        return true;
    }
    return !isBusy();
}

template <typename Head>
void MultiThreadedTwoStageConvolver<Head>::run()
{
    this->runTailJob();
}

template class MultiThreadedTwoStageConvolver<DirectConvolver>;
template class MultiThreadedTwoStageConvolver<FFTConvolver>;

} // namespace fftconvolver
