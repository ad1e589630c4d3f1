/*
 * Glides a voice's output towards its Amount. The voice's setParameter turns Time into a per-tick
 * factor and Amount into a target with a snap threshold; processControlRate then shrinks the
 * distance by that factor each tick until it falls below the threshold. start places the output on
 * the Amount at once, without a glide. When the minimum and maximum times are equal, Time has no
 * effect and voices share one factor cached in the module, so code that changes the time range
 * must call refreshCachedCoefficient.
 */
#include "engine/modules/modulators/VorSmoother.h"

#include "dsp/base/math/DspMath.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

VorSmoother::VorSmoother(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), smootherSettings(std::make_unique<SmootherSettings>(*this))
{
    settings = smootherSettings.get();
    resizeParameters(kNumParameters);
}

// Clears the inherited pointer before the member that owns the settings is destroyed.
VorSmoother::~VorSmoother() { settings = nullptr; }

const VorPluginInfo* VorSmoother::getPluginInfo() { return builtInRecord<VorSmoother>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorSmoother::createVoiceManager() { return makeVoiceManager<Voice>(); }

float VorSmoother::timeOf(float value) const
{
    const SmootherSettings& s = *smootherSettings;
    // The cube gives short times more of the travel: with 1 to 1000 ms, a value of 0.5 gives 1 +
    // 999 × 0.125 = 125.875 ms.
    return s.minTime + (s.maxTime - s.minTime) * value * value * value;
}

float VorSmoother::coefficientOf(float milliseconds)
{
    // Also catches NaN. A factor of 0 makes the next tick land on the target.
    if (!(milliseconds > 0.0f))
        return 0.0f;
    const float ticksPerSecond = getSampleRate() * getControlPeriodInverse();
    // For 100 ms at 1000 ticks per second this is exp(−2π / 100), about 0.939. After those 100
    // ticks exp(−2π), about 0.0019 of the jump, is left, just under kSnapShare, so a glide snaps
    // at about its set time.
    return std::exp(-Ysk::Z5M::DspMath::kTwoPi / (milliseconds * kMillisecond * ticksPerSecond));
}

void VorSmoother::refreshCachedCoefficient()
{
    const SmootherSettings& s = *smootherSettings;
    // With an open range the 0 is not used, since voices compute their factor from Time.
    cachedCoefficient.store(s.minTime == s.maxTime ? coefficientOf(s.maxTime) : 0.0f, std::memory_order_relaxed);
}

const VorParameterTable& VorSmoother::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row("Time").byDefault(kDefaultTime).shownBy(&Table::member<VorSmoother, &VorSmoother::timeText>),
        row("Amount").shownBy(&Table::member<VorSmoother, &VorSmoother::amountText>),
    };
    static_assert(std::size(kRows) == kNumParameters - kTime, "a row per parameter after the base's");
    static constexpr Table kTable(kTime, kRows);
    return kTable;
}

std::string VorSmoother::timeText(int, float value) { return Vudarar::formatTime(timeOf(value) * kMillisecond); }

std::string VorSmoother::amountText(int index, float value)
{
    if (smootherSettings->displayFromTarget) {
        std::string text = getTargetParameterDisplay(0, value);
        if (!text.empty())
            return text;
    }
    return plainParameterDisplay(index, value);
}

bool VorSmoother::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    const bool applied = VorModulator::setProgramStateFromJson(value, fromState);
    // Follows the base call so that it reads the times that call left in the settings.
    refreshCachedCoefficient();
    return applied;
}

void VorSmoother::setSampleRate(float rate)
{
    // The cache first: the base re-applies every voice's values, which may read it.
    refreshCachedCoefficient();
    VorModulator::setSampleRate(rate);
}

// ---- Settings

namespace {

using SmootherTable = Vudarar::SettingsTable<VorSmoother::SmootherSettings>;

const SmootherTable& smootherTable()
{
    using S = VorSmoother::SmootherSettings;
    static const SmootherTable table = {
        SmootherTable::time(S::kMinTimeKey, &S::minTime, S::kDefaultMinTime),
        SmootherTable::time(S::kMaxTimeKey, &S::maxTime, S::kDefaultMaxTime),
        SmootherTable::flag(S::kDisplayFromTargetKey, &S::displayFromTarget, false),
    };
    return table;
}

} // namespace

// Resets the table directly: resetToDefaults would call back into the owner, whose settings
// pointer is not yet set while this constructor runs.
VorSmoother::SmootherSettings::SmootherSettings(VorSmoother& owner) : owner(owner) { smootherTable().reset(*this); }

void VorSmoother::SmootherSettings::getState(picojson::value& value) { smootherTable().write(*this, value); }

bool VorSmoother::SmootherSettings::setState(const picojson::value& value)
{
    smootherTable().reset(*this);
    smootherTable().read(*this, value);
    owner.refreshCachedCoefficient();
    return true;
}

void VorSmoother::SmootherSettings::resetToDefaults()
{
    smootherTable().reset(*this);
    owner.refreshCachedCoefficient();
}

// ---- Voice

void VorSmoother::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kTime: {
        const SmootherSettings& s = smoother()->getSmootherSettings();
        coefficient = s.minTime == s.maxTime ? smoother()->getCachedCoefficient()
                                             : smoother()->coefficientOf(smoother()->timeOf(value));
        break;
    }
    case kAmount:
        target = value;
        // The jump is measured from the present position, so a new target in mid-glide continues
        // from there. Going from 0.2 to 0.7 gives a threshold of 0.5 × 0.002 = 0.001.
        snapThreshold = std::max(std::fabs(value - current) * kSnapShare, kMinSnapThreshold);
        settled = value == current;
        break;
    default:
        ModulatorVoice::setParameter(index, value);
        break;
    }
}

void VorSmoother::Voice::start()
{
    ModulatorVoice::start();
    const float amount = getModulationValue(kAmount);
    outputValue = current = target = amount;
    settled = true;
}

void VorSmoother::Voice::processControlRate()
{
    if (settled) {
        outputValue = target;
        return;
    }
    // From 0 towards 1 with a factor of 0.9, successive ticks give 0.1, 0.19 and 0.271.
    const float y = (current - target) * coefficient + target;
    settled = snapThreshold > std::fabs(target - y);
    // Adding and subtracting the offset rounds vanishing values to 0, which keeps slow denormal
    // numbers out of the feedback; the order of the two operations must survive optimisation.
    current = settled ? target : (y + kFlushOffset) - kFlushOffset;
    // The tick that settles still puts out y; the exact target follows from the next tick.
    outputValue = y;
}

} // namespace Vor
