#pragma once
// The number a script receives for a single-precision control value: the double
// of the float's shortest decimal form, so that 0.025f reaches scripts as 0.025.
// Any thread (pure).

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Vudarar {

inline double scriptNumber(float value)
{
    if (! std::isfinite(value))
        return static_cast<double>(value);
    char text[32] = {};
    const auto written = std::to_chars(text, text + sizeof(text) - 1, value);
    if (written.ec != std::errc())
        return static_cast<double>(value);
    *written.ptr = '\0';
    return std::strtod(text, nullptr);
}

} // namespace Vudarar
