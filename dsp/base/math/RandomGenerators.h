#pragma once
// The library's random numbers: a per-thread 23-bit generator behind free functions
// (any thread; lock-free and allocation-free once the process seed is read, which
// warmUpRandom does off the audio thread), FastNoise16 that modules embed by value
// (owner's thread), and the phase-accumulator record clearPhasor resets.

#include "dsp/oscillators/VSimd.h"

#include <cstdint>

namespace Ysk::Z5M {

// Reads the operating system's random device once per process, if nobody has yet.
// Owners call it from prepare; the first draw anywhere does it otherwise.
void warmUpRandom();

float randomUnipolar();  // [0, 1)
float randomBipolar();   // [-1, 1)
Vudarar::Dsp::Float4 randomUnipolar4();
Vudarar::Dsp::Float4 randomBipolar4();
void fillRandomUnipolar(float* out, long count);
void fillRandomBipolar(float* out, long count);
// |normal deviate| × sigma; a fresh unipolar value when that exceeds 1.
float randomHalfGaussian(float sigma);

// Test seams for the calling thread's generator.
namespace RandomTesting {
// Seeds as a thread's first draw does (the seed is forced odd).
void seedThisThread(std::uint32_t seed);
// Sets the raw state; the next draw advances it first.
void setThisThreadState(std::uint32_t state);
std::uint32_t thisThreadState();
} // namespace RandomTesting

// A 16-bit linear congruential generator: state = state × 13709 + 13849 (mod 65536).
class FastNoise16 {
public:
    static constexpr std::uint16_t kMultiplier = 13709;
    static constexpr std::uint16_t kIncrement = 13849;
    static constexpr std::uint16_t kDefaultSeed = 1234;

    FastNoise16() = default;
    explicit FastNoise16(int seed) { setSeed(seed); }

    void setSeed(int seed) { state = static_cast<std::uint16_t>(seed); }
    std::uint16_t nextRaw()
    {
        state = static_cast<std::uint16_t>(static_cast<std::uint32_t>(state) * multiplier + increment);
        return state;
    }
    // 0 … 1.
    float nextUnipolar() { return static_cast<float>(nextRaw()) * kUnipolarScale; }
    // -1 … 1.
    float next() { return static_cast<float>(nextRaw()) * kBipolarScale - 1.0f; }

private:
    static constexpr float kUnipolarScale = 1.5259022e-5f;
    static constexpr float kBipolarScale = 3.0518044e-5f;

    std::uint16_t multiplier = kMultiplier;
    std::uint16_t increment = kIncrement;
    std::uint16_t state = kDefaultSeed;
};

// The frequency shifter's quadrature oscillator: a wrapping 32-bit phase, its increment and the
// sine and cosine outputs; its user steps it.
struct QuadratureOscillator {
    std::uint32_t phase = 0;
    std::uint32_t increment = 0;
    float sine = 0.0f;
    float cosine = 0.0f;
};

void clearPhasor(QuadratureOscillator* record);

} // namespace Ysk::Z5M
