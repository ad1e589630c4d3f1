#pragma once
// The process's one set of FFTW plans: in-place interleaved complex transforms, forward and
// inverse, and out-of-place real-to-complex / complex-to-real transforms, per power-of-two size. Planning (prepare) allocates and runs under one mutex on a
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

    // Real transforms of n real points (n/2 + 1 complex bins), out of place and unaligned, both
    // directions; same size range and the same planner mutex as the complex plans.
    static bool prepareReal(unsigned n);
    // The real plan of size n (forward: real to complex; inverse: complex to real), or null. Lock-free.
    static fftwf_plan findReal(unsigned n, bool inverse);
    // Unnormalised forward transform of n reals into n/2 + 1 bins through a prepared plan; false
    // (output untouched) when size n was never prepared. Never plans.
    static bool executeRealForward(const float* input, fftwf_complex* output, unsigned n);
    // Unnormalised inverse transform of n/2 + 1 bins into n reals; the bins are overwritten.
    // False (output untouched) when size n was never prepared. Never plans.
    static bool executeRealInverse(fftwf_complex* input, float* output, unsigned n);
};

} // namespace Ysk::Z5M
