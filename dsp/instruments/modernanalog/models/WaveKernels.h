#pragma once
// Band-limited waveform kernels of the modern analogue oscillator: the naive wave enters a
// 16-slot ring as differences and every jump as a band-limited impulse at its sub-sample
// position; the output is the running sum of what leaves the ring. Also the phase shaper,
// drive and quantiser stages and the rules that choose them. Plain functions on plain records,
// called per sample on the owner's audio thread; no allocation.

#include <cstdint>
#include <type_traits>

namespace Ysk::Z5M {

// A 16-slot ring of pending differences, with the impulse that spreads a jump over it.
struct BlepRing {
    static constexpr int kSlots = 16;
    static constexpr int kMask = kSlots - 1;
    // Differences enter this many slots ahead, in line with the impulses' centre.
    static constexpr int kCentre = 8;

    // Adds a jump of size a, fraction samples ago (held to 0..1), to the ring; answers the
    // sum of what it added.
    static float addJump(float* ring, std::int32_t writeIndex, float a, float fraction);
    // Takes the slot that leaves next, clears it and advances the index.
    static float take(float* ring, std::int32_t& writeIndex)
    {
        const float v = ring[writeIndex];
        ring[writeIndex] = 0.0f;
        writeIndex = (writeIndex + 1) & kMask;
        return v;
    }
};

struct WaveKernelState {
    std::int32_t writeIndex = 0;
    float ring[BlepRing::kSlots] = {};
    float lastPhase = 1.0f;
    float level = 0.0f;
    float sum = 0.0f;
    float pulseLevel = 0.0f;
    float pulsePhase = 1.0f;
    float pulseRatio = 2.0f;

    void reset();
    // The naive wave moves to v: its difference enters the ring's centre.
    void difference(float v)
    {
        ring[(writeIndex + BlepRing::kCentre) & BlepRing::kMask] += v - level;
        level = v;
    }
    // A band-limited jump of size a, `fraction` samples ago; the level follows what was added.
    void jump(float a, float fraction) { level += BlepRing::addJump(ring, writeIndex, a, fraction); }
    float output()
    {
        sum += BlepRing::take(ring, writeIndex);
        return sum;
    }
};

static_assert(std::is_trivially_copyable_v<WaveKernelState>, "voices copy kernel states freely");

// A kernel: state, its parameter (one value, four for the shaped sine), phase in 0..1 and
// phase increment per sample; answers the next output sample.
using WaveKernel = float (*)(WaveKernelState& state, const float* parameter, float x, float u);

struct ShaperCoefficients {
    float c0 = 0.0f, c1 = 1.0f, c2 = 0.0f, c3 = 0.0f;
};
using PhaseShaper = float (*)(float x, const ShaperCoefficients& c);

struct DriveCoefficients {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 1.0f, e = 0.0f, f = 1.0f, scale = 1.0f, offset = 0.0f;
};
using DriveStage = void (*)(float& x, const DriveCoefficients& c);

struct QuantiserCoefficients {
    float levels = 1.0f;
    std::int32_t levelCount = 1;
};
using Quantiser = void (*)(float& x, const QuantiserCoefficients& c);

namespace WaveKernels {

float plainSaw(WaveKernelState& s, const float* p, float x, float u);
float shapedSaw(WaveKernelState& s, const float* p, float x, float u);
float plainSquare(WaveKernelState& s, const float* p, float x, float u);
float shapedSquare(WaveKernelState& s, const float* p, float x, float u);
float pulse(WaveKernelState& s, const float* p, float x, float u);
float sawPlusPulse(WaveKernelState& s, const float* p, float x, float u);
float sawTimesPulse(WaveKernelState& s, const float* p, float x, float u);
float plainTriangle(WaveKernelState& s, const float* p, float x, float u);
float shapedTriangle(WaveKernelState& s, const float* p, float x, float u);
float plainSine(WaveKernelState& s, const float* p, float x, float u);
float shapedSine(WaveKernelState& s, const float* p, float x, float u);

float identityShaper(float x, const ShaperCoefficients& c);
float skewA(float x, const ShaperCoefficients& c);
float skewB(float x, const ShaperCoefficients& c);

void noDrive(float& x, const DriveCoefficients& c);
void softKneeDrive(float& x, const DriveCoefficients& c);
void hardClipDrive(float& x, const DriveCoefficients& c);

void noQuantiser(float& x, const QuantiserCoefficients& c);
void quantise(float& x, const QuantiserCoefficients& c);

} // namespace WaveKernels

// Wave types of the oscillator's list; 9 and above are models.
namespace WaveType {
constexpr int kSaw = 0, kSquare = 1, kPulse = 2, kSawPlusPulse = 3, kSawTimesPulse2 = 4, kSawTimesPulse3 = 5,
              kSawTimesPulse4 = 6, kTriangle = 7, kSine = 8, kFirstModel = 9, kCount = 20;
} // namespace WaveType

struct KernelSelection {
    WaveKernel main = nullptr;
    WaveKernel second = nullptr;
    float parameter[4] = {};
    float pulseRatio = 0.0f; // 0: the wave sets no ratio
    float subThreshold = 0.5f;
    float gain = 1.0f;
};

struct ShaperSelection {
    PhaseShaper shaper = nullptr;
    ShaperCoefficients coefficients;
};

struct DriveSelection {
    DriveStage stage = nullptr;
    DriveCoefficients coefficients;
};

struct QuantiserSelection {
    Quantiser stage = nullptr;
    QuantiserCoefficients coefficients;
};

struct FmDepths {
    float exponential = 0.0f;
    float linear = 0.0f;
};

struct SweepSettings {
    float ratio = 1.0f;
    float amount = 0.0f;
};

namespace WaveSelection {

// Kernels, parameter, sub trigger threshold and gain of wave `wave` at smoothed shape s.
KernelSelection selectKernel(int wave, float s);
// The skew v: identity within 1.01 of straight, else skew A below 0.5 and skew B above.
ShaperSelection selectShaper(float v);
// Drive D and knee K (both smoothed).
DriveSelection selectDrive(float drive, float knee);
QuantiserSelection selectQuantiser(float crush);
FmDepths setFmDepth(float v);
SweepSettings setSweep(float ratio, float amount);
// The skew coefficients for a bend k ≥ 1 (also the shaped sine's).
ShaperCoefficients skewCoefficients(float k);

} // namespace WaveSelection

} // namespace Ysk::Z5M
