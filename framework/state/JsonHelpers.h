#pragma once
// Type tests for one member of a JSON object, so readers never call get<T>()
// on a value of another type. Pure functions; any thread.

#include <picojson.h>

#include <cstdint>
#include <string>

namespace Vudarar {

// Each answers true only when `value` is an object whose member `key` exists
// and holds the named type. None of them changes `value`.
bool jsonHasInt64(const picojson::value& value, const std::string& key);
bool jsonHasArray(const picojson::value& value, const std::string& key);
bool jsonHasString(const picojson::value& value, const std::string& key);
bool jsonHasObject(const picojson::value& value, const std::string& key);

// Reads a number of either JSON number type without changing `value` (the JSON
// library rewrites an integer in place when asked for a double); false otherwise.
bool jsonReadNumber(const picojson::value& value, double& out);

// Shorthands of SettingsReader for one member: copies the string member `key` of `object` into `destination`
// and answers true; leaves `destination` unchanged when the member is absent or
// is not a string (or `object` is not an object).
bool readStringIfPresent(std::string& destination, const picojson::value& object, const std::string& key);

// Settings readers of the same contract for the other member types: a boolean
// only from a JSON boolean; a float from a number of either JSON number type
// within a float's finite range; an integer from a JSON integer as it is, or
// from a finite number truncated and held within +/-9e18.
bool readBoolIfPresent(bool& destination, const picojson::value& object, const std::string& key);
bool readFloatIfPresent(float& destination, const picojson::value& object, const std::string& key);
bool readIntegerIfPresent(std::int64_t& destination, const picojson::value& object, const std::string& key);

// The member `key` of an object, or null when `value` is not an object or lacks it.
const picojson::value* jsonMember(const picojson::value& value, const std::string& key);

} // namespace Vudarar
