#include "dsp/convolution/ImpulseTrim.h"

#include <cmath>
#include <limits>

namespace fftconvolver {

std::size_t trimmedLength(const float* ir, std::size_t irLen)
{
    while (irLen > 0 && std::fabs(ir[irLen - 1]) < kSilenceThreshold)
        --irLen;
    return irLen;
}

std::size_t partitionSizeFor(std::size_t blockSize)
{
    if (blockSize == 0 || blockSize > kMaxPartitionSize)
        return 0;
    std::size_t n = 1;
    while (n < blockSize)
        n *= 2;
    return n;
}

std::size_t partitionCount(std::size_t len, std::size_t n)
{
    // Counted in integers: a float quotient can round down for long impulses and drop the last samples.
    return (len + n - 1) / n;
}

bool storageFits(std::size_t count, std::size_t width)
{
    return width == 0 || count <= std::numeric_limits<std::size_t>::max() / sizeof(float) / width;
}

} // namespace fftconvolver
