/*
 * Answers every output read with a pure function of the selector value, so the voice adds no state
 * of its own. The read takes mode and count from the settings' relaxed atomics and the modulated
 * value from the voice, then hands them to the static outputFor. A loaded state lands raw in the
 * same atomics and is then passed through the setters, which keeps the count within its range.
 */
#include "engine/modules/modulators/VorValueSelector.h"

#include "framework/voices/QuarterWave.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {
namespace {
namespace VorValueSelectorHelpers {
constexpr const char* kOutputPrefix = "V";
constexpr float kRounding = 0.5f;
} // namespace VorValueSelectorHelpers
// Values beyond these already switch every output off; pinning to them keeps the
// float-to-int casts below defined for huge or infinite inputs.
constexpr float kLowestValue = -1.0f;
constexpr float kHighestValue = 2.0f;

float equalPower(float weight) { return Vudarar::evaluateQuarterWave(Vudarar::fastSinQuarterWave, weight); }

} // namespace

VorValueSelector::VorValueSelector(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), selectorSettings(std::make_unique<VorValueSelectorSettings>())
{
    settings = selectorSettings.get();
    resizeParameters(kNumParameters);
}

// Drops the base's pointer while the object still exists; selectorSettings frees it right after
// this body.
VorValueSelector::~VorValueSelector() { settings = nullptr; }

const VorPluginInfo* VorValueSelector::getPluginInfo() { return builtInRecord<VorValueSelector>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorValueSelector::createVoiceManager() { return makeVoiceManager<Voice>(); }

float VorValueSelector::outputFor(std::int32_t mode, std::int32_t count, float x, int output)
{
    if (output < 0 || output >= count || mode < kStep || mode > kEqualPower)
        return 0.0f;
    // With one output the spacing d below would be 0 and the position could not be divided by it,
    // so this case leaves first.
    if (count == 1)
        return 1.0f;
    // The negated test also catches NaN, which then reads as 0; any other value this low is
    // pinned.
    if (!(x >= kLowestValue))
        x = std::isnan(x) ? 0.0f : kLowestValue;
    else if (x > kHighestValue)
        x = kHighestValue;
    if (mode == kStep) {
        // Count 4 and x = 0.6 give 2.4, so output 2. At x = 1 the product equals the count, which
        // the next test folds into the last output.
        int selected = static_cast<int>(x * static_cast<float>(count));
        if (selected == count)
            selected = count - 1;
        return output == selected ? 1.0f : 0.0f;
    }
    const float d = static_cast<float>(count - 1);
    // The outputs sit evenly over 0 … 1. Count 4 and x = 0.5 give d = 3 and d * x = 1.5, so j = 1
    // and f = 0.5: outputs 1 and 2 weigh 0.5 each before any equal-power shaping, the others 0.
    const int j = static_cast<int>(d * x);
    const float f = (x - static_cast<float>(j) / d) * d;
    float weight = 0.0f;
    if (output == j)
        weight = 1.0f - f;
    else if (output == j + 1)
        weight = f;
    else
        return 0.0f;
    return mode == kEqualPower ? equalPower(weight) : weight;
}

int VorValueSelector::nearestOutput(float value) const
{
    // Count 4 and value 0.6 give 1.8 + 0.5 = 2.3, so output 2.
    const float d = static_cast<float>(selectorSettings->getCount() - 1);
    return static_cast<int>(d * value + VorValueSelectorHelpers::kRounding);
}

const VorParameterTable& VorValueSelector::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row("Value").shownBy(&Table::member<VorValueSelector, &VorValueSelector::valueText>),
    };
    static_assert(std::size(kRows) == kNumParameters - kValue, "a row per parameter after the base's");
    static constexpr Table kTable(kValue, kRows);
    return kTable;
}

std::string VorValueSelector::valueText(int index, float value)
{
    if (selectorSettings->isDisplayingCurrentOutput())
        return getOutputName(nearestOutput(value));
    return plainParameterDisplay(index, value);
}

int VorValueSelector::getNumModulationOutputs() { return selectorSettings->getCount(); }

std::string VorValueSelector::getDefaultOutputName(int output) { return VorValueSelectorHelpers::kOutputPrefix + std::to_string(output + 1); }

// ---- Settings

void VorValueSelector::VorValueSelectorSettings::setCount(std::int64_t value)
{
    // Clamped in 64 bits, before getCount narrows to 32, so a huge number cannot wrap into a wrong
    // count.
    count.store(std::clamp<std::int64_t>(value, kMinCount, kMaxCount), std::memory_order_relaxed);
}

const Vudarar::SettingsTable<VorValueSelector::VorValueSelectorSettings>& VorValueSelector::VorValueSelectorSettings::table()
{
    using S = VorValueSelectorSettings;
    using Table = Vudarar::SettingsTable<S>;
    using Vudarar::IntegerRule;
    static const Table rows = {
        Table::integer(kCountKey, &S::count, kDefaultCount, IntegerRule::Exact),
        Table::integer(kModeKey, &S::mode, kStep, IntegerRule::Exact),
        Table::flag(kDisplayCurrentOutputKey, &S::displayCurrentOutput, false),
    };
    return rows;
}

void VorValueSelector::VorValueSelectorSettings::getState(picojson::value& value) { table().write(*this, value); }

bool VorValueSelector::VorValueSelectorSettings::setState(const picojson::value& value)
{
    // Resetting first gives keys absent from the state their defaults instead of leftovers.
    resetToDefaults();
    table().read(*this, value);
    // The table read stores the number as it came; the setter then turns a 500 into 128.
    setCount(count.load(std::memory_order_relaxed));
    setMode(mode.load(std::memory_order_relaxed));
    return true;
}

void VorValueSelector::VorValueSelectorSettings::resetToDefaults() { table().reset(*this); }

// ---- Voice

float VorValueSelector::Voice::getOutputValue(int output)
{
    const auto& s = static_cast<VorValueSelector*>(module)->getSelectorSettings();
    return outputFor(s.getMode(), s.getCount(), getModulationValue(kValue), output);
}

} // namespace Vor
