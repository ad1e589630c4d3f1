/*
 * Supplies the value types for voice range, key, scale and reference pitch, and the timing of
 * pitch correction. sustainTime derives a slower time for held notes, and glide blends it with the
 * retune time to move a shift one period closer to its target.
 */
#include "dsp/effects/vocal/VocalScales.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::VocalScales {

namespace {
constexpr float kVocalSustainFloorMs = 5.0f;
constexpr float kVocalSustainSteepUntilMs = 20.0f;
constexpr float kVocalSustainSteepSlope = 5.0f;
constexpr float kVocalSustainPlateauMs = 80.0f;
} // namespace

const vqParameterTypeString* typeVoiceRange()
{
    static const vqParameterTypeString type("Very Low|Low|Mid|High|Very High", -1);
    return &type;
}

const vqParameterTypeString* typeKey()
{
    static const vqParameterTypeString type("A|A#|B|C|C#|D|D#|E|F|F#|G|G#", -1);
    return &type;
}

const vqParameterTypeString* typeScale()
{
    static const vqParameterTypeString type(
        "Major|Minor|Harm Min|Melo Min|Dorian|Phrygian|Lydian|Mixo|Locrian|Chromatic|Penta|Maj Triad|Min Triad|Root", -1);
    return &type;
}

const vqParameterTypeFloat* typeReference()
{
    static const vqParameterTypeFloat type("Hz", "%.1f", 420.0f, 460.0f);
    return &type;
}

float sustainTime(float t)
{
    if (t < kVocalSustainFloorMs)
        return t;
    // The pieces join without a jump: 10 ms gives 30, and 20 ms would give 15 * 5 + 5 = 80, the
    // plateau.
    if (t < kVocalSustainSteepUntilMs)
        return (t - kVocalSustainFloorMs) * kVocalSustainSteepSlope + kVocalSustainFloorMs;
    if (t < kVocalSustainPlateauMs)
        return kVocalSustainPlateauMs;
    return t;
}

float glide(float shift, float target, float noteTimeMs, float retuneMs, float sustainMs, float periodMs)
{
    const float s = std::min(1.0f, noteTimeMs / kSustainAfterMs);
    // A note held 100 ms, with times of 31.6 and 80, has s = 0.5 and a time of 27.9 ms.
    const float time = ((1.0f - s) * retuneMs + s * sustainMs) * 0.5f;
    const float r = target - shift;
    float step = time > 0.0f ? r / time * periodMs : r;
    // A period longer than the glide time would overshoot, so the step is limited to the remaining
    // distance.
    step = r > 0.0f ? std::min(r, step) : std::max(r, step);
    step = std::clamp(step, -kMaxStepSemitones, kMaxStepSemitones);
    return shift + step;
}

} // namespace Ysk::Z5M::VocalScales
