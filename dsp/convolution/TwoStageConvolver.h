#pragma once
// Zero-latency convolver for long impulses: a Head engine (block H) for the first T impulse
// samples, an FFT engine (block H) for [T, 2T) and an FFT tail (block T) from 2T whose periods
// are computed one period ahead. init and reset(false) allocate (preparing thread); process runs
// on the audio thread without allocating. The tail job runs where startBackgroundWork puts it.

#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/FFTConvolver.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fftconvolver {

template <typename Head>
class TwoStageConvolver {
public:
    TwoStageConvolver() = default;
    virtual ~TwoStageConvolver();
    TwoStageConvolver(const TwoStageConvolver&) = delete;
    TwoStageConvolver& operator=(const TwoStageConvolver&) = delete;

    // The smaller size sets H and the larger T (each raised to a power of two). False, leaving
    // the engine empty, for a size of 0 or above the limit, a null or silent impulse, or
    // storage that cannot be made.
    bool init(std::size_t headBlockSize, std::size_t tailBlockSize, const float* ir, std::size_t irLen);
    // Same block sizes and impulse as `prepared`, whose impulse storage both engines then hold
    // jointly (read-only); the input history and tail buffers are this engine's own. False,
    // leaving the engine empty, when `prepared` is empty or storage cannot be made. Preparing
    // thread; `prepared` may be processing meanwhile, but not be re-initialised or reset(false).
    bool shareImpulse(const TwoStageConvolver& prepared);
    // Overwrites output. input and output must be distinct buffers.
    void process(const float* input, float* output, std::size_t len);
    // clearOnly forgets past input and keeps the impulse; otherwise the engine becomes empty.
    virtual void reset(bool clearOnly);

    std::size_t headBlockSize() const { return headSize; }
    std::size_t tailBlockSize() const { return tailSize; }
    bool hasNearTail() const { return !tailPrecalculated0.empty(); }
    bool hasFarTail() const { return !tailPrecalculated.empty(); }
    // The head's impulse storage (null when empty); engines sharing one impulse answer the same address.
    const void* impulseData() const { return head.impulseData(); }
    // Periods whose tail job could not start because the previous one was still running.
    std::uint64_t latePeriods() const { return late.load(std::memory_order_relaxed); }

protected:
    // Starts the tail job; here it runs at once on the calling thread.
    virtual void startBackgroundWork();
    // True when no tail job is running any more (waiting for it if the variant chooses to);
    // false hands nothing over this period.
    virtual bool waitForBackgroundWork();
    // tail.process(backgroundProcessingInput, tailOutput, T), forgetting the tail's past first when
    // a late period or a clear left a gap in it.
    void runTailJob();
    // reset(true) beside a tail job still running: clears the head, the near tail, the tail input
    // and the precalculated tails at once, and leaves the far tail, the job's input and its output
    // (everything runTailJob touches) to that job, whose result is then dropped; the next job
    // forgets the far tail's past before it runs. Never touches what the job reads or writes.
    void clearBesideTailJob();

private:
    void release();
    // The tail buffers for the stages in use; false when they cannot be made.
    bool allocateTailBuffers(bool nearTail, bool farTail, std::size_t t);

    std::size_t headSize = 0;
    std::size_t tailSize = 0;
    Head head;
    FFTConvolver tail0;
    std::vector<float> tailOutput0;
    std::vector<float> tailPrecalculated0;
    FFTConvolver tail;
    std::vector<float> tailOutput;
    std::vector<float> tailPrecalculated;
    std::vector<float> tailInput;
    std::size_t tailInputFill = 0;
    std::size_t precalculatedPos = 0;
    std::vector<float> backgroundProcessingInput;
    // Set on a late period or a clear beside a job: the running job's output belongs to a period
    // already played or forgotten.
    bool tailOutputStale = false;
    // Set on a late period or a clear beside a job: the next job starts from a cleared tail history.
    bool clearHistoryAtNextJob = false;
    // Handed to the job with its input; read by the job only.
    bool jobClearsHistory = false;
    std::atomic<std::uint64_t> late { 0 };
};

extern template class TwoStageConvolver<DirectConvolver>;
extern template class TwoStageConvolver<FFTConvolver>;

} // namespace fftconvolver
