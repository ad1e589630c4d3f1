/*
 * Moves the curve's range and jump modes between JSON and the atomics that voices read. The table
 * handles the jump modes and the startup flag, while the frequencies go through readFrequency
 * because their reciprocals become the cycle times. Only frequencies are written out, so setState
 * must derive both times again on each load.
 */
#include "engine/modules/modulators/curves/VorFreedrawSettings.h"

#include "framework/state/JsonHelpers.h"

#include <cmath>
#include <limits>

namespace Vor {
namespace {

// A frequency read from a state: taken only when positive and finite as a float.
void readFrequency(const picojson::value& settings, const char* key, float& field)
{
    double number = 0.0;
    const picojson::value* member = Vudarar::jsonMember(settings, key);
    if (member == nullptr || !Vudarar::jsonReadNumber(*member, number))
        return;
    // The range test runs on the double, since casting a value too large for float is undefined.
    // The reciprocal test drops tiny values: 1e-40 fits a subnormal float, but 1/1e-40 overflows
    // to infinity.
    if (number > 0.0 && number <= std::numeric_limits<float>::max()
        && std::isfinite(1.0f / static_cast<float>(number)))
        field = static_cast<float>(number);
}

} // namespace

const Vudarar::SettingsTable<VorFreedrawSettings>& VorFreedrawSettings::table()
{
    using S = VorFreedrawSettings;
    using Table = Vudarar::SettingsTable<S>;
    using Vudarar::IntegerRule;
    static const Table rows = {
        Table::integer(kStartJumpModeKey, &S::startJumpMode, 0, IntegerRule::Exact),
        Table::integer(kReleaseJumpModeKey, &S::releaseJumpMode, 0, IntegerRule::Exact),
        Table::integer(kBypassJumpModeKey, &S::bypassJumpMode, 0, IntegerRule::Exact),
        Table::flag(kTriggerAtStartupKey, &S::triggerAtStartup, true),
    };
    return rows;
}

void VorFreedrawSettings::getState(picojson::value& value)
{
    table().write(*this, value);
    // get needs an object here, so the table has to write first.
    auto& members = value.get<picojson::object>();
    members[kMinFreqKey] = picojson::value(static_cast<double>(getMinFreq()));
    members[kMaxFreqKey] = picojson::value(static_cast<double>(getMaxFreq()));
}

bool VorFreedrawSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    table().read(*this, value);
    float lowest = kDefaultMinFreq;
    float highest = kDefaultMaxFreq;
    readFrequency(value, kMinFreqKey, lowest);
    readFrequency(value, kMaxFreqKey, highest);
    minFreq.store(lowest, std::memory_order_relaxed);
    maxFreq.store(highest, std::memory_order_relaxed);
    // The ends swap: the lowest frequency gives the longest time, so 0.5 Hz becomes a maxTime of 2
    // s.
    maxTime.store(1.0f / lowest, std::memory_order_relaxed);
    minTime.store(1.0f / highest, std::memory_order_relaxed);
    return true;
}

void VorFreedrawSettings::resetToDefaults()
{
    table().reset(*this);
    minTime.store(kDefaultMinTime, std::memory_order_relaxed);
    maxTime.store(kDefaultMaxTime, std::memory_order_relaxed);
    minFreq.store(kDefaultMinFreq, std::memory_order_relaxed);
    maxFreq.store(kDefaultMaxFreq, std::memory_order_relaxed);
}

} // namespace Vor
