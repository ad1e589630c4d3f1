#pragma once
// The complex FFT that wavetable analysis and synthesis use, over FFTW single-precision plans
// from the process-wide plan cache. Loading and UI threads only: it allocates its scratch.

#include <cstdint>

namespace Vudarar::Dsp {

// Size record of a transform: a power of two and the index of its lowest set bit.
struct FftSize {
    std::uint32_t size = 0;
    std::uint32_t log2Size = 0;

    static FftSize of(std::uint32_t size);
};

// Forward: exp(-2 pi i jk / N), not scaled. Inverse: exp(+2 pi i jk / N), scaled by 1/N, then the
// real output divided by its largest magnitude when that is not 0. `inIm` may be null (zeros).
// Size 0 writes nothing; false (nothing written) for a size the plan cache cannot plan.
bool fft(FftSize size, const float* inRe, const float* inIm, float* outRe, float* outIm, bool inverse);

} // namespace Vudarar::Dsp
