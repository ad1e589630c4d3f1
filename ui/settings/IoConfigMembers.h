#pragma once
// Reads and writes of the settings configuration's members with a kind check, so a
// host's value of another kind gives the widget's default instead of throwing.
// UI thread only.

#include <picojson.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Vor::IoConfigMembers {

// The member `key` when `configuration` is an object holding it as a JSON integer
// within the 32-bit signed range; nothing otherwise (a floating number included).
std::optional<std::int32_t> readInt32(const picojson::value* configuration, const std::string& key);
// Sets the member `key` to `member`, replacing a value of any kind; a configuration
// that is not an object becomes one first. Nothing without a configuration.
void write(picojson::value* configuration, const std::string& key, picojson::value member);
// The element `key` of a device object when it is a JSON integer within 32 bits.
std::optional<std::int32_t> int32Member(const picojson::value& object, const std::string& key);

} // namespace Vor::IoConfigMembers
