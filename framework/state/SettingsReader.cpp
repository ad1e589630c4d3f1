/*
 * Copies single members of a settings value into typed fields. Each read finds the member with
 * jsonMember(), tests its type and stores last, so a false answer means the field was not touched.
 * Numbers differ by rule: some refuse a value that does not fit, others replace it with 0 or the
 * nearest limit and still answer true.
 */
#include "framework/state/SettingsReader.h"

#include "framework/state/JsonHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vudarar {
namespace {
namespace SettingsReaderHelpers {
// The largest finite single-precision value.
constexpr double kFloatMax = std::numeric_limits<float>::max();
} // namespace SettingsReaderHelpers

} // namespace

bool SettingsReader::has(const std::string& key) const { return jsonMember(settings, key) != nullptr; }

bool SettingsReader::readFlag(const std::string& key, bool& field) const
{
    const picojson::value* member = jsonMember(settings, key);
    if (member == nullptr || !member->is<bool>())
        return false;
    field = member->get<bool>();
    return true;
}

bool SettingsReader::readText(const std::string& key, std::string& field) const
{
    const picojson::value* member = jsonMember(settings, key);
    if (member == nullptr || !member->is<std::string>())
        return false;
    field = member->get<std::string>();
    return true;
}

bool SettingsReader::readList(const std::string& key, picojson::array& field) const
{
    const picojson::value* member = jsonMember(settings, key);
    if (member == nullptr || !member->is<picojson::array>())
        return false;
    field = member->get<picojson::array>();
    return true;
}

bool SettingsReader::readNumber(const std::string& key, float& field, NumberRule rule) const
{
    const picojson::value* member = jsonMember(settings, key);
    double number = 0.0;
    if (member == nullptr || !jsonReadNumber(*member, number))
        return false;
    switch (rule) {
    case NumberRule::Finite: {
        const float single = static_cast<float>(number);
        if (!std::isfinite(single))
            return false;
        field = single;
        return true;
    }
    case NumberRule::FloatRange:
        // Written as a negated <= so that NaN, which fails every comparison, is refused too. 1e39
        // leaves the field as it is.
        if (!(std::abs(number) <= static_cast<double>(std::numeric_limits<float>::max())))
            return false;
        field = static_cast<float>(number);
        return true;
    case NumberRule::Time:
        if (std::isnan(number))
            return false;
        // NaN is already gone here. -5 becomes 0, 250 stays 250 and 1e300 becomes kMaxTime.
        field = number > 0.0 ? static_cast<float>(std::min(number, kMaxTime)) : 0.0f;
        return true;
    case NumberRule::FloatOrZero:
        // Unlike FloatRange, a value that does not fit overwrites the field: 1e39 stores 0 and
        // answers true.
        field = std::abs(number) <= SettingsReaderHelpers::kFloatMax ? static_cast<float>(number) : 0.0f;
        return true;
    case NumberRule::PositiveOrZero:
        field = number > 0.0 && number <= SettingsReaderHelpers::kFloatMax ? static_cast<float>(number) : 0.0f;
        return true;
    }
    // Reached only if `rule` is none of the named values, since each case above returns.
    return false;
}

bool SettingsReader::readInteger(const std::string& key, std::int64_t& field, IntegerRule rule) const
{
    const picojson::value* member = jsonMember(settings, key);
    if (member == nullptr)
        return false;
    double number = 0.0;
    // These two rules limit JSON integers as well, so they come before the branch that takes an
    // integer unchecked.
    if (rule == IntegerRule::Small || rule == IntegerRule::WholeSmall) {
        if (!jsonReadNumber(*member, number) || !std::isfinite(number))
            return false;
        // Small excludes the limit itself: 2147483647 is refused and -7.9 becomes -7. WholeSmall
        // accepts 2147483647 but refuses 7.5.
        const bool inside = rule == IntegerRule::Small ? std::fabs(number) < kSmallLimit
                                                       : std::fabs(number) <= kSmallLimit && std::trunc(number) == number;
        if (!inside)
            return false;
        field = static_cast<std::int64_t>(number);
        return true;
    }
    // Taken directly because a double holds integers exactly only up to 2^53; 9007199254740993
    // would come back as 9007199254740992.
    if (member->is<std::int64_t>()) {
        field = member->get<std::int64_t>();
        return true;
    }
    if (rule == IntegerRule::Exact || !jsonReadNumber(*member, number) || !std::isfinite(number))
        return false;
    if (rule == IntegerRule::Whole) {
        // The limit of 9.2e18 lies just below 2^63, so the cast below cannot overflow.
        if (std::trunc(number) != number || !(std::fabs(number) < kWholeLimit))
            return false;
        field = static_cast<std::int64_t>(number);
        return true;
    }
    if (rule == IntegerRule::Saturated) {
        constexpr double kLow = static_cast<double>(std::numeric_limits<std::int64_t>::min());
        // The largest int64 has no exact double and rounds up to 2^63. The test below therefore
        // uses >=, because casting 2^63 itself would overflow.
        constexpr double kHigh = static_cast<double>(std::numeric_limits<std::int64_t>::max());
        field = number <= kLow ? std::numeric_limits<std::int64_t>::min()
            : number >= kHigh  ? std::numeric_limits<std::int64_t>::max()
                               : static_cast<std::int64_t>(number);
        return true;
    }
    // Truncated is the rule left here. Clamping before the cast keeps it in range: 1e300 gives
    // 9000000000000000000 and -2.9 gives -2.
    field = static_cast<std::int64_t>(std::clamp(number, -kTruncatedLimit, kTruncatedLimit));
    return true;
}

} // namespace Vudarar
