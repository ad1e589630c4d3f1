#pragma once
// Linear prediction (autocorrelation and Levinson-Durbin) into reflection coefficients, and the
// lattice filter that runs all-pole or all-zero passes over coefficients its owner keeps. configure
// allocates when the order or row count changes (owner's prepare, or per frame at an unchanged
// order); the analysis and both passes run on the audio thread without allocating.

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

// Highest order the analysis handles; its working arrays live on the stack.
constexpr std::int64_t kMaxPredictionOrder = 64;

// Fills p reflection coefficients from n samples (no window applied) and returns the square root
// of the final prediction error, 0 when it fell below 1e-20. An order above kMaxPredictionOrder
// returns 0 and leaves reflectionOut untouched.
float lpcFromSignal(float* reflectionOut, std::int64_t p, const float* x, std::int64_t n);
// The same recursion from the autocorrelation r[0..p].
float lpcFromAutocorrelation(float* reflectionOut, std::int64_t p, const float* r);

class LatticeFilter {
public:
    static constexpr double kNoiseCorrection = 1.001;
    static constexpr double kErrorFloor = 1e-20;

    LatticeFilter() = default;

    // Keeps the pointers; reallocates and zeroes the state only when p or the row count changed.
    void configure(const float* reflection, std::int64_t p, const float* gain, std::int64_t rows);
    void clear();

    // Synthesis 1/A(z), in place over count samples stepping by stride floats. With several rows
    // each sample advances to the next row first, so interleaved channels share one object.
    void processAllPole(float* x, std::int64_t count, std::int64_t stride);
    // Analysis A(z), the inverse of processAllPole.
    void processAllZero(float* x, std::int64_t count, std::int64_t stride);

    std::int64_t getOrder() const { return order; }
    std::int64_t getRows() const { return rows; }

private:
    float* nextRow();

    std::int64_t rows = 1;
    std::int64_t cursor = 0;
    std::int64_t order = 0;
    const float* gain = nullptr;
    const float* reflection = nullptr;
    std::vector<float> storage; // rows state rows of order + 1 values, then two work rows
};

} // namespace Ysk::Z5M
