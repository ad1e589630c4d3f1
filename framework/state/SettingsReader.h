#pragma once
// Reads the members of a module's stored settings into their fields, each by a named rule: a
// member that is absent, of another type or outside what its rule accepts leaves the field as
// it is. Pure reads; UI thread (state loading and script settings).

#include <picojson.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

namespace Vudarar {

// How a stored number becomes a single-precision field.
enum class NumberRule {
    Finite,        // a number of either JSON type whose single-precision value is finite
    FloatRange,    // a number of either JSON type within a float's finite range
    Time,          // a number of either JSON type but NaN, held to 0 ... SettingsReader::kMaxTime
    FloatOrZero,   // a number of either JSON type; NaN or one beyond a float's finite range reads as 0
    PositiveOrZero, // a number of either JSON type; one not above 0 (or NaN) or beyond a float's finite range reads as 0
};

// How a stored number becomes a 64-bit integer field.
enum class IntegerRule {
    Exact,         // a JSON integer only
    Whole,         // a JSON integer, or a number without a fraction inside +/-kWholeLimit
    Truncated,     // a JSON integer, or a finite number truncated and held within +/-kTruncatedLimit
    Small,         // a number of either JSON type inside +/-kSmallLimit, truncated
    WholeSmall,    // a number of either JSON type without a fraction within +/-kSmallLimit
    Saturated,     // a JSON integer, or a finite number truncated and saturated at the type's ends
};

class SettingsReader {
public:
    // The longest time a setting keeps, in ms (a finite single-precision value).
    static constexpr double kMaxTime = std::numeric_limits<float>::max();
    static constexpr double kWholeLimit = 9.2e18;
    static constexpr double kTruncatedLimit = 9.0e18;
    static constexpr double kSmallLimit = std::numeric_limits<std::int32_t>::max();

    explicit SettingsReader(const picojson::value& settings) : settings(settings) {}

    bool has(const std::string& key) const;

    // Each answers whether it stored into `field`.
    bool readFlag(const std::string& key, bool& field) const;
    bool readText(const std::string& key, std::string& field) const;
    bool readNumber(const std::string& key, float& field, NumberRule rule) const;
    bool readInteger(const std::string& key, std::int64_t& field, IntegerRule rule) const;
    // An array member whole, whatever its entries.
    bool readList(const std::string& key, picojson::array& field) const;

    // The same for relaxed atomic fields.
    template <typename T, typename... Rule>
    bool readAtomic(const std::string& key, std::atomic<T>& field, Rule... rule) const
    {
        T value = field.load(std::memory_order_relaxed);
        if (!read(key, value, rule...))
            return false;
        field.store(value, std::memory_order_relaxed);
        return true;
    }

    // A maximum below its minimum is raised to it.
    static void orderRange(float min, float& max)
    {
        if (max < min)
            max = min;
    }

private:
    bool read(const std::string& key, bool& field) const { return readFlag(key, field); }
    bool read(const std::string& key, float& field, NumberRule rule) const { return readNumber(key, field, rule); }
    bool read(const std::string& key, std::int64_t& field, IntegerRule rule) const
    {
        return readInteger(key, field, rule);
    }

    const picojson::value& settings;
};

} // namespace Vudarar
