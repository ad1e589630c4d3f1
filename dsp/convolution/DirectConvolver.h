#pragma once
// Uniformly partitioned convolver that multiplies partitions in the time domain, for short impulses
// and small head blocks. init and reset(false) allocate (preparing thread); process and
// reset(true) run on the audio thread without allocating. Zero latency for any call length.

#include <cstddef>
#include <memory>
#include <vector>

namespace fftconvolver {

class DirectConvolver {
public:
    DirectConvolver() = default;
    virtual ~DirectConvolver();
    DirectConvolver(const DirectConvolver&) = delete;
    DirectConvolver& operator=(const DirectConvolver&) = delete;

    // False, leaving the engine empty, for block size 0 or above the limit, a null or silent
    // impulse, or storage that cannot be allocated. The samples are copied.
    bool init(std::size_t blockSize, const float* ir, std::size_t irLen);
    // Same partitions and impulse as `prepared`, whose impulse both engines then hold jointly
    // (read-only); only the input history is this engine's own. False, leaving the engine empty,
    // when `prepared` is empty or storage cannot be made. Preparing thread; `prepared` may be
    // processing on the audio thread meanwhile, but not be re-initialised or reset(false).
    bool shareImpulse(const DirectConvolver& prepared);
    // Input and output may be the same buffer. An empty engine writes zeros.
    void process(const float* input, float* output, std::size_t len);
    // clearOnly forgets past input and keeps the impulse; otherwise the engine becomes empty.
    void reset(bool clearOnly);

    std::size_t partitionSize() const { return blockSize; }
    std::size_t partitionCount() const { return segCount; }
    // The impulse storage (null when empty); engines sharing one impulse answer the same address.
    const void* impulseData() const { return segmentsIR.get(); }

private:
    bool allocateHistory(std::size_t count, std::size_t n);
    void multiplyAccumulate(float* out, const float* x, const float* h) const;

    std::size_t blockSize = 0;
    std::size_t segSize = 0;
    std::size_t segCount = 0;
    std::vector<float> segments;   // segCount × N, the input ring
    std::shared_ptr<const std::vector<float>> segmentsIR; // segCount × 2N
    std::vector<float> preMultiplied;
    std::vector<float> conv;
    std::vector<float> overlap;
    std::size_t current = 0;
    std::vector<float> inputBuffer;
    std::size_t inputBufferFill = 0;
};

} // namespace fftconvolver
