#pragma once
// What the vocal pitch modules share about keys and scales: the scale table (per pitch class
// relative to the key, the semitones to the scale note it is corrected to), the note names, the
// Voice Range, Key and Scale value types, and the glide a correction takes towards its target.
// Constants and pure functions; types built on first use and read-only afterwards.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

namespace Ysk::Z5M::VocalScales {

constexpr int kPitchClasses = 12;
constexpr int kScales = 14;
constexpr int kChromatic = 9;
constexpr int kScaleOffsets[kScales][kPitchClasses] = {
    { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0 },      // Major
    { 0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, -1 },   // Minor
    { 0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 1, 0 },    // Harm Min
    { 0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0 },     // Melo Min
    { 0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 0, -1 },    // Dorian
    { 0, 0, -1, 0, -1, 0, 1, 0, 0, -1, 0, -1 },  // Phrygian
    { 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0 },      // Lydian
    { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1 },     // Mixo
    { 0, 0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1 }, // Locrian
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },      // Chromatic
    { 0, -1, 1, 0, -1, 0, 1, 0, -1, -2, 0, -1 }, // Penta
    { 0, -1, -2, 1, 0, -1, 1, 0, -1, -2, 2, 1 }, // Maj Triad
    { 0, -1, 1, 0, -1, 2, 1, 0, -1, -2, 2, 1 },  // Min Triad
    { 0, -1, -2, -3, -4, -5, -6, 5, 4, 3, 2, 1 }, // Root
};
constexpr const char* kNoteNames[kPitchClasses] = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };
constexpr float kSemitoneRatio = 1.0594631f;
constexpr float kSustainAfterMs = 200.0f; // a note held this long glides at the sustain time
constexpr float kMaxStepSemitones = 2.0f;

const vqParameterTypeString* typeVoiceRange();
const vqParameterTypeString* typeKey();
const vqParameterTypeString* typeScale();
const vqParameterTypeFloat* typeReference(); // 420..460 "Hz" "%.1f"

// The glide time once a note is held: t below 5 ms; (t − 5) × 5 + 5 up to 20 ms; 80 ms up to
// 80 ms; t above.
float sustainTime(float retuneMs);

// One period's move of `shift` towards `target` (semitones): over half the time that runs from
// the retune to the sustain time as the note is held, never past the target and at most
// kMaxStepSemitones. Answers the new shift.
float glide(float shift, float target, float noteTimeMs, float retuneMs, float sustainMs, float periodMs);

// Zeroes a filter state that has decayed below `floor`, before it reaches the denormals.
inline void flushState(float& state, float floor)
{
    if (state < floor && state > -floor)
        state = 0.0f;
}

// x mod 12 in 0..11, also for negative x.
inline int pitchClass(int x)
{
    return ((x % kPitchClasses) + kPitchClasses) % kPitchClasses;
}

} // namespace Ysk::Z5M::VocalScales
