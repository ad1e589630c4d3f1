#pragma once
// The process's one set of FFTW plans, per power-of-two size: out-of-place interleaved complex
// transforms, forward and inverse, and out-of-place real-to-complex / complex-to-real transforms,
// all unaligned (any buffer alignment gives the same result). Planning (prepare) allocates and
// runs under one mutex on a preparing thread; plan lookup and execute are lock-free, and execute
// takes no memory up to kAllocationFreeSize points: safe from the audio thread there.
//
// The complex plans are out of place because FFTW's in-place complex plans take scratch memory
// (malloc and free inside libfftw3f) at every execution, forward from 64 points and both ways
// from 1024, which no flag avoids; a caller that works "in place" owns a second buffer, made at
// its prepare.

#include <fftw3.h>

namespace Ysk::Z5M {

class FftPlanCache {
public:
    // Largest planned size is 2^kMaxLog2 complex points.
    static constexpr unsigned kMaxLog2 = 20;
    // Executing a complex plan of at most 2^kAllocationFreeLog2 points, either direction, takes
    // no memory; a test checks every such size both ways. The audio thread executes at most 8192
    // points (PitchShift's frame at 192 kHz). FFTW 3.3's estimated out-of-place plans are
    // allocation-free up to 2^18 as measured; from 2^19 on they use a buffered solver that
    // allocates at each execution. Larger sizes are for preparing and UI threads only: they plan
    // and execute as the others do, and may allocate.
    static constexpr unsigned kAllocationFreeLog2 = 16;
    static constexpr unsigned kAllocationFreeSize = 1u << kAllocationFreeLog2;

    // True for a power of two from 1 to 2^kMaxLog2.
    static bool isPlannable(unsigned n);
    // True for a plannable size whose execution takes no memory (at most kAllocationFreeSize).
    static bool executesWithoutMemory(unsigned n);
    // Plans both directions of size n unless present; false for a size that cannot be planned.
    static bool prepare(unsigned n);
    // The plan of size n, or null when nobody prepared it. Lock-free.
    static fftwf_plan find(unsigned n, bool inverse);
    // Unnormalised out-of-place transform of n interleaved complex values (2n floats) from input
    // into output; input is left as it was. The two buffers must not overlap. Plans first (under
    // the mutex, allocating) when size n was never prepared. False, output untouched, for an
    // unplannable size, a null buffer or overlapping buffers.
    static bool execute(const float* input, float* output, unsigned n, bool inverse);
    // In-place transform of n interleaved complex values, planned first (under the mutex,
    // allocating) when needed. FFTW's in-place plans take scratch memory at each execution: for
    // preparing and UI threads only, where tables and displays are built from them.
    static bool prepareInPlace(unsigned n);
    static bool executeInPlace(float* data, unsigned n, bool inverse);
    // Plans made so far: what tests compare to show that a call planned nothing.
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
