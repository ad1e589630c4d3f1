/*
 * Convolves without added delay by splitting the impulse at T and 2T and running each part with
 * its own engine. The head writes the output directly, while both tails add results computed from
 * earlier input periods. process gathers input in tailInput, feeds the near tail every H samples
 * and hands a full period of T samples to the tail job. Finished and playing buffers trade places
 * by swapping, so nothing is allocated there. A variant may move the job elsewhere, and then the
 * job's input, output and far tail belong to it until waitForBackgroundWork returns true.
 */
#include "dsp/convolution/TwoStageConvolver.h"

#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/ImpulseTrim.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace fftconvolver {

namespace {

// An inner init may refuse a silent stretch of the impulse (then its engine rightly writes
// zeros); any other refusal means it could not be prepared.
template <typename Engine>
bool initPart(Engine& engine, std::size_t block, const float* ir, std::size_t len)
{
    return engine.init(block, ir, len) || trimmedLength(ir, len) == 0;
}

void zero(std::vector<float>& buffer)
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
}

} // namespace

template <typename Head>
TwoStageConvolver<Head>::~TwoStageConvolver()
{
    release();
}

template <typename Head>
bool TwoStageConvolver<Head>::init(std::size_t headBlockSize, std::size_t tailBlockSize, const float* ir,
                                   std::size_t irLen)
{
    // Emptied first, so that each early return below leaves an empty engine, even for a null
    // impulse.
    reset(false);
    if (ir == nullptr)
        return false;
    // The order of the two sizes does not matter: 1000 and 64 give H = 64 and T = 1024.
    const std::size_t h = partitionSizeFor(std::min(headBlockSize, tailBlockSize));
    const std::size_t t = partitionSizeFor(std::max(headBlockSize, tailBlockSize));
    const std::size_t length = trimmedLength(ir, irLen);
    if (h == 0 || t == 0 || length == 0)
        return false;
    // With T = 1024, an impulse of 5000 samples is split into 1024 for the head, 1024 for the near
    // tail and 2952 for the far tail.
    bool ready = initPart(head, h, ir, std::min(length, t));
    if (ready && length > t)
        ready = initPart(tail0, h, ir + t, std::min(length - t, t));
    if (ready && length > 2 * t)
        ready = initPart(tail, t, ir + 2 * t, length - 2 * t);
    if (!ready || !allocateTailBuffers(length > t, length > 2 * t, t)) {
        reset(false);
        return false;
    }
    // Set last, because a nonzero headSize is what shareImpulse takes as a prepared engine.
    headSize = h;
    tailSize = t;
    return true;
}

template <typename Head>
bool TwoStageConvolver<Head>::shareImpulse(const TwoStageConvolver& prepared)
{
    // Sharing with itself must return before the reset, which would destroy the very impulse to be
    // shared.
    if (&prepared == this)
        return headSize != 0;
    reset(false);
    if (prepared.headSize == 0)
        return false;
    // From the buffers the audio thread never replaces (it swaps the tail outputs): the tail input
    // exists with the near tail, the job input with the far one (which implies the near one).
    const bool nearTail = !prepared.tailInput.empty();
    const bool farTail = !prepared.backgroundProcessingInput.empty();
    // A part the prepared engine left empty (a silent stretch) stays empty here too.
    const auto sharePart = [](auto& engine, const auto& from) {
        return from.impulseData() == nullptr || engine.shareImpulse(from);
    };
    bool ready = sharePart(head, prepared.head);
    if (ready && nearTail)
        ready = sharePart(tail0, prepared.tail0);
    if (ready && farTail)
        ready = sharePart(tail, prepared.tail);
    if (!ready || !allocateTailBuffers(nearTail, farTail, prepared.tailSize)) {
        reset(false);
        return false;
    }
    headSize = prepared.headSize;
    tailSize = prepared.tailSize;
    return true;
}

template <typename Head>
bool TwoStageConvolver<Head>::allocateTailBuffers(bool nearTail, bool farTail, std::size_t t)
{
    // A failed allocation may leave some buffers filled; both callers answer false with
    // reset(false), which drops them.
    try {
        if (nearTail) {
            tailOutput0.assign(t, 0.0f);
            tailPrecalculated0.assign(t, 0.0f);
        }
        if (farTail) {
            tailOutput.assign(t, 0.0f);
            tailPrecalculated.assign(t, 0.0f);
            backgroundProcessingInput.assign(t, 0.0f);
        }
        if (nearTail || farTail)
            tailInput.assign(t, 0.0f);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

template <typename Head>
void TwoStageConvolver<Head>::process(const float* input, float* output, std::size_t len)
{
    assert((input != output || len == 0) && "the tail reads the input after the head wrote the output");
    // The head overwrites the output, so it has to run before the tails add to it.
    head.process(input, output, len);
    if (tailInput.empty() || len == 0)
        return;
    const std::size_t h = headSize;
    const std::size_t t = tailSize;
    std::size_t done = 0;
    while (done < len) {
        // Stops each chunk at the next multiple of H: with H = 64 and 100 samples gathered, the
        // next chunk is at most 28. As T is a multiple of H, the fill also meets T exactly and the
        // near tail gets whole blocks.
        const std::size_t chunk = std::min(h - tailInputFill % h, len - done);
        float* out = output + done;
        // This buffer answers the previous period's input, which supplies the delay of T that the
        // near tail's part of the impulse needs.
        if (!tailPrecalculated0.empty())
            for (std::size_t i = 0; i < chunk; ++i)
                out[i] += tailPrecalculated0[precalculatedPos + i];
        if (!tailPrecalculated.empty())
            for (std::size_t i = 0; i < chunk; ++i)
                out[i] += tailPrecalculated[precalculatedPos + i];
        precalculatedPos += chunk;

        std::copy(input + done, input + done + chunk, tailInput.begin() + static_cast<std::ptrdiff_t>(tailInputFill));
        tailInputFill += chunk;
        done += chunk;

        if (!tailPrecalculated0.empty() && tailInputFill % h == 0) {
            tail0.process(tailInput.data() + tailInputFill - h, tailOutput0.data() + tailInputFill - h, h);
            // The period's result is complete; swapping makes it audible from the next sample on.
            if (tailInputFill == t)
                tailPrecalculated0.swap(tailOutput0);
        }
        // Input handed over at the end of one period is computed during the next and played in the
        // one after, which makes up the far tail's offset of 2T.
        if (!tailPrecalculated.empty() && tailInputFill == t && backgroundProcessingInput.size() == t
            && tailOutput.size() == t) {
            // Nothing the job touches may be read, swapped or overwritten before this returns
            // true.
            if (!waitForBackgroundWork()) {
                // The previous job still runs: this period's input never reaches the tail and the
                // next period has no tail result.
                late.fetch_add(1, std::memory_order_relaxed);
                zero(tailPrecalculated);
                tailOutputStale = true;
                clearHistoryAtNextJob = true;
            } else {
                // A stale result belongs to an earlier period, so a period of silence is played in
                // its place.
                if (tailOutputStale)
                    zero(tailPrecalculated);
                else
                    tailPrecalculated.swap(tailOutput);
                tailOutputStale = false;
                jobClearsHistory = clearHistoryAtNextJob;
                clearHistoryAtNextJob = false;
                // The job gets its own copy because process refills tailInput from the next sample
                // on.
                std::copy(tailInput.begin(), tailInput.end(), backgroundProcessingInput.begin());
                startBackgroundWork();
            }
        }
        if (tailInputFill == t) {
            tailInputFill = 0;
            precalculatedPos = 0;
        }
    }
}

template <typename Head>
void TwoStageConvolver<Head>::reset(bool clearOnly)
{
    head.reset(clearOnly);
    tail0.reset(clearOnly);
    tail.reset(clearOnly);
    tailInputFill = 0;
    precalculatedPos = 0;
    tailOutputStale = false;
    clearHistoryAtNextJob = false;
    jobClearsHistory = false;
    // Clearing keeps sizes and storage, so the impulse can be played again without a new init.
    if (clearOnly) {
        for (auto* buffer : {&tailOutput0, &tailPrecalculated0, &tailOutput, &tailPrecalculated, &tailInput,
                             &backgroundProcessingInput})
            zero(*buffer);
        return;
    }
    headSize = tailSize = 0;
    for (auto* buffer : {&tailOutput0, &tailPrecalculated0, &tailOutput, &tailPrecalculated, &tailInput,
                         &backgroundProcessingInput}) {
        buffer->clear();
        buffer->shrink_to_fit();
    }
}

template <typename Head>
void TwoStageConvolver<Head>::clearBesideTailJob()
{
    head.reset(true);
    tail0.reset(true);
    tailInputFill = 0;
    precalculatedPos = 0;
    // jobClearsHistory stays: the running job reads it.
    tailOutputStale = true;
    // The running job still fills the far tail with old input, so the clearing is left to the next
    // job.
    clearHistoryAtNextJob = true;
    for (auto* buffer : {&tailOutput0, &tailPrecalculated0, &tailPrecalculated, &tailInput})
        zero(*buffer);
}

template <typename Head>
void TwoStageConvolver<Head>::release()
{
    // Not through the virtual slot: a derived part is already gone when this destructor runs.
    TwoStageConvolver<Head>::reset(false);
}

template <typename Head>
void TwoStageConvolver<Head>::startBackgroundWork()
{
    // Here the result is ready on return, so the base waitForBackgroundWork has nothing to wait
    // for.
    runTailJob();
}

template <typename Head>
bool TwoStageConvolver<Head>::waitForBackgroundWork()
{
    return true;
}

template <typename Head>
void TwoStageConvolver<Head>::runTailJob()
{
    // The flag was set before startBackgroundWork, and process changes it again only after a
    // successful wait.
    if (jobClearsHistory)
        tail.reset(true);
    tail.process(backgroundProcessingInput.data(), tailOutput.data(), tailSize);
}

// The member bodies live here and the header declares these two instances extern, so another Head
// type needs its own line in both places.
template class TwoStageConvolver<DirectConvolver>;
template class TwoStageConvolver<FFTConvolver>;

} // namespace fftconvolver
