#include "framework/state/JsonHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vudarar {
namespace {

// A finite number beyond this is held here before conversion to a 64-bit integer.
constexpr double kIntegerLimit = 9.0e18;

} // namespace

const picojson::value* jsonMember(const picojson::value& value, const std::string& key)
{
    if (!value.is<picojson::object>())
        return nullptr;
    const auto& members = value.get<picojson::object>();
    const auto found = members.find(key);
    return found == members.end() ? nullptr : &found->second;
}

bool jsonHasInt64(const picojson::value& value, const std::string& key)
{
    const auto* member = jsonMember(value, key);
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
    const auto* member = jsonMember(object, key);
    if (member == nullptr || !member->is<std::string>())
        return false;
    destination = member->get<std::string>();
    return true;
}

bool readBoolIfPresent(bool& destination, const picojson::value& object, const std::string& key)
{
    const auto* member = jsonMember(object, key);
    if (member == nullptr || !member->is<bool>())
        return false;
    destination = member->get<bool>();
    return true;
}

bool readFloatIfPresent(float& destination, const picojson::value& object, const std::string& key)
{
    const auto* member = jsonMember(object, key);
    double number = 0.0;
    if (member == nullptr || !jsonReadNumber(*member, number)
        || !(std::abs(number) <= static_cast<double>(std::numeric_limits<float>::max())))
        return false;
    destination = static_cast<float>(number);
    return true;
}

bool readIntegerIfPresent(std::int64_t& destination, const picojson::value& object, const std::string& key)
{
    const auto* member = jsonMember(object, key);
    if (member == nullptr)
        return false;
    if (member->is<std::int64_t>()) {
        destination = member->get<std::int64_t>();
        return true;
    }
    double number = 0.0;
    if (!jsonReadNumber(*member, number) || !std::isfinite(number))
        return false;
    destination = static_cast<std::int64_t>(std::clamp(number, -kIntegerLimit, kIntegerLimit));
    return true;
}

} // namespace Vudarar
