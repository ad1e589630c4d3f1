#pragma once
// Uniformly partitioned FFT convolver on the shared FFTW plans: real transforms of 2N points,
// impulse spectra made once in init. init and reset(false) allocate and plan (preparing thread);
// process and reset(true) run on the audio thread, lock-free and without allocating.

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace fftconvolver {

class FFTConvolver {
public:
    FFTConvolver() = default;
    virtual ~FFTConvolver();
    FFTConvolver(const FFTConvolver&) = delete;
    FFTConvolver& operator=(const FFTConvolver&) = delete;

    // False, leaving the engine empty, for block size 0 or above the limit, a null or silent
    // impulse, or storage or plans that cannot be made. The samples are copied.
    bool init(std::size_t blockSize, const float* ir, std::size_t irLen);
    // Same partitions and impulse as `prepared`, whose impulse spectra both engines then hold
    // jointly (read-only); only the input history is this engine's own. False, leaving the engine
    // empty, when `prepared` is empty or storage cannot be made. Preparing thread; `prepared` may
    // be processing on the audio thread meanwhile, but not be re-initialised or reset(false).
    bool shareImpulse(const FFTConvolver& prepared);
    // Input and output may be the same buffer. An empty engine writes zeros.
    void process(const float* input, float* output, std::size_t len);
    // clearOnly forgets past input and keeps the impulse; otherwise the engine becomes empty.
    void reset(bool clearOnly);

    std::size_t partitionSize() const { return blockSize; }
    std::size_t partitionCount() const { return segCount; }
    // The impulse storage (null when empty); engines sharing one impulse answer the same address.
    const void* impulseData() const { return segmentsIR.get(); }

private:
    using Bin = std::complex<float>;

    bool allocateHistory(std::size_t count, std::size_t bins, std::size_t n);

    std::size_t blockSize = 0;
    std::size_t segSize = 0;
    std::size_t segCount = 0;
    std::size_t binCount = 0;          // N + 1 bins of a 2N-point real transform
    std::vector<Bin> segments;         // segCount × binCount, the input ring
    std::shared_ptr<const std::vector<Bin>> segmentsIR; // segCount × binCount, scaled by 1/(2N)
    std::vector<Bin> preMultiplied;
    std::vector<Bin> conv;
    std::vector<float> convTime;       // 2N samples
    std::vector<float> overlap;        // N samples
    std::size_t current = 0;
    std::vector<float> inputBuffer;    // 2N samples; the second half stays zero
    std::size_t inputBufferFill = 0;
};

} // namespace fftconvolver
