#pragma once
// The process's one set of FFTW plans: in-place interleaved complex transforms, forward and
// inverse, per power-of-two size. Planning (prepare) allocates and runs under one mutex on a
// preparing thread; plan lookup and execute are lock-free and safe from the audio thread.

#include <fftw3.h>

namespace Ysk::Z5M {

class FftPlanCache {
public:
    // Largest planned size is 2^kMaxLog2 complex points.
    static constexpr unsigned kMaxLog2 = 20;

    // True for a power of two from 1 to 2^kMaxLog2.
    static bool isPlannable(unsigned n);
    // Plans both directions of size n unless present; false for a size that cannot be planned.
    static bool prepare(unsigned n);
    // The plan of size n, or null when nobody prepared it. Lock-free.
    static fftwf_plan find(unsigned n, bool inverse);
    // Unnormalised in-place transform of n interleaved complex values; plans first (under the
    // mutex, allocating) when size n was never prepared. False for an unplannable size.
    static bool execute(float* data, unsigned n, bool inverse);
    // Plans made so far. Planning allocates through FFTW's own allocator, which tests that count
    // operator new cannot see; they compare this count instead.
    static unsigned plansMade();
};

} // namespace Ysk::Z5M
