#pragma once
// In-place unnormalised complex FFT over interleaved (real, imaginary) floats, with an optional
// per-bin phase advance before the inverse transform, and polar conversions. Runs on any thread;
// allocation-free for sizes made ready with prepareComplexFFT.

namespace Ysk::Z5M {

// Plans size n (a power of two) off the audio thread; false when n cannot be planned.
bool prepareComplexFFT(unsigned n);

// Forward uses e^(-i...), inverse e^(+i...), no 1/n either way. For the inverse, when
// phaseIncrements is not null and phaseScale > 0, every bin k with startBin < k < n is first
// rotated by phaseIncrements[k] × phaseScale (wrapped once into -pi..pi). Sizes that are not a
// power of two are left untouched.
void complexFFT(float* data, unsigned n, bool inverse, const float* phaseIncrements = nullptr, int startBin = 0,
    float phaseScale = 0.0f);

// Stores sqrt(x² + y²) and returns atan2(y, x) (0 when both are 0).
float toPolar(float* magnitudeOut, float y, float x);
// Stores magnitude × sin(phase) in first and magnitude × cos(phase) in second.
void fromPolar(float* first, float* second, float phase, float magnitude);

} // namespace Ysk::Z5M
