#pragma once
// Unnormalised out-of-place complex FFT over interleaved (real, imaginary) floats, the per-bin
// phase advance that spectral effects give a spectrum before its inverse, and polar conversions.
// Runs on any thread; takes no memory for sizes made ready with prepareComplexFFT up to
// FftPlanCache::kAllocationFreeSize. A caller that works "in place" owns a second buffer.

namespace Ysk::Z5M {

// Plans size n (a power of two) off the audio thread; false when n cannot be planned.
bool prepareComplexFFT(unsigned n);

// Transforms the n complex values at input (2n floats, left as they were) into output (2n
// floats); the two must not overlap. Forward uses e^(-i...), inverse e^(+i...), no 1/n either
// way. A size that is not a power of two, a null or an overlapping buffer leaves output untouched.
void complexFFT(const float* input, float* output, unsigned n, bool inverse);

// The same transform in place, through FFTW's in-place plans, which take memory at every
// execution: for tables built off the audio thread.
void complexFFTInPlace(float* data, unsigned n, bool inverse);

// When phaseIncrements is not null and phaseScale > 0, rotates every bin k with startBin < k < n
// of the n complex values at spectrum by phaseIncrements[k] × phaseScale (wrapped once into
// -pi..pi), in place; otherwise changes nothing.
void advancePhases(float* spectrum, unsigned n, const float* phaseIncrements, int startBin, float phaseScale);

// Stores sqrt(x² + y²) and returns atan2(y, x) (0 when both are 0).
float toPolar(float* magnitudeOut, float y, float x);
// Stores magnitude × sin(phase) in first and magnitude × cos(phase) in second.
void fromPolar(float* first, float* second, float phase, float magnitude);

} // namespace Ysk::Z5M
