#include "dsp/wavetables/WavetableFft.h"

#include "dsp/blocks/spectral/FftPlanCache.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>
#include <memory>

namespace Vudarar::Dsp {

namespace {

struct FftwDeleter {
    void operator()(fftwf_complex* data) const { fftwf_free(data); }
};

} // namespace

FftSize FftSize::of(std::uint32_t size)
{
    FftSize result;
    result.size = size;
    while (size != 0 && (size & (1u << result.log2Size)) == 0)
        ++result.log2Size;
    return result;
}

bool fft(FftSize size, const float* inRe, const float* inIm, float* outRe, float* outIm, bool inverse)
{
    const std::uint32_t n = size.size;
    if (n == 0)
        return true;
    if (!Ysk::Z5M::FftPlanCache::prepareInPlace(n))
        return false;
    std::unique_ptr<fftwf_complex[], FftwDeleter> scratch(fftwf_alloc_complex(n));
    if (!scratch)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        scratch[i][0] = inRe[i];
        scratch[i][1] = inIm != nullptr ? inIm[i] : 0.0f;
    }
    if (!Ysk::Z5M::FftPlanCache::executeInPlace(&scratch[0][0], n, inverse))
        return false;
    if (!inverse) {
        for (std::uint32_t i = 0; i < n; ++i) {
            outRe[i] = scratch[i][0];
            outIm[i] = scratch[i][1];
        }
        return true;
    }
    const float scale = 1.0f / static_cast<float>(n);
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i) {
        outRe[i] = scratch[i][0] * scale;
        outIm[i] = scratch[i][1] * scale;
        peak = std::max(peak, std::fabs(outRe[i]));
    }
    if (peak != 0.0f) {
        for (std::uint32_t i = 0; i < n; ++i)
            outRe[i] /= peak;
    }
    return true;
}

} // namespace Vudarar::Dsp
