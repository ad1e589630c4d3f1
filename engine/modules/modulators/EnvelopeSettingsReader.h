#pragma once
// Reads the members of an envelope's stored settings into their fields: a field whose key
// is missing or of the wrong type keeps what it holds. UI thread (state loading).

#include "framework/state/JsonHelpers.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <string>

namespace Vor {

class EnvelopeSettingsReader {
public:
    explicit EnvelopeSettingsReader(const picojson::value& settings) : settings(settings) {}

    // The longest time a setting keeps, in ms (a finite single-precision value).
    static constexpr double kMaxTime = std::numeric_limits<float>::max();

    // A time in ms, held to 0 … kMaxTime.
    void readTime(const std::string& key, float& field) const
    {
        double number = 0.0;
        const picojson::value* member = Vudarar::jsonMember(settings, key);
        if (member == nullptr || !Vudarar::jsonReadNumber(*member, number) || std::isnan(number))
            return;
        field = number > 0.0 ? static_cast<float>(std::min(number, kMaxTime)) : 0.0f;
    }

    void readFlag(const std::string& key, bool& field) const
    {
        const picojson::value* member = Vudarar::jsonMember(settings, key);
        if (member != nullptr && member->is<bool>())
            field = member->get<bool>();
    }

    void readInteger(const std::string& key, std::int64_t& field) const
    {
        const picojson::value* member = Vudarar::jsonMember(settings, key);
        if (member != nullptr && member->is<std::int64_t>())
            field = member->get<std::int64_t>();
    }

    // A maximum below its minimum is raised to it.
    static void orderRange(float min, float& max)
    {
        if (max < min)
            max = min;
    }

private:
    const picojson::value& settings;
};

} // namespace Vor
