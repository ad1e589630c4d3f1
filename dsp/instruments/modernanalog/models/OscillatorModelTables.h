#pragma once
// The constant tables the oscillator models share: coarse and fine semitone factors, a
// 1024-point sine and the ratio knob's semitone curve. Built once before main (and on first use
// from any static initialiser), read-only afterwards from any thread.

#include <cstdint>

namespace Ysk::Z5M {

struct OscillatorModelTables {
    static constexpr int kSemitoneSteps = 256;
    static constexpr int kSemitoneCentre = 128;
    static constexpr int kSineSize = 1024;
    static constexpr int kRatioKnobSteps = 128;

    // coarse[n] = 2^((n − 128) / 12), fine[n] = 2^(n / (256 × 12)).
    float coarse[kSemitoneSteps];
    float fine[kSemitoneSteps];
    // sine[n] = sin(2πn / 1024) for n = 0 … 1024.
    float sine[kSineSize + 1];
    // The ratio knob in semitones at c × 128 (129 values and a guard 0).
    float ratioKnob[kRatioKnobSteps + 2];

    static const OscillatorModelTables& get();

    // The factor of s semitones (−128 … 127.99; outside, the nearest end).
    static float semitones(float s);
    // The sine at x cycles (any x), interpolated.
    static float sineAt(float x);
    // The sine at an unsigned phase (one cycle = 2³²), interpolated with the low 22 bits.
    static float sineAtPhase(std::uint32_t phase);
    // The ratio knob's semitones at c (0..1), interpolated.
    static float ratioKnobSemitones(float c);
};

} // namespace Ysk::Z5M
