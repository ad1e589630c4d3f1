/*
 * Typed access to single members of a JSON object: reads check kind and range before converting,
 * and the write makes sure there is an object to write into.
 */
#include "ui/settings/IoConfigMembers.h"

#include "framework/state/JsonHelpers.h"

#include <limits>

namespace Vor::IoConfigMembers {

std::optional<std::int32_t> int32Member(const picojson::value& object, const std::string& key)
{
    const picojson::value* member = Vudarar::jsonMember(object, key);
    if (member == nullptr || ! member->is<std::int64_t>())
        return std::nullopt;
    const std::int64_t value = member->get<std::int64_t>();
    // The range is checked on the 64-bit value, since narrowing first would wrap: 4294967297 would
    // come out as 1.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> readInt32(const picojson::value* configuration, const std::string& key)
{
    if (configuration == nullptr)
        return std::nullopt;
    return int32Member(*configuration, key);
}

void write(picojson::value* configuration, const std::string& key, picojson::value member)
{
    if (configuration == nullptr)
        return;
    // Indexing needs an object, so a value of another kind is replaced and its content lost.
    if (! configuration->is<picojson::object>())
        *configuration = picojson::value(picojson::object {});
    configuration->get<picojson::object>()[key] = std::move(member);
}

} // namespace Vor::IoConfigMembers
