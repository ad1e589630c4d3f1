/*
 * Turns filter settings into the target coefficients of one section and evaluates their response.
 * The second- and first-order setters compute an angle, take a double-precision design from
 * BiquadDesign and end in store, which normalises it and narrows it to float; the one-pole setters
 * put a pole into b1 instead. The b and a fields are targets: smoothed processing glides the sb
 * and sa copies towards them, plain processing uses them at once. A true reset clears the history
 * and makes both sets equal.
 */
#include "dsp/filters/sections/Biquad.h"

#include "dsp/filters/sections/BiquadDesign.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/Z5Effect.h"

#include <cmath>
#include <complex>

namespace Ysk::Z5M {

namespace BiquadHelpers {


constexpr double kTwoPi = 2.0 * DspMath::kPiDouble;

} // namespace BiquadHelpers

namespace {

struct Angle {
    double cosW;
    double sinW;
};

// Works in double because at low frequencies cos w is so near 1 that the designs' 1 − cos w would
// lose digits in float. Example: 12000 Hz at 48000 gives w = π/2, so cosW is about 0 and sinW 1.
Angle angleOf(float frequency, float sampleRate)
{
    const double w0 = BiquadHelpers::kTwoPi * static_cast<double>(frequency) / static_cast<double>(sampleRate);
    return {std::cos(w0), std::sin(w0)};
}

} // namespace

// Processing assumes a0 = 1, so the terms are scaled by 1 / a0, which must not be 0. Gain enters
// the b terms only and leaves the poles alone: b0 = 1, a0 = 2 and gain 4 store b0 = 2.
void Biquad::store(bool reset, const BiquadCoefficients<double>& c, float gain, float sampleRate)
{
    const double inv = 1.0 / c.a0;
    const double g = static_cast<double>(gain);
    b0 = static_cast<float>(c.b0 * g * inv);
    b1 = static_cast<float>(c.b1 * g * inv);
    b2 = static_cast<float>(c.b2 * g * inv);
    a1 = static_cast<float>(c.a1 * inv);
    a2 = static_cast<float>(c.a2 * inv);
    setSmoothingRate(sampleRate);
    // Snapping has to follow the assignments above, or the smoothed set would take the old
    // targets.
    if (reset) {
        clearState();
        snapCoefficients();
    }
}

void Biquad::setPeaking(bool reset, float frequency, float A, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    store(reset, BiquadDesign::peaking(an.cosW, BiquadDesign::alphaOf(an.sinW, double(Q)), double(A)), gain,
          sampleRate);
}

// Without reset the new targets wait until processCrossfaded has faded to dry. A fade starts only
// from mix 1; one already on its way down picks up the latest targets when it reaches 0.
void Biquad::setPeakingCrossfaded(bool reset, float frequency, float A, float Q, float gain, float sampleRate)
{
    setPeaking(reset, frequency, A, Q, gain, sampleRate);
    if (reset) {
        mix = 1.0f;
        mixStep = 0.0f;
    } else if (mix == 1.0f) {
        mixStep = -fadeStep;
    }
}

void Biquad::setLowpass(bool reset, float frequency, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    store(reset, BiquadDesign::lowpass(an.cosW, BiquadDesign::alphaOf(an.sinW, double(Q))), gain, sampleRate);
}

void Biquad::setHighpass(bool reset, float frequency, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    store(reset, BiquadDesign::highpass(an.cosW, BiquadDesign::alphaOf(an.sinW, double(Q))), gain, sampleRate);
}

void Biquad::setBandpass(bool reset, float frequency, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    store(reset, BiquadDesign::bandpass(an.cosW, BiquadDesign::alphaOf(an.sinW, double(Q))), gain, sampleRate);
}

void Biquad::setLowShelf(bool reset, float frequency, float A, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    const double a = A;
    // √A · sin w / Q equals 2√A · α, the term the shelf designs expect, so alphaOf is not used.
    store(reset, BiquadDesign::lowShelf(an.cosW, std::sqrt(a) * an.sinW / double(Q), a), gain, sampleRate);
}

void Biquad::setHighShelf(bool reset, float frequency, float A, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    const double a = A;
    store(reset, BiquadDesign::highShelf(an.cosW, std::sqrt(a) * an.sinW / double(Q), a), gain, sampleRate);
}

namespace {

// Passes half the angle that angleOf uses. A corner at a quarter of the rate gives π/4 and a pole
// of about 0, so the low-pass averages two neighbouring samples.
double firstOrderPole(float frequency, float sampleRate)
{
    return BiquadDesign::firstOrderPole(DspMath::kPiDouble * static_cast<double>(frequency) /
                                        static_cast<double>(sampleRate));
}

} // namespace

void Biquad::setFirstOrderLowpass(bool reset, float frequency, float sampleRate)
{
    store(reset, BiquadDesign::firstOrderLowpass(firstOrderPole(frequency, sampleRate)), 1.0f, sampleRate);
}

void Biquad::setFirstOrderHighpass(bool reset, float frequency, float sampleRate)
{
    store(reset, BiquadDesign::firstOrderHighpass(firstOrderPole(frequency, sampleRate)), 1.0f, sampleRate);
}

// b1 serves as the pole that the one-pole methods read; the other coefficients keep their values.
void Biquad::setOnePoleLowpass(bool reset, float frequency, float sampleRate)
{
    b1 = Z5Effect::onePoleCoefficient(frequency / sampleRate);
    highpass = 0;
    setSmoothingRate(sampleRate);
    if (reset) {
        clearState();
        snapCoefficients();
    }
}

void Biquad::setOnePoleHighpass(bool reset, float frequency, float sampleRate)
{
    // Must run before the flag is set, because it clears highpass.
    setOnePoleLowpass(reset, frequency, sampleRate);
    highpass = 1;
}

void Biquad::setSmoothingRate(float sampleRate)
{
    smoothing = Z5Effect::onePoleCoefficient(kSmoothingHz / sampleRate);
}

void Biquad::setSmoothingTime(float v)
{
    // v stands where a sample rate would, not a duration. NaN fails the comparison too and gives
    // 1.
    smoothing = v > 0.0f ? Z5Effect::onePoleCoefficient(kSmoothingHz / v) : 1.0f;
    resetState();
}

void Biquad::resetState()
{
    clearState();
    snapCoefficients();
}

void Biquad::clear()
{
    b0 = b1 = b2 = a1 = a2 = 0.0f;
    sb0 = sb1 = sb2 = sa1 = sa2 = 0.0f;
    smoothing = 0.0f;
    highpass = 0;
    w = 0.0f;
    z1L = z2L = z1R = z2R = 0.0f;
    mix = mixStep = fadeStep = 0.0f;
}

// The highpass flag, the crossfade fields and, without reset, the smoothed set and history stay
// this section's own.
void Biquad::copyCoefficients(const Biquad& other, bool reset)
{
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
    smoothing = other.smoothing;
    if (reset)
        resetState();
}

// Blends the targets b0, b1 and a1 linearly: k = 0.25 takes 0.2 to 0.4. At k = 1 a first-order
// section has equal numerator and denominator and passes its input.
void Biquad::smoothTowardsOne(float k)
{
    b0 = b0 * (1.0f - k) + k;
    b1 = b1 * (1.0f - k) + k;
    a1 = a1 * (1.0f - k) + k;
}

float Biquad::getMagnitude(float f) const
{
    const double w0 = BiquadHelpers::kTwoPi * static_cast<double>(f);
    return getMagnitudeAt(static_cast<float>(std::cos(w0)), static_cast<float>(std::sin(w0)));
}

// Evaluates numerator over denominator on the unit circle, gain included. At w = 0 this is |b0 +
// b1 + b2| / |1 + a1 + a2|. It does not apply to a one-pole, whose b1 is a pole.
float Biquad::getMagnitudeAt(float cosW, float sinW) const
{
    // e^{-jw} and e^{-2jw} from cos w and sin w.
    const std::complex<double> z1(cosW, -static_cast<double>(sinW));
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = static_cast<double>(b0) + static_cast<double>(b1) * z1 + static_cast<double>(b2) * z2;
    const std::complex<double> den = 1.0 + static_cast<double>(a1) * z1 + static_cast<double>(a2) * z2;
    return static_cast<float>(std::abs(num) / std::abs(den));
}

} // namespace Ysk::Z5M
