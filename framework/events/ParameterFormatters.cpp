/*
 * Turns raw parameter values into short display texts by scaling, rounding and formatting through
 * fmt. Pan, frequencies in Hz and stepped values are rounded here, while the other numeric texts
 * leave rounding to the format's precision. Units are chosen from the unrounded value, so 0.9996 s
 * still reads "1000 ms".
 */
#include "framework/events/ParameterFormatters.h"

#include <fmt/format.h>

#include <cmath>

namespace Vudarar {
namespace {

constexpr float kPercent = 100.0f;
constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr float kKilohertzPerHertz = 0.001f;
constexpr float kHalf = 0.5f;
constexpr int kPanCentre = 50;

// Nearest integer with halves to even, whatever the floating-point rounding mode.
float roundHalfToEven(float x)
{
    const float lower = std::floor(x);
    const float fraction = x - lower;
    if (fraction > kHalf)
        return lower + 1.0f;
    if (fraction < kHalf)
        return lower;
    // A half goes to the even neighbour: 2.5 stays at 2, 3.5 becomes 4.
    return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

// Integer part as a float; adding 0 turns a negative zero into zero.
float integerPart(float x) { return std::trunc(x) + 0.0f; }

} // namespace

std::string formatOnOff(float v) { return v <= FormatterLimits::kOnOffThreshold ? "OFF" : "ON"; }

std::string formatPan(float v)
{
    // Out-of-range positions show as the nearest end; NaN as the centre.
    const float scaled = v * kPercent;
    // NaN is tested first because fmax and fmin return their other operand, which would show it as
    // "L". The clamp also keeps the cast to int in range for infinities.
    const int p = std::isnan(scaled) ? kPanCentre
                                     : static_cast<int>(roundHalfToEven(std::fmin(std::fmax(scaled, 0.0f), kPercent)));
    if (p == 0)
        return "L";
    if (p == static_cast<int>(kPercent))
        return "R";
    if (p == kPanCentre)
        return "C";
    // The left share comes first, padded to two digits: 0.05 gives p = 5 and "95:05".
    return fmt::format("{:02d}:{:02d}", static_cast<int>(kPercent) - p, p);
}

std::string formatTime(float seconds)
{
    const float milliseconds = seconds * kMillisecondsPerSecond;
    if (seconds < FormatterLimits::kFineMillisecondsBelow)
        return fmt::format("{:.1f} ms", milliseconds);
    if (seconds < FormatterLimits::kMillisecondsBelow)
        return fmt::format("{:.0f} ms", milliseconds);
    return fmt::format("{:.2f} s", seconds);
}

std::string formatFrequency(float hz)
{
    if (hz >= FormatterLimits::kKilohertzFrom)
        return fmt::format("{:.2f} kHz", hz * kKilohertzPerHertz);
    // Adding a half and truncating rounds halves up, so 440.5 reads "441 Hz".
    return fmt::format("{:.0f} Hz", integerPart(hz + kHalf));
}

std::string formatDecibels(float db) { return fmt::format("{:.1f} dB", db); }

std::string formatTwoDecimals(float v) { return fmt::format("{:.2f}", v); }

std::string formatSteppedValue(float normalised, float min, float max)
{
    // Only the offset from `min` is rounded, so a fractional `min` survives: 0.5 within 0.5..10.5
    // gives 0.5 + 5 = 5.5.
    const float step = integerPart((max - min) * normalised + kHalf);
    return fmt::format("{}", min + step);
}

} // namespace Vudarar
