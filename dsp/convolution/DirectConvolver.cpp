/*
 * Convolves by multiplying N-sample input blocks directly with N-sample impulse partitions. Setup
 * makes the storage first and sets segCount last, as process takes segCount 0 to mean an empty
 * engine. In process, inputBuffer gathers the current block, segments keeps the past ones, and
 * overlap carries the second half of each block's result into the next.
 */
#include "dsp/convolution/DirectConvolver.h"

#include "dsp/convolution/ImpulseTrim.h"

#include <algorithm>
#include <exception>

namespace fftconvolver {

DirectConvolver::~DirectConvolver()
{
    reset(false);
}

bool DirectConvolver::init(std::size_t requestedBlockSize, const float* ir, std::size_t irLen)
{
    reset(false);
    if (ir == nullptr)
        return false;
    const std::size_t n = partitionSizeFor(requestedBlockSize);
    const std::size_t length = trimmedLength(ir, irLen);
    if (n == 0 || length == 0)
        return false;
    const std::size_t count = fftconvolver::partitionCount(length, n);
    if (!storageFits(count, 2 * n))
        return false;
    std::shared_ptr<std::vector<float>> partitions;
    try {
        partitions = std::make_shared<std::vector<float>>(count * 2 * n, 0.0f);
    } catch (const std::exception&) {
        return false;
    }
    if (!allocateHistory(count, n))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t taken = std::min(n, length - i * n);
        // Each partition takes 2N floats, of which at most the first N are filled; the rest stay
        // zero.
        std::copy(ir + i * n, ir + i * n + taken, partitions->begin() + static_cast<std::ptrdiff_t>(i * 2 * n));
    }
    segmentsIR = std::move(partitions);
    blockSize = n;
    segSize = 2 * n;
    segCount = count;
    return true;
}

bool DirectConvolver::shareImpulse(const DirectConvolver& prepared)
{
    // A reset would drop the very impulse to be shared, so sharing with itself only reports
    // whether there is one.
    if (&prepared == this)
        return segCount != 0;
    reset(false);
    if (prepared.segCount == 0 || prepared.segmentsIR == nullptr || !allocateHistory(prepared.segCount, prepared.blockSize))
        return false;
    segmentsIR = prepared.segmentsIR;
    blockSize = prepared.blockSize;
    segSize = prepared.segSize;
    segCount = prepared.segCount;
    return true;
}

bool DirectConvolver::allocateHistory(std::size_t count, std::size_t n)
{
    try {
        segments.assign(count * n, 0.0f);
        preMultiplied.assign(2 * n, 0.0f);
        conv.assign(2 * n, 0.0f);
        overlap.assign(n, 0.0f);
        inputBuffer.assign(n, 0.0f);
    } catch (const std::exception&) {
        // Some vectors may already have grown when a later one fails, so all are dropped to leave
        // the engine empty.
        reset(false);
        return false;
    }
    return true;
}

// Adds to out, which must span a whole 2N-float buffer's worth of terms: k + m reaches 2N - 2.
void DirectConvolver::multiplyAccumulate(float* out, const float* x, const float* h) const
{
    // out[k + m] += x[k]·h[m]: every output sample sums its terms in increasing k.
    for (std::size_t k = 0; k < blockSize; ++k) {
        const float xk = x[k];
        float* row = out + k;
        for (std::size_t m = 0; m < blockSize; ++m)
            row[m] += xk * h[m];
    }
}

void DirectConvolver::process(const float* input, float* output, std::size_t len)
{
    if (segCount == 0) {
        std::fill(output, output + len, 0.0f);
        return;
    }
    const std::size_t n = blockSize;
    const float* impulse = segmentsIR->data();
    std::size_t done = 0;
    while (done < len) {
        const std::size_t fill = inputBufferFill;
        const std::size_t chunk = std::min(n - fill, len - done);
        // Each chunk of input is saved before output is written at the same positions, which lets
        // both be one buffer.
        std::copy(input + done, input + done + chunk, inputBuffer.begin() + static_cast<std::ptrdiff_t>(fill));

        float* segment = segments.data() + current * n;
        // The whole buffer is copied, so samples not yet received count as zeros.
        std::copy(inputBuffer.begin(), inputBuffer.end(), segment);

        // Past blocks stay fixed while the current one fills, so their sum is made once, at its
        // start.
        if (fill == 0) {
            std::fill(preMultiplied.begin(), preMultiplied.end(), 0.0f);
            for (std::size_t i = 1; i < segCount; ++i) {
                const std::size_t index = (current + i) % segCount;
                multiplyAccumulate(preMultiplied.data(), segments.data() + index * n, impulse + i * 2 * n);
            }
        }
        std::copy(preMultiplied.begin(), preMultiplied.end(), conv.begin());
        multiplyAccumulate(conv.data(), segment, impulse);

        for (std::size_t j = 0; j < chunk; ++j)
            output[done + j] = conv[fill + j] + overlap[fill + j];

        inputBufferFill += chunk;
        done += chunk;
        if (inputBufferFill == n) {
            std::fill(inputBuffer.begin(), inputBuffer.end(), 0.0f);
            inputBufferFill = 0;
            // With N 64, conv[64] to conv[127] belong to the next block and are added there as
            // overlap[0] to overlap[63].
            std::copy(conv.begin() + static_cast<std::ptrdiff_t>(n), conv.end(), overlap.begin());
            // Stepping down makes the block just finished the one at i = 1 in the next sum; from
            // slot 0 it wraps to the top.
            current = current > 0 ? current - 1 : segCount - 1;
        }
    }
}

void DirectConvolver::reset(bool clearOnly)
{
    current = 0;
    inputBufferFill = 0;
    if (clearOnly) {
        for (auto* buffer : {&preMultiplied, &conv, &overlap, &inputBuffer, &segments})
            std::fill(buffer->begin(), buffer->end(), 0.0f);
        return;
    }
    blockSize = segSize = segCount = 0;
    segmentsIR.reset();
    for (auto* buffer : {&segments, &preMultiplied, &conv, &overlap, &inputBuffer}) {
        buffer->clear();
        buffer->shrink_to_fit();
    }
}

} // namespace fftconvolver
