#pragma once
// The constants and conversions every DSP kernel shares: the circle's constants in float and
// double, decibels to gain and back, and the Bessel function that Kaiser windows are made of.
// Pure functions; any thread, allocation-free.

#include <cmath>

namespace Ysk::Z5M::DspMath {

// The circle's constants. The float forms are the doubles rounded once, so they equal any float
// literal of pi written to seven or more digits.
constexpr double kPiDouble = 3.14159265358979323846;
constexpr double kTwoPiDouble = 2.0 * kPiDouble;
constexpr double kHalfPiDouble = 0.5 * kPiDouble;
constexpr float kPi = static_cast<float>(kPiDouble);
constexpr float kTwoPi = static_cast<float>(kTwoPiDouble);
constexpr float kHalfPi = static_cast<float>(kHalfPiDouble);
constexpr float kQuarterPi = static_cast<float>(0.25 * kPiDouble);

// Decibels of amplitude: gain = 10^(dB / 20) = exp(dB × kNepersPerDecibel).
constexpr float kDecibelsPerGainDecade = 20.0f;
constexpr double kNepersPerDecibelDouble = 0.11512925464970228420; // ln(10) / 20
constexpr double kDecibelsPerNeperDouble = 8.68588963806503655302;  // 20 / ln(10)
constexpr float kNepersPerDecibel = static_cast<float>(kNepersPerDecibelDouble);
constexpr float kDecibelsPerNeper = static_cast<float>(kDecibelsPerNeperDouble);

inline float decibelsToGain(float db)
{
    return std::pow(10.0f, db / kDecibelsPerGainDecade);
}

inline double decibelsToGain(double db)
{
    return std::pow(10.0, db / static_cast<double>(kDecibelsPerGainDecade));
}

// −inf for a gain of 0; callers that show or store the value hold it to their own floor first.
inline float gainToDecibels(float gain)
{
    return kDecibelsPerGainDecade * std::log10(gain);
}

inline double gainToDecibels(double gain)
{
    return static_cast<double>(kDecibelsPerGainDecade) * std::log10(gain);
}

// The zeroth-order modified Bessel function I0, by its power series; the terms left out are below
// a double's precision for the arguments Kaiser windows use (up to about 20).
constexpr int kBesselI0Terms = 64;

inline double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < kBesselI0Terms; ++k) {
        const double half = 0.5 * x / k;
        term *= half * half;
        sum += term;
    }
    return sum;
}

} // namespace Ysk::Z5M::DspMath
