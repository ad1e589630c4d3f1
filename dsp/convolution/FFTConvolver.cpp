/*
 * Convolves a stream with an impulse cut into N-sample partitions, by multiplying spectra and
 * summing the products. Until init or shareImpulse succeeds, segCount is 0 and process writes
 * zeros. process collects input in inputBuffer, keeps the spectra of recent blocks in the ring
 * segments, and adds the tail in overlap to the new result. Tail and ring position move on only
 * when a block is full, so calls of any length give output at once.
 */
#include "dsp/convolution/FFTConvolver.h"

#include "dsp/blocks/spectral/FftPlanCache.h"
#include "dsp/convolution/ImpulseTrim.h"

#include <algorithm>
#include <exception>

namespace fftconvolver {

using Ysk::Z5M::FftPlanCache;

namespace {

// std::complex<float> is laid out as its real and then its imaginary float, the same as
// fftwf_complex, so the bins need no copying.
fftwf_complex* asFftw(std::complex<float>* bins)
{
    return reinterpret_cast<fftwf_complex*>(bins);
}

void multiplyAccumulate(std::complex<float>* out, const std::complex<float>* a, const std::complex<float>* b,
                        std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        const float re = a[k].real() * b[k].real() - a[k].imag() * b[k].imag();
        const float im = a[k].real() * b[k].imag() + a[k].imag() * b[k].real();
        out[k] += std::complex<float>(re, im);
    }
}

} // namespace

FFTConvolver::~FFTConvolver()
{
    reset(false);
}

bool FFTConvolver::init(std::size_t requestedBlockSize, const float* ir, std::size_t irLen)
{
    reset(false);
    if (ir == nullptr)
        return false;
    const std::size_t n = partitionSizeFor(requestedBlockSize);
    const std::size_t length = trimmedLength(ir, irLen);
    if (n == 0 || length == 0)
        return false;
    const std::size_t count = fftconvolver::partitionCount(length, n);
    const std::size_t bins = n + 1;
    // 2N points hold all 2N - 1 samples that two N-sample pieces convolve to, so the result does
    // not wrap round onto its start.
    const auto fftSize = static_cast<unsigned>(2 * n);
    if (!storageFits(count, 2 * bins) || !FftPlanCache::prepareReal(fftSize))
        return false;
    std::shared_ptr<std::vector<Bin>> spectra;
    try {
        spectra = std::make_shared<std::vector<Bin>>(count * bins, Bin{});
    } catch (const std::exception&) {
        return false;
    }
    if (!allocateHistory(count, bins, n))
        return false;
    // The 1/(2N) of the unnormalised inverse is folded into the impulse spectra, once.
    const float scale = 1.0f / static_cast<float>(2 * n);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t taken = std::min(n, length - i * n);
        // convTime serves as scratch here. Clearing it pads each partition with zeros to 2N, and
        // wipes the previous one's samples where the last partition is shorter.
        std::fill(convTime.begin(), convTime.end(), 0.0f);
        for (std::size_t k = 0; k < taken; ++k)
            convTime[k] = ir[i * n + k] * scale;
        FftPlanCache::executeRealForward(convTime.data(), asFftw(spectra->data() + i * bins), fftSize);
    }
    std::fill(convTime.begin(), convTime.end(), 0.0f);
    segmentsIR = std::move(spectra);
    blockSize = n;
    segSize = 2 * n;
    segCount = count;
    binCount = bins;
    return true;
}

bool FFTConvolver::shareImpulse(const FFTConvolver& prepared)
{
    if (&prepared == this)
        return segCount != 0;
    reset(false);
    if (prepared.segCount == 0 || prepared.segmentsIR == nullptr)
        return false;
    const std::size_t n = prepared.blockSize;
    if (!FftPlanCache::prepareReal(static_cast<unsigned>(2 * n)) || !allocateHistory(prepared.segCount, prepared.binCount, n))
        return false;
    segmentsIR = prepared.segmentsIR;
    blockSize = n;
    segSize = prepared.segSize;
    segCount = prepared.segCount;
    binCount = prepared.binCount;
    return true;
}

bool FFTConvolver::allocateHistory(std::size_t count, std::size_t bins, std::size_t n)
{
    try {
        segments.assign(count * bins, Bin{});
        preMultiplied.assign(bins, Bin{});
        conv.assign(bins, Bin{});
        convTime.assign(2 * n, 0.0f);
        overlap.assign(n, 0.0f);
        inputBuffer.assign(2 * n, 0.0f);
    } catch (const std::exception&) {
        reset(false);
        return false;
    }
    return true;
}

void FFTConvolver::process(const float* input, float* output, std::size_t len)
{
    if (segCount == 0) {
        std::fill(output, output + len, 0.0f);
        return;
    }
    const std::size_t n = blockSize;
    const auto fftSize = static_cast<unsigned>(segSize);
    const Bin* impulse = segmentsIR->data();
    std::size_t done = 0;
    while (done < len) {
        const std::size_t fill = inputBufferFill;
        // A pass stops at the block's end: with N 64, fill 48 and 40 samples left, it takes 16,
        // and the next pass takes 24.
        const std::size_t chunk = std::min(n - fill, len - done);
        std::copy(input + done, input + done + chunk, inputBuffer.begin() + static_cast<std::ptrdiff_t>(fill));

        Bin* segment = segments.data() + current * binCount;
        // A partly filled block is transformed again on each pass, with zeros standing for the
        // samples still to come.
        FftPlanCache::executeRealForward(inputBuffer.data(), asFftw(segment), fftSize);

        // Older blocks do not change while the current one fills, so later passes reuse the sum
        // made at its start.
        if (fill == 0) {
            std::fill(preMultiplied.begin(), preMultiplied.end(), Bin{});
            for (std::size_t i = 1; i < segCount; ++i) {
                // The ring is filled downwards, so the block i steps back sits i slots up: with 4
                // partitions, current 2 and i 3, that is slot 1.
                const std::size_t index = (current + i) % segCount;
                multiplyAccumulate(preMultiplied.data(), segments.data() + index * binCount,
                                   impulse + i * binCount, binCount);
            }
        }
        // Works on a copy, since preMultiplied must stay free of the current block, whose spectrum
        // changes from pass to pass.
        std::copy(preMultiplied.begin(), preMultiplied.end(), conv.begin());
        multiplyAccumulate(conv.data(), segment, impulse, binCount);
        FftPlanCache::executeRealInverse(asFftw(conv.data()), convTime.data(), fftSize);

        // Samples before fill went out in earlier passes and later input cannot alter them, so
        // only the new chunk is written.
        for (std::size_t j = 0; j < chunk; ++j)
            output[done + j] = convTime[fill + j] + overlap[fill + j];

        inputBufferFill += chunk;
        done += chunk;
        if (inputBufferFill == n) {
            std::fill(inputBuffer.begin(), inputBuffer.end(), 0.0f);
            inputBufferFill = 0;
            // The upper half is what this block and the older ones still owe to the next N
            // samples.
            std::copy(convTime.begin() + static_cast<std::ptrdiff_t>(n), convTime.end(), overlap.begin());
            current = current > 0 ? current - 1 : segCount - 1;
        }
    }
}

void FFTConvolver::reset(bool clearOnly)
{
    current = 0;
    inputBufferFill = 0;
    // Zeroing keeps the size of each buffer, so the audio thread frees nothing.
    if (clearOnly) {
        for (auto* buffer : {&segments, &preMultiplied, &conv})
            std::fill(buffer->begin(), buffer->end(), Bin{});
        for (auto* buffer : {&convTime, &overlap, &inputBuffer})
            std::fill(buffer->begin(), buffer->end(), 0.0f);
        return;
    }
    blockSize = segSize = segCount = binCount = 0;
    segmentsIR.reset();
    for (auto* buffer : {&segments, &preMultiplied, &conv}) {
        buffer->clear();
        buffer->shrink_to_fit();
    }
    for (auto* buffer : {&convTime, &overlap, &inputBuffer}) {
        buffer->clear();
        buffer->shrink_to_fit();
    }
}

} // namespace fftconvolver
