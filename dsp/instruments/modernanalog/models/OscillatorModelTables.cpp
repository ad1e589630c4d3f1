/*
 * Builds the shared lookup tables once and reads them with cheap index arithmetic, so the models
 * avoid pow and sin while rendering. Each lookup goes through get(), fetches the table and brings
 * its argument into range before indexing. The semitone lookup multiplies a coarse and a fine
 * factor; the sine and knob lookups interpolate linearly between neighbours, which is why those
 * tables carry an extra last entry.
 */
#include "dsp/instruments/modernanalog/models/OscillatorModelTables.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace Ysk::Z5M {

namespace OscillatorModelTablesHelpers {

constexpr float kModelTablesPhaseFraction = 1.0f / 4194304.0f; // 2⁻²²

// The ratio knob: plateaus at the whole and the musically useful ratios.
constexpr float kModelTablesRatioKnob[OscillatorModelTables::kRatioKnobSteps + 1] = {
    -12,     -12,     -12,     -11.84f, -11.84f, -11.84f, -11.11f, -10.38f, -9.65f,  -8.92f,  -8.19f,  -7.46f,  -6.73f,
    -6,      -6,      -6,      -5.546f, -5.091f, -4.637f, -4.182f, -4.182f, -4.182f, -3.659f, -3.137f, -2.614f, -2.091f,
    -1.568f, -1.046f, -0.523f, 0,       0,       0,       0.16f,   0.16f,   0.16f,   0.89f,   1.62f,   2.35f,   3.08f,
    3.81f,   4.54f,   5.27f,   6,       6,       6,       6.454f,  6.909f,  7.363f,  7.818f,  7.818f,  7.818f,  8.286f,
    8.753f,  9.221f,  9.688f,  9.688f,  9.688f,  10.266f, 10.844f, 11.422f, 12,      12,      12,      12.16f,  12.16f,
    12.16f,  12.63f,  13.1f,   13.569f, 14.039f, 14.039f, 14.039f, 14.908f, 15.776f, 16.645f, 17.513f, 17.513f, 17.513f,
    18,      18,      18,      18.51f,  19.02f,  19.02f,  19.02f,  19.818f, 19.818f, 19.818f, 20.664f, 21.51f,  21.51f,
    21.51f,  22.132f, 22.755f, 23.377f, 24,      24,      24,      24.51f,  25.02f,  25.02f,  25.02f,  25.474f, 25.929f,
    26.383f, 26.838f, 26.838f, 26.838f, 27.35f,  27.863f, 27.863f, 27.863f, 28.397f, 28.932f, 29.466f, 30,      30,
    30,      30.75f,  31.5f,   32.25f,  33,      33.75f,  34.5f,   35.25f,  36,      36,      36,      36,
};

// The tables exist before main, so no owner builds them on the audio thread.
[[maybe_unused]] const OscillatorModelTables& kBuilt = OscillatorModelTables::get();

} // namespace OscillatorModelTablesHelpers

const OscillatorModelTables& OscillatorModelTables::get()
{
    using namespace OscillatorModelTablesHelpers;
    // The initialiser of a function-local static runs once even when several threads arrive
    // together, so no caller sees a half-filled table.
    static const OscillatorModelTables* tables = [] {
        static OscillatorModelTables t;
        for (int n = 0; n < kSemitoneSteps; ++n) {
            t.coarse[n] = static_cast<float>(std::pow(2.0, (n - kSemitoneCentre) / 12.0));
            t.fine[n] = static_cast<float>(std::pow(2.0, n / (kSemitoneSteps * 12.0)));
        }
        // The loop includes kSineSize so that interpolation from the last step has a right-hand
        // neighbour.
        for (int n = 0; n <= kSineSize; ++n)
            t.sine[n] = static_cast<float>(std::sin(2.0 * DspMath::kPiDouble * n / kSineSize));
        std::copy(std::begin(kModelTablesRatioKnob), std::end(kModelTablesRatioKnob), t.ratioKnob);
        // At c = 1 the index is 128 and the lookup also reads entry 129. Its weight is 0 there, so
        // the result stays 36.
        t.ratioKnob[kRatioKnobSteps + 1] = 0.0f;
        return &t;
    }();
    return *tables;
}

// Splits s into whole semitones and 1/256 steps, rounding down. For 7.25, shifted is 135.25, so
// coarse[135] times fine[64] gives 2^(7.25/12), about 1.52.
float OscillatorModelTables::semitones(float s)
{
    const OscillatorModelTables& t = get();
    const float shifted = s + static_cast<float>(kSemitoneCentre);
    // Written as a negated comparison so that NaN also ends here, before the conversion to int,
    // which would be undefined for it.
    if (!(shifted > 0.0f))
        return t.coarse[0];
    if (shifted >= static_cast<float>(kSemitoneSteps - 1))
        return t.coarse[kSemitoneSteps - 1] * t.fine[kSemitoneSteps - 1];
    const int whole = static_cast<int>(shifted);
    const int part = std::min(static_cast<int>((shifted - static_cast<float>(whole)) * kSemitoneSteps), kSemitoneSteps - 1);
    return t.coarse[whole] * t.fine[part];
}

float OscillatorModelTables::sineAt(float x)
{
    const OscillatorModelTables& t = get();
    float f = x - std::floor(x);
    // A tiny negative x can round up to exactly 1 after the subtraction, and NaN or infinity gives
    // NaN; all of them become phase 0.
    if (!(f >= 0.0f && f < 1.0f))
        f = 0.0f;
    const float q = f * static_cast<float>(kSineSize);
    const int i = std::min(static_cast<int>(q), kSineSize - 1);
    return t.sine[i] + (t.sine[i + 1] - t.sine[i]) * (q - static_cast<float>(i));
}

float OscillatorModelTables::sineAtPhase(std::uint32_t phase)
{
    using namespace OscillatorModelTablesHelpers;
    const OscillatorModelTables& t = get();
    // The top ten bits give 0 to 1023, so i + 1 stays inside the table without a clamp. Phase
    // 0x40000000 gives entry 256, the sine's peak.
    const std::uint32_t i = phase >> 22;
    const float frac = static_cast<float>(phase & 0x3FFFFFu) * kModelTablesPhaseFraction;
    return t.sine[i] + (t.sine[i + 1] - t.sine[i]) * frac;
}

float OscillatorModelTables::ratioKnobSemitones(float c)
{
    const OscillatorModelTables& t = get();
    // The position counts table steps, so c = 30/128 lands on entry 30, in the middle of the
    // plateau at 0 semitones.
    const float q = std::clamp(c, 0.0f, 1.0f) * static_cast<float>(kRatioKnobSteps);
    const int i = std::min(static_cast<int>(q), kRatioKnobSteps);
    return t.ratioKnob[i] + (t.ratioKnob[i + 1] - t.ratioKnob[i]) * (q - static_cast<float>(i));
}

} // namespace Ysk::Z5M
