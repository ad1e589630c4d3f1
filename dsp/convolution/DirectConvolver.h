#pragma once
// Uniformly partitioned convolver that multiplies partitions in the time domain, for short impulses
// and small head blocks. init and reset(false) allocate (preparing thread); process and
// reset(true) run on the audio thread without allocating. Zero latency for any call length.

#include <cstddef>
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
    // Input and output may be the same buffer. An empty engine writes zeros.
    void process(const float* input, float* output, std::size_t len);
    // clearOnly forgets past input and keeps the impulse; otherwise the engine becomes empty.
    void reset(bool clearOnly);

    std::size_t partitionSize() const { return blockSize; }
    std::size_t partitionCount() const { return segCount; }

private:
    void multiplyAccumulate(float* out, const float* x, const float* h) const;

    std::size_t blockSize = 0;
    std::size_t segSize = 0;
    std::size_t segCount = 0;
    std::vector<float> segments;   // segCount × N, the input ring
    std::vector<float> segmentsIR; // segCount × 2N
    std::vector<float> preMultiplied;
    std::vector<float> conv;
    std::vector<float> overlap;
    std::size_t current = 0;
    std::vector<float> inputBuffer;
    std::size_t inputBufferFill = 0;
};

} // namespace fftconvolver
