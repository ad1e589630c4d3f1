/*
 * Looks up and type-checks members of picojson values without throwing on a missing key or a value
 * that is not an object. The jsonHas tests go through one lookup, while the IfPresent readers each
 * hand over to a short-lived SettingsReader and return its result.
 */
#include "framework/state/JsonHelpers.h"

#include "framework/state/SettingsReader.h"


namespace Vudarar {

const picojson::value* jsonMember(const picojson::value& value, const std::string& key)
{
    if (!value.is<picojson::object>())
        return nullptr;
    const auto& members = value.get<picojson::object>();
    const auto found = members.find(key);
    // The pointer refers into the given value, so it is valid only while that value lives and the
    // member is not removed.
    return found == members.end() ? nullptr : &found->second;
}

bool jsonHasInt64(const picojson::value& value, const std::string& key)
{
    const auto* member = jsonMember(value, key);
    // True only for a number held as an integer: 3 qualifies, 3.5 does not.
    return member != nullptr && member->is<int64_t>();
}

bool jsonHasArray(const picojson::value& value, const std::string& key)
{
    const auto* member = jsonMember(value, key);
    return member != nullptr && member->is<picojson::array>();
}

bool jsonHasString(const picojson::value& value, const std::string& key)
{
    const auto* member = jsonMember(value, key);
    return member != nullptr && member->is<std::string>();
}

bool jsonHasObject(const picojson::value& value, const std::string& key)
{
    const auto* member = jsonMember(value, key);
    return member != nullptr && member->is<picojson::object>();
}

bool jsonReadNumber(const picojson::value& value, double& out)
{
    // Integers are tested first because picojson also answers is<double>() for them, and
    // get<double>() would turn the stored integer into a double inside the const value. Above 2^53
    // the conversion rounds: 9007199254740993 becomes 9007199254740992.
    if (value.is<std::int64_t>()) {
        out = static_cast<double>(value.get<std::int64_t>());
        return true;
    }
    if (value.is<double>()) {
        out = value.get<double>();
        return true;
    }
    return false;
}

bool readStringIfPresent(std::string& destination, const picojson::value& object, const std::string& key)
{
    return SettingsReader(object).readText(key, destination);
}

bool readBoolIfPresent(bool& destination, const picojson::value& object, const std::string& key)
{
    return SettingsReader(object).readFlag(key, destination);
}

bool readFloatIfPresent(float& destination, const picojson::value& object, const std::string& key)
{
    return SettingsReader(object).readNumber(key, destination, NumberRule::FloatRange);
}

bool readIntegerIfPresent(std::int64_t& destination, const picojson::value& object, const std::string& key)
{
    return SettingsReader(object).readInteger(key, destination, IntegerRule::Truncated);
}

} // namespace Vudarar
