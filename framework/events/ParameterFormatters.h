#pragma once
// Display texts of parameter values for panels and hosts. Pure functions of
// their arguments; any thread (they allocate the returned text).

#include <string>

namespace Vudarar {

namespace FormatterLimits {
// A switch reads "OFF" up to and including this value.
constexpr float kOnOffThreshold = 0.5f;
// Durations below the first are shown with one decimal in ms, below the second in whole ms.
constexpr float kFineMillisecondsBelow = 0.02f;
constexpr float kMillisecondsBelow = 1.0f;
// Frequencies from here up are shown in kHz.
constexpr float kKilohertzFrom = 1000.0f;
} // namespace FormatterLimits

// "OFF" for v <= 0.5, otherwise "ON" (also for NaN).
std::string formatOnOff(float v);
// 0 = left, 1 = right: "L", "R", "C" or "left:right" percentages ("75:25").
std::string formatPan(float v);
// "12.3 ms", "500 ms", "2.50 s".
std::string formatTime(float seconds);
// "440 Hz", "1.50 kHz".
std::string formatFrequency(float hz);
// "-6.0 dB".
std::string formatDecibels(float db);
// "0.50".
std::string formatTwoDecimals(float v);
// The whole step of a normalised value within [min, max], e.g. 0.5 of 0..10 is "5".
std::string formatSteppedValue(float normalised, float min, float max);

} // namespace Vudarar
