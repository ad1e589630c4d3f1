/*
 * Runs up to four overlapping frames through transform, spectral edit and inverse transform, one
 * sample at a time. Each frame buffer serves both ways: a slot gives up its processed sample just
 * before it takes the new input, so output trails input by fftSize samples. setup must succeed
 * before process produces sound, and the two share the frames and positions without locking, so
 * they must not run concurrently.
 */
#include "dsp/blocks/spectral/OverlapFFT.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/blocks/spectral/ComplexFFT.h"
#include "dsp/blocks/spectral/FftPlanCache.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

bool OverlapFFT::setup(int size, int newOverlap)
{
    // The sign is tested first because a negative size would turn into a huge unsigned one.
    if (size <= 0 || !FftPlanCache::executesWithoutMemory(static_cast<unsigned>(size)))
        return false;
    if (size != fftSize) {
        // Planning comes before any buffer is resized, so a failure leaves the earlier setup
        // intact.
        if (!prepareComplexFFT(static_cast<unsigned>(size)))
            return false;
        window.assign(static_cast<std::size_t>(size), 0.0f);
        // The window is applied on the way in and on the way out, so dividing by sqrt(size) twice
        // cancels the factor of size that the unnormalised transform pair adds.
        const double scale = kWindowLevel / std::sqrt(static_cast<double>(size));
        for (int i = 0; i < size; ++i)
            window[static_cast<std::size_t>(i)]
                = static_cast<float>((1.0 - std::cos(DspMath::kTwoPiDouble * i / static_cast<double>(size))) * scale);
        for (auto& frame : frames)
            frame.assign(2 * static_cast<std::size_t>(size), 0.0f);
        spectrum.assign(2 * static_cast<std::size_t>(size), 0.0f);
        fftSize = size;
    }
    overlap = std::min(newOverlap, kMaxOverlap);
    for (auto& frame : frames)
        std::fill(frame.begin(), frame.end(), 0.0f);
    std::fill(spectrum.begin(), spectrum.end(), 0.0f);
    // Size 1024 with overlap 4 starts the frames at 0, 256, 512 and 768. The f < overlap test also
    // avoids dividing by an overlap of 0.
    for (int f = 0; f < kMaxOverlap; ++f)
        positions[static_cast<std::size_t>(f)] = f < overlap ? f * fftSize / overlap : 0;
    return true;
}

void OverlapFFT::process(float* const* in, float* const* out, std::int64_t count, std::int64_t offset)
{
    if (out == nullptr || out[0] == nullptr || out[1] == nullptr || count <= 0)
        return;
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    if (overlap < 1 || fftSize == 0 || in == nullptr || in[0] == nullptr) {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
        return;
    }
    const float* input = in[0] + offset;
    const unsigned size = static_cast<unsigned>(fftSize);
    for (std::int64_t i = 0; i < count; ++i) {
        // Read before either output is written, so out[0] or out[1] may be the same buffer as
        // in[0].
        const float x = input[i];
        float y = 0.0f;
        for (int f = 0; f < overlap; ++f) {
            float* frame = frames[static_cast<std::size_t>(f)].data();
            int p = positions[static_cast<std::size_t>(f)];
            const float w = window[static_cast<std::size_t>(p)];
            // The old sample must be read before the next line overwrites its slot with input.
            // Only the real part is heard; the imaginary part is cleared for the next transform.
            y += frame[2 * p] * w;
            frame[2 * p] = x * w;
            frame[2 * p + 1] = 0.0f;
            if (++p == fftSize) {
                // Goes through a separate spectrum buffer because complexFFT refuses overlapping
                // input and output.
                complexFFT(frame, spectrum.data(), size, false);
                processSpectrum(spectrum.data(), fftSize);
                advancePhases(spectrum.data(), size, phaseIncrements, startBin, phaseScale);
                complexFFT(spectrum.data(), frame, size, true);
                p = 0;
            }
            positions[static_cast<std::size_t>(f)] = p;
        }
        left[i] = y;
        right[i] = y;
    }
}

} // namespace Ysk::Z5M
