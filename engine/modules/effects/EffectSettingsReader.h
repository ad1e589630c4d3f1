#pragma once
// Reads the members of a built-in effect's stored settings into their fields: a key that is
// missing, of the wrong type or not a finite number keeps the field's value; numbers read
// with or without a fraction. UI thread (state loading and script settings).

#include "framework/state/JsonHelpers.h"

#include <picojson.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>

namespace Vor {

class EffectSettingsReader {
public:
    explicit EffectSettingsReader(const picojson::value& settings) : settings(settings) {}

    bool has(const std::string& key) const { return Vudarar::jsonMember(settings, key) != nullptr; }

    void readNumber(const std::string& key, std::atomic<float>& field) const
    {
        double number = 0.0;
        const picojson::value* member = Vudarar::jsonMember(settings, key);
        if (member == nullptr || !Vudarar::jsonReadNumber(*member, number))
            return;
        const float single = static_cast<float>(number);
        if (std::isfinite(single))
            field.store(single, std::memory_order_relaxed);
    }

    // A JSON integer (or a number without a fraction inside the 64-bit range).
    void readInteger(const std::string& key, std::atomic<std::int64_t>& field) const
    {
        const picojson::value* member = Vudarar::jsonMember(settings, key);
        if (member == nullptr)
            return;
        if (member->is<std::int64_t>()) {
            field.store(member->get<std::int64_t>(), std::memory_order_relaxed);
            return;
        }
        double number = 0.0;
        constexpr double kLimit = 9.2e18;
        if (Vudarar::jsonReadNumber(*member, number) && std::isfinite(number) && std::trunc(number) == number &&
            std::fabs(number) < kLimit)
            field.store(static_cast<std::int64_t>(number), std::memory_order_relaxed);
    }

    void readFlag(const std::string& key, std::atomic<bool>& field) const
    {
        const picojson::value* member = Vudarar::jsonMember(settings, key);
        if (member != nullptr && member->is<bool>())
            field.store(member->get<bool>(), std::memory_order_relaxed);
    }

private:
    const picojson::value& settings;
};

} // namespace Vor
