#include "dsp/wavetables/WavetableFft.h"

#include "dsp/blocks/spectral/FftPlanCache.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace Vudarar::Dsp {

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
    if (!Ysk::Z5M::FftPlanCache::prepare(n))
        return false;
    // Interleaved copies of the input and of the transform; false when memory runs out.
    const std::size_t floats = 2 * static_cast<std::size_t>(n);
    std::unique_ptr<float[]> interleaved(new (std::nothrow) float[floats]);
    std::unique_ptr<float[]> transformed(new (std::nothrow) float[floats]);
    if (!interleaved || !transformed)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        interleaved[2 * i] = inRe[i];
        interleaved[2 * i + 1] = inIm != nullptr ? inIm[i] : 0.0f;
    }
    if (!Ysk::Z5M::FftPlanCache::execute(interleaved.get(), transformed.get(), n, inverse))
        return false;
    if (!inverse) {
        for (std::uint32_t i = 0; i < n; ++i) {
            outRe[i] = transformed[2 * i];
            outIm[i] = transformed[2 * i + 1];
        }
        return true;
    }
    const float scale = 1.0f / static_cast<float>(n);
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i) {
        outRe[i] = transformed[2 * i] * scale;
        outIm[i] = transformed[2 * i + 1] * scale;
        peak = std::max(peak, std::fabs(outRe[i]));
    }
    if (peak != 0.0f) {
        for (std::uint32_t i = 0; i < n; ++i)
            outRe[i] /= peak;
    }
    return true;
}

} // namespace Vudarar::Dsp
