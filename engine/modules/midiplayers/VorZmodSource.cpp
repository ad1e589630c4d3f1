/*
 * Keeps a list of names and a parallel list of atomic values, where one index addresses both.
 * Reads and writes check the index first, and stored values are limited on the way in, so readers
 * need no clamping.
 */
#include "engine/modules/midiplayers/VorZmodSource.h"

#include <algorithm>
#include <cmath>

namespace Vor {

std::size_t VorZmodSource::addZmodOutput(const std::string& name, float initial)
{
    zmodNames.push_back(name);
    // Each atomic sits behind a pointer because atomics cannot be moved, which a growing vector
    // would require.
    zmodValues.push_back(std::make_unique<std::atomic<float>>(std::clamp(initial, 0.0f, 1.0f)));
    return zmodNames.size() - 1;
}

float VorZmodSource::getZmodValue(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= zmodValues.size())
        return 0.0f;
    return zmodValues[static_cast<std::size_t>(index)]->load(std::memory_order_relaxed);
}

void VorZmodSource::setZmodValue(int index, float value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= zmodValues.size())
        return;
    // clamp would pass NaN on, so it becomes 0 first; 1.7 is stored as 1.
    const float limited = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    zmodValues[static_cast<std::size_t>(index)]->store(limited, std::memory_order_relaxed);
}

} // namespace Vor
