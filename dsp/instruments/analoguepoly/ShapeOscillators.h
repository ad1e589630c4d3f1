#pragma once
// The band-limited shape oscillators of the AnaloguePoly voice: a core that morphs from triangle
// through saw to pulse by adding table impulses at each jump and corner, a five-fold stack of it,
// and a second oscillator with hard sync and interpolated noise. Plain state, audio thread only.

#include <cstdint>

namespace Ysk::Z5M {

// The impulse of a jump, 16 taps at 64 fractional phases (entry 64 j + i at j + i / 64 samples),
// centred 8 samples into its span; built once, shared, read-only.
class PolyImpulseTable {
public:
    static constexpr int kTaps = 16;
    static constexpr int kPhases = 64;
    static constexpr int kSize = kTaps * kPhases + 1;
    static constexpr float kTapSum = 0.975f;
    static const float* values();
};

// A 16-slot ring of impulses waiting to be integrated.
struct PolyImpulseRing {
    float slots[PolyImpulseTable::kTaps] = {};
    std::int32_t read = 0;
    // Adds amplitude × the impulse at fraction f (clamped to 0..1) from the read slot on.
    void add(float f, float amplitude);
    float take();
};

struct PolyShapeCore {
    static constexpr float kStartOutput = 0.681337f;
    static constexpr float kStartCorner = -2.24575f;
    PolyImpulseRing steps, corners;
    bool pulseHigh = false, cornerPending = false;
    float phase = 0.0f, corner = kStartCorner, output = kStartOutput;
    // T, Q and PW of the shape; the wrap fraction (or −1) goes to wrap.
    float next(float d, float triangle, float saw, float width, float* wrap);
};

struct PolyShape {
    float triangle = 0.0f, saw = 1.0f, width = 0.5f;
    // −1 triangle, 0 saw, towards 1 square, above 1 pulses of width s / 2.
    void set(float s);
};

struct ShapeOscillator {
    PolyShapeCore core;
    PolyShape shape;
    float next(float d, float* wrap) { return core.next(d, shape.triangle, shape.saw, shape.width, wrap); }
};

struct QuadShapeOscillator {
    static constexpr int kCores = 5;
    PolyShapeCore cores[kCores];
    PolyShape shape;
    // The sum of the five; the wrap fraction of the first.
    float next(const float* d, float* wrap);
};

struct SyncShapeOscillator {
    static constexpr float kSyncLow = 0.988f;
    static constexpr float kSyncHigh = 1.096824f;
    PolyImpulseRing steps;
    bool pulseHigh = true;
    float noiseAmount = 0.0f, saw = 1.0f, width = 0.5f;
    float phase = 0.0f, output = 0.5f, last = 0.5f;
    float noisePhase = 1.0f, noiseRate = 0.0f, noiseA = 0.0f, noiseB = 0.0f;
    // Triangle amounts become the noise amount here.
    void setShape(float s);
    void setPhase(float phi);
    // wrap: oscillator 1's wrap fraction in this sample, or −1.
    float next(bool sync, float d2, float noise, float wrap, float d1);

private:
    void edges(float d);
};

} // namespace Ysk::Z5M
