/*
 * Turns frequency, Q and gain settings into filter coefficients and reads a filter's magnitude
 * back from them. The biquad setters work out an unnormalised set in double precision and pass it
 * to store, which scales it, keeps it as float and refreshes the smoothing coefficient. The
 * one-pole setters bypass store and use b1 with the highpass flag instead. With reset true a
 * setter also calls clearState and snapCoefficients.
 */
#include "dsp/blocks/Biquad.h"

#include "dsp/base/DspMath.h"
#include "dsp/base/Z5Effect.h"

#include <cmath>
#include <complex>

namespace Ysk::Z5M {

namespace {


constexpr double kBiquadTwoPi = 2.0 * DspMath::kPiDouble;

struct Angle {
    double cosW;
    double sinW;
};

Angle angleOf(float frequency, float sampleRate)
{
    const double w0 = kBiquadTwoPi * static_cast<double>(frequency) / static_cast<double>(sampleRate);
    return {std::cos(w0), std::sin(w0)};
}

} // namespace

void Biquad::store(bool reset, double nb0, double nb1, double nb2, double na0, double na1, double na2, float gain,
                   float sampleRate)
{
    // Dividing by na0 makes the leading denominator term an implicit 1, which getMagnitudeAt
    // relies on. The gain scales the numerator alone, so it changes the level and leaves the poles
    // where they are.
    const double inv = 1.0 / na0;
    const double g = static_cast<double>(gain);
    b0 = static_cast<float>(nb0 * g * inv);
    b1 = static_cast<float>(nb1 * g * inv);
    b2 = static_cast<float>(nb2 * g * inv);
    a1 = static_cast<float>(na1 * inv);
    a2 = static_cast<float>(na2 * inv);
    setSmoothingRate(sampleRate);
    if (reset) {
        clearState();
        snapCoefficients();
    }
}

void Biquad::setPeaking(bool reset, float frequency, float A, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    // Before the extra gain, the response at the centre frequency is A squared, so A = 2 gives 4,
    // about 12 dB. A = 1 makes numerator and denominator equal and the filter flat.
    const double alpha = an.sinW / (2.0 * Q);
    const double a = A;
    store(reset, 1.0 + alpha * a, -2.0 * an.cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * an.cosW, 1.0 - alpha / a,
          gain, sampleRate);
}

void Biquad::setPeakingCrossfaded(bool reset, float frequency, float A, float Q, float gain, float sampleRate)
{
    setPeaking(reset, frequency, A, Q, gain, sampleRate);
    if (reset) {
        mix = 1.0f;
        mixStep = 0.0f;
    } else if (mix == 1.0f) {
        // A change starts the mix moving down only from a full 1; while mix is anywhere else its
        // step is left alone.
        mixStep = -fadeStep;
    }
}

void Biquad::setLowpass(bool reset, float frequency, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    const double alpha = an.sinW / (2.0 * Q);
    // At a quarter of the sample rate with Q = 0.5 and unit gain, alpha is 1 and the stored
    // numerator is 0.25, 0.5, 0.25, which sums to 1 at DC.
    const double side = (1.0 - an.cosW) / 2.0;
    store(reset, side, 1.0 - an.cosW, side, 1.0 + alpha, -2.0 * an.cosW, 1.0 - alpha, gain, sampleRate);
}

void Biquad::setHighpass(bool reset, float frequency, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    const double alpha = an.sinW / (2.0 * Q);
    const double side = (1.0 + an.cosW) / 2.0;
    store(reset, side, -(1.0 + an.cosW), side, 1.0 + alpha, -2.0 * an.cosW, 1.0 - alpha, gain, sampleRate);
}

void Biquad::setBandpass(bool reset, float frequency, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    const double alpha = an.sinW / (2.0 * Q);
    store(reset, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * an.cosW, 1.0 - alpha, gain, sampleRate);
}

void Biquad::setLowShelf(bool reset, float frequency, float A, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    const double a = A;
    const double q2 = std::sqrt(a) * an.sinW / Q; // 2√A·α
    const double c = an.cosW;
    // At DC this reduces to A squared and at Nyquist to 1, each times gain.
    store(reset, a * ((a + 1) - (a - 1) * c + q2), 2.0 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - q2),
          (a + 1) + (a - 1) * c + q2, -2.0 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - q2, gain, sampleRate);
}

void Biquad::setHighShelf(bool reset, float frequency, float A, float Q, float gain, float sampleRate)
{
    const Angle an = angleOf(frequency, sampleRate);
    const double a = A;
    const double q2 = std::sqrt(a) * an.sinW / Q;
    const double c = an.cosW;
    store(reset, a * ((a + 1) + (a - 1) * c + q2), -2.0 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - q2),
          (a + 1) - (a - 1) * c + q2, 2.0 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - q2, gain, sampleRate);
}

namespace {

// Gives the a1 coefficient, which is the pole with its sign flipped: -1 at 0 Hz and 0 at a quarter
// of the sample rate, where the lowpass becomes the average of two samples.
double firstOrderPole(float frequency, float sampleRate)
{
    const double t = DspMath::kPiDouble * static_cast<double>(frequency) / static_cast<double>(sampleRate);
    const double quarter = DspMath::kPiDouble / 4.0;
    return -std::sin(quarter - t) / std::sin(quarter + t);
}

} // namespace

void Biquad::setFirstOrderLowpass(bool reset, float frequency, float sampleRate)
{
    const double p = firstOrderPole(frequency, sampleRate);
    const double b = (1.0 + p) / 2.0;
    store(reset, b, b, 0.0, 1.0, p, 0.0, 1.0f, sampleRate);
}

void Biquad::setFirstOrderHighpass(bool reset, float frequency, float sampleRate)
{
    const double p = firstOrderPole(frequency, sampleRate);
    const double b = (1.0 - p) / 2.0;
    store(reset, b, -b, 0.0, 1.0, p, 0.0, 1.0f, sampleRate);
}

void Biquad::setOnePoleLowpass(bool reset, float frequency, float sampleRate)
{
    // Only b1 carries the one-pole coefficient; b0, b2, a1 and a2 keep their earlier values.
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
    setOnePoleLowpass(reset, frequency, sampleRate);
    // Set last because setOnePoleLowpass clears the flag.
    highpass = 1;
}

void Biquad::setSmoothingRate(float sampleRate)
{
    smoothing = Z5Effect::onePoleCoefficient(kSmoothingHz / sampleRate);
}

void Biquad::setSmoothingTime(float v)
{
    // v takes the place the sample rate has in setSmoothingRate; zero or less gives a coefficient
    // of 1 instead of dividing by it.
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

void Biquad::copyCoefficients(const Biquad& other, bool reset)
{
    // The filter state, highpass flag and crossfade fields stay this filter's own.
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
    smoothing = other.smoothing;
    if (reset)
        resetState();
}

void Biquad::smoothTowardsOne(float k)
{
    // With k = 0.25 a b0 of 0.2 becomes 0.2 × 0.75 + 0.25 = 0.4, and k = 1 lands on 1. b2 and a2
    // are not touched.
    b0 = b0 * (1.0f - k) + k;
    b1 = b1 * (1.0f - k) + k;
    a1 = a1 * (1.0f - k) + k;
}

float Biquad::getMagnitude(float f) const
{
    // f is a fraction of the sample rate, so 0.5 is Nyquist.
    const double w0 = kBiquadTwoPi * static_cast<double>(f);
    return getMagnitudeAt(static_cast<float>(std::cos(w0)), static_cast<float>(std::sin(w0)));
}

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
