/*
 * Loads and saves a frequency range, three jump modes and a startup trigger flag as JSON members.
 * setState begins from the defaults, takes the usable keys and derives the times as reciprocals of
 * the frequencies, so getState needs to write only the frequencies.
 */
#include "engine/modules/modulators/VorFreedrawSettings.h"

#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsReader.h"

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
    // NaN fails the first test, and the upper bound keeps the cast within float range. The
    // reciprocal test refuses numbers too small to invert: 1e-40 would give 1e40, which is
    // infinite as a float. A refused number leaves the field at its default.
    if (number > 0.0 && number <= std::numeric_limits<float>::max()
        && std::isfinite(1.0f / static_cast<float>(number)))
        field = static_cast<float>(number);
}

} // namespace

void VorFreedrawSettings::getState(picojson::value& value)
{
    // An object passed in keeps its other members; a value of another type is replaced by an empty
    // object.
    if (!value.is<picojson::object>())
        value = picojson::value(picojson::object {});
    auto& members = value.get<picojson::object>();
    members[kMinFreqKey] = picojson::value(static_cast<double>(getMinFreq()));
    members[kMaxFreqKey] = picojson::value(static_cast<double>(getMaxFreq()));
    members[kStartJumpModeKey] = picojson::value(getStartJumpMode());
    members[kReleaseJumpModeKey] = picojson::value(getReleaseJumpMode());
    members[kBypassJumpModeKey] = picojson::value(getBypassJumpMode());
    members[kTriggerAtStartupKey] = picojson::value(isTriggeringAtStartup());
}

bool VorFreedrawSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    float lowest = kDefaultMinFreq;
    float highest = kDefaultMaxFreq;
    readFrequency(value, kMinFreqKey, lowest);
    readFrequency(value, kMaxFreqKey, highest);
    minFreq.store(lowest, std::memory_order_relaxed);
    maxFreq.store(highest, std::memory_order_relaxed);
    // The lowest frequency gives the longest time: 0.5 gives 2, and 20 gives 0.05.
    maxTime.store(1.0f / lowest, std::memory_order_relaxed);
    minTime.store(1.0f / highest, std::memory_order_relaxed);
    const Vudarar::SettingsReader reader(value);
    std::int64_t mode = 0;
    reader.readInteger(kStartJumpModeKey, mode, Vudarar::IntegerRule::Exact);
    setStartJumpMode(mode);
    // Cleared before each read, so that a key the reader does not fill yields mode 0 and not the
    // mode of the key before it.
    mode = 0;
    reader.readInteger(kReleaseJumpModeKey, mode, Vudarar::IntegerRule::Exact);
    setReleaseJumpMode(mode);
    mode = 0;
    reader.readInteger(kBypassJumpModeKey, mode, Vudarar::IntegerRule::Exact);
    setBypassJumpMode(mode);
    bool trigger = true;
    reader.readFlag(kTriggerAtStartupKey, trigger);
    setTriggeringAtStartup(trigger);
    return true;
}

void VorFreedrawSettings::resetToDefaults()
{
    minTime.store(kDefaultMinTime, std::memory_order_relaxed);
    maxTime.store(kDefaultMaxTime, std::memory_order_relaxed);
    minFreq.store(kDefaultMinFreq, std::memory_order_relaxed);
    maxFreq.store(kDefaultMaxFreq, std::memory_order_relaxed);
    setStartJumpMode(0);
    setReleaseJumpMode(0);
    setBypassJumpMode(0);
    setTriggeringAtStartup(true);
}

} // namespace Vor
