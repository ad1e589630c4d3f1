/*
 * Answers questions about a parameter list straight from the stored JSON, without building its own
 * records. Lookups by index pass through parameterObject(), which checks the range and the element
 * type, and parameterMember() adds the key and type test. setState() replaces the list and the
 * extra value together, so the two always come from the same input.
 */
#include "framework/state/JsonParametersDescription.h"

namespace Vudarar {

JsonParametersDescription::JsonParametersDescription() : description(picojson::array()) {}

void JsonParametersDescription::clearDescription()
{
    description = picojson::value(picojson::array());
    extra = picojson::value();
}

int JsonParametersDescription::getNumParameters() const
{
    // setState() stores the "p" member whatever its type, so the description may be something
    // other than an array; it then counts as an empty list.
    if (!description.is<picojson::array>())
        return 0;
    return static_cast<int>(description.get<picojson::array>().size());
}

const picojson::object* JsonParametersDescription::parameterObject(int index) const
{
    if (index < 0 || !description.is<picojson::array>())
        return nullptr;
    const auto& list = description.get<picojson::array>();
    if (static_cast<std::size_t>(index) >= list.size() || !list[static_cast<std::size_t>(index)].is<picojson::object>())
        return nullptr;
    return &list[static_cast<std::size_t>(index)].get<picojson::object>();
}

std::string JsonParametersDescription::getParameterName(int index) const
{
    const auto* name = parameterMember<std::string>(index, kNameKey);
    return name != nullptr ? *name : std::string();
}

std::string JsonParametersDescription::getParameterId(int index) const
{
    const auto* id = parameterMember<std::string>(index, kIdKey);
    return id != nullptr ? *id : std::string();
}

bool JsonParametersDescription::isParameterAutomatable(int index) const
{
    // parameterMember() gives null both for a bad index and for a missing member, so the range is
    // tested first: outside the list means false, a missing member means true.
    if (index < 0 || index >= getNumParameters())
        return false;
    const auto* automatable = parameterMember<bool>(index, kAutomatableKey);
    return automatable != nullptr ? *automatable : true;
}

void JsonParametersDescription::setParameterAutomatable(int index, bool automatable)
{
    if (parameterObject(index) == nullptr)
        return;
    // parameterObject() has already checked the index and both types, so this writable path to the
    // same element needs no tests. The assignment below adds the member when it is absent.
    auto& object = description.get<picojson::array>()[static_cast<std::size_t>(index)].get<picojson::object>();
    object[kAutomatableKey] = picojson::value(automatable);
}

bool JsonParametersDescription::getParameterFlag(int index, int flag) const
{
    if (flag < 0 || flag >= kNumFlags)
        return false;
    const auto* flags = parameterMember<std::int64_t>(index, kFlagsKey);
    if (flags == nullptr)
        return false;
    // With "fl" equal to 6 (binary 110), flags 0 and 1 are true and flags 2 and 3 are false, since
    // flag 0 is read from bit 1.
    return ((*flags >> (flag + kFirstFlagBit)) & 1) != 0;
}

void JsonParametersDescription::getState(picojson::value&) {}

bool JsonParametersDescription::setState(const picojson::value& value)
{
    if (value.is<picojson::array>()) {
        description = value;
        extra = picojson::value();
        return true;
    }
    // The object test must come first because contains() requires an object.
    if (value.is<picojson::object>() && value.contains(kParametersKey)) {
        description = value.get(kParametersKey);
        extra = value.contains(kExtraKey) ? value.get(kExtraKey) : picojson::value();
        return true;
    }
    return false;
}

} // namespace Vudarar
