// A plain uniformly partitioned overlap-save convolution on the shared FFTW plans: the
// reference the convolution engines and the convolver are measured against. Benchmark thread.

#pragma once

#include "dsp/blocks/spectral/FftPlanCache.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <vector>

namespace Felu::Bench {

// One impulse, partitions of the block size; each process call takes exactly one block.
class ReferenceOverlapSave {
public:
    // A real transform of 2n samples yields n + 1 distinct bins, hence block + 1.
    ReferenceOverlapSave(std::size_t block, const std::vector<float>& ir) : n(block), bins(block + 1)
    {
        Ysk::Z5M::FftPlanCache::prepareReal(static_cast<unsigned>(2 * n));
        // Rounds up so a partial last partition counts: 1000 taps at n = 512 give 1511 / 512 = 2.
        count = (ir.size() + n - 1) / n;
        irSpectra.assign(count * bins, {});
        history.assign(count * bins, {});
        frame.assign(2 * n, 0.0f);
        std::vector<float> padded(2 * n);
        for (std::size_t p = 0; p < count; ++p) {
            std::fill(padded.begin(), padded.end(), 0.0f);
            // Only the first half is filled; the zero second half confines circular wrap-around to
            // the output's first n samples. Dividing by 2n here offsets FFTW's unscaled forward
            // and inverse pair.
            for (std::size_t k = 0; k < n && p * n + k < ir.size(); ++k)
                padded[k] = ir[p * n + k] / static_cast<float>(2 * n);
            forward(padded.data(), &irSpectra[p * bins]);
        }
        sum.assign(bins, {});
        time.assign(2 * n, 0.0f);
    }

    // The input is copied before the output is written, so both may be the same buffer.
    void process(const float* in, float* out)
    {
        std::copy(frame.begin() + static_cast<std::ptrdiff_t>(n), frame.end(), frame.begin());
        std::copy(in, in + n, frame.begin() + static_cast<std::ptrdiff_t>(n));
        // Stepping backwards puts the spectrum from p calls ago at position + p, modulo count.
        // With count 3, moving from 0 to 2 leaves the previous block at 0 and the older one at 1.
        position = position == 0 ? count - 1 : position - 1;
        forward(frame.data(), &history[position * bins]);
        std::fill(sum.begin(), sum.end(), std::complex<float>{});
        for (std::size_t p = 0; p < count; ++p) {
            const std::complex<float>* x = &history[((position + p) % count) * bins];
            const std::complex<float>* h = &irSpectra[p * bins];
            for (std::size_t k = 0; k < bins; ++k)
                sum[k] += x[k] * h[k];
        }
        Ysk::Z5M::FftPlanCache::executeRealInverse(reinterpret_cast<fftwf_complex*>(sum.data()), time.data(),
                                                   static_cast<unsigned>(2 * n));
        // The first n samples hold wrapped products; the last n equal the linear convolution.
        std::copy(time.begin() + static_cast<std::ptrdiff_t>(n), time.end(), out);
    }

private:
    void forward(const float* in, std::complex<float>* out)
    {
        Ysk::Z5M::FftPlanCache::executeRealForward(in, reinterpret_cast<fftwf_complex*>(out),
                                                   static_cast<unsigned>(2 * n));
    }

    std::size_t n, bins, count = 0, position = 0;
    // history is a ring of count input spectra, bins values each, zeroed so early calls see
    // silence.
    std::vector<std::complex<float>> irSpectra, history, sum;
    std::vector<float> frame, time;
};

} // namespace Felu::Bench
