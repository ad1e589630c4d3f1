#pragma once
// Seven detuned band-limited oscillators summed in one event-driven generator: a master and six
// side oscillators whose edges drop band-limited impulses into a 32-slot ring, and a leaky
// integrator that turns the edges into saws, or squares as the shape control rises, with a
// square an octave down mixed in. A plain record embedded in a voice: reset, setControls and
// sample on the audio thread, without allocation (the impulse table is built before, by the
// owner's first call to SevenSawImpulseTable::entries).

#include <cstdint>

namespace Ysk::Z5M {

struct SevenSawOscillator {
    static constexpr int kRingSize = 32;
    static constexpr int kSides = 6;
    static constexpr int kOscillators = kSides + 1;
    static constexpr int kMaster = kSides; // the index of the master oscillator
    // Master periods a sample at most; the master runs at twice the note frequency.
    static constexpr float kMaxIncrement = 0.4f;
    static constexpr float kMaxSpread = 2.0f;
    static constexpr float kSpreadScale = 0.25f; // spread = 0.25 × detune²
    // The integrator's pull: (0.2243 × spread² + 7) × (1 − shape) holds the saw's mean at 0.
    static constexpr float kSlopeSpread = 0.2243f;
    static constexpr float kSlopeBase = 7.0f;
    static constexpr float kResetIntegrator = -3.0f;
    static constexpr float kSideSign = 0.707f;
    // Side oscillator j's period is 1 + spread × this, in master periods.
    static constexpr float kSideDetunes[kSides] = {-0.2775f, 0.04995f, 0.17205f, -0.06105f, 0.2775f, -0.160025f};

    std::int32_t ringIndex = 0;
    float ring[kRingSize] = {};
    float integrator = kResetIntegrator;
    float spread = 0.0f;
    float baseHeight = 1.0f;
    float subLevel = 0.0f;
    float slope = 0.0f;
    float phase = 1.0f;
    std::int64_t pending = kMaster;
    float nextEvent = 1.0f;
    float eventTimes[kSides] = {};
    float signs[kOscillators] = {};
    float subSigns[kOscillators] = {};

    // Ring and integrator cleared, the master's edge due, the side oscillators at random phases
    // (from the calling thread's generator).
    void reset();
    // The control-tick terms from the voice's detune (its accumulator: negative means no spread),
    // shape (0 saw .. 1 square) and sub level.
    void setControls(float detune, float shape, float sub);
    // A phase increment the oscillator can follow: at most kMaxIncrement; 0 for one that is not
    // a positive number.
    static float limitIncrement(float increment);
    // One output sample at `increment` master periods a sample (held by limitIncrement).
    float sample(float increment);

private:
    void addEdge(float past, float increment);
};

} // namespace Ysk::Z5M
